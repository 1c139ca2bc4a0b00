// Displays for the tests of what the hosts share.
#pragma once

#include "hosts/common/CellDrawing.h"
#include "toolkit/machine/MachineHost.h"

#include <cstring>

// A screen of varied cells in the standard colours, cursor hidden, blink on.
inline DisplayState Sample() {
    DisplayState d{};
    for (int i = 0; i < 2000; ++i) {
        d.text[i * 2] = static_cast<uint8_t>('A' + i % 26);
        d.text[i * 2 + 1] = static_cast<uint8_t>(0x07 + (i / 80) % 3 * 0x10); // 07h, 17h, 27h
    }
    const PictureColours standard = DefaultPictureColours();
    std::memcpy(d.colours, standard.colours, sizeof d.colours);
    d.cursorVisible = false;
    d.cursorStart = 6;
    d.cursorEnd = 7;
    d.blinkEnabled = true;
    d.blinkOn = true;
    d.cursorBlinkOn = true;
    return d;
}

inline void SetCell(DisplayState& d, int column, int row, uint8_t ch, uint8_t attribute) {
    d.text[(row * 80 + column) * 2] = ch;
    d.text[(row * 80 + column) * 2 + 1] = attribute;
}
