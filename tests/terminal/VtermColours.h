// Checks of what libvterm shows against the PC's cells: the colours the renderer meant in each
// colour mode, and the glyphs it may draw in their stead.
#pragma once

#include "hosts/common/Cp437.h"
#include "hosts/terminal/TerminalRenderer.h"
#include "tests/terminal/VtermScreen.h"

#include <cstdint>

// Glyphs a terminal shows as nothing but their background.
inline bool IsBlank(uint8_t glyph) {
    return glyph == 0x00 || glyph == ' ' || glyph == 0xFF;
}

// The half block that, with foreground and background swapped, draws the same cell (0 for none).
inline uint8_t Mirror(uint8_t glyph) {
    switch (glyph) {
    case 0xDC:
        return 0xDF;
    case 0xDF:
        return 0xDC;
    case 0xDD:
        return 0xDE;
    case 0xDE:
        return 0xDD;
    default:
        return 0;
    }
}

// 6-bit DAC level to the 8-bit level a terminal gets.
inline int Level8(uint8_t level) {
    return ((level & 63) << 2) | ((level & 63) >> 4);
}

// Whether the terminal's colour is PC colour `index` of `pc` in `mode`.
inline bool ColourMatches(const VtermScreen& term, const VTermColor& colour, const DisplayState& pc,
                          TerminalColourMode mode, int index) {
    if (VTERM_COLOR_IS_DEFAULT_FG(&colour) || VTERM_COLOR_IS_DEFAULT_BG(&colour)) return false;
    const int red = Level8(pc.colours[index][0]), green = Level8(pc.colours[index][1]),
              blue = Level8(pc.colours[index][2]);
    switch (mode) {
    case TerminalColourMode::Palette: {
        if (!VTERM_COLOR_IS_INDEXED(&colour) || colour.indexed.idx != index) return false;
        const VTermColor entry = term.PaletteColour(index);
        return entry.rgb.red == red && entry.rgb.green == green && entry.rgb.blue == blue;
    }
    case TerminalColourMode::TrueColour:
        return VTERM_COLOR_IS_RGB(&colour) && colour.rgb.red == red && colour.rgb.green == green &&
               colour.rgb.blue == blue;
    case TerminalColourMode::Indexed256:
    case TerminalColourMode::Indexed16:
        return VTERM_COLOR_IS_INDEXED(&colour) &&
               colour.indexed.idx == TerminalColourCode(pc, mode, index);
    case TerminalColourMode::Indexed8: // bright as bold with the dark colour
        return VTERM_COLOR_IS_INDEXED(&colour) &&
               colour.indexed.idx == (TerminalColourCode(pc, mode, index) & 7);
    }
    return false;
}

// Whether libvterm's `cell` shows the PC's `glyph` in colours `foreground` on `background`: the
// glyph itself (a blank's foreground and a full block's background do not show), a half block
// mirrored with the colours swapped, or, for a full block, a space on its colour.
inline bool ShowsGlyph(const VtermScreen& term, const VTermScreenCell& cell, const DisplayState& pc,
                       TerminalColourMode mode, uint8_t glyph, int foreground, int background) {
    // An erased cell (EL, ECH, ED, a scroll) holds no character: a space to see.
    const uint32_t shown = cell.chars[0] == 0 ? ' ' : cell.chars[0];
    const uint32_t want = glyph == 0 ? ' ' : Cp437ToCodePoint(glyph);
    constexpr uint32_t fullBlock = 0x2588;
    // A full block may be shown as a space on its colour; a space is never shown as a full
    // block (a font's block may leave a line of the background showing).
    if (glyph == 0xDB && (shown == ' ' || shown == fullBlock))
        return ColourMatches(term, shown == ' ' ? cell.bg : cell.fg, pc, mode, foreground);
    if (shown == want)
        return (IsBlank(glyph) || ColourMatches(term, cell.fg, pc, mode, foreground)) &&
               (glyph == 0xDB || ColourMatches(term, cell.bg, pc, mode, background));
    if (Mirror(glyph) && shown == Cp437ToCodePoint(Mirror(glyph)))
        return ColourMatches(term, cell.fg, pc, mode, background) &&
               ColourMatches(term, cell.bg, pc, mode, foreground);
    return false;
}
