// Whether a colour libvterm shows is the PC colour the renderer meant, in each colour mode.
#pragma once

#include "hosts/terminal/TerminalRenderer.h"
#include "tests/terminal/VtermScreen.h"

#include <cstdint>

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
