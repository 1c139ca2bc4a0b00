// Checks of what libvterm shows against the PC's cells: the colours the renderer meant in each
// colour mode, and the glyphs it may draw in their stead.
#pragma once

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
        return VTERM_COLOR_IS_INDEXED(&colour) &&
               colour.indexed.idx == TerminalColourCode(pc, mode, index);
    }
    return false;
}
