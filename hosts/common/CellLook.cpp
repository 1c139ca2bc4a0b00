/*
 * Reduces text cells and the cursor to small values that hold just what affects their pixels, so
 * displays can be compared by look instead of by raw bytes. LookOfAttribute splits an attribute,
 * LookOfCell joins it with the character and the displayed colours, and the blink tests build on
 * that. SamePicture combines the cell looks with the cursor's, while NextBlinkFrame uses the blink
 * tests to find the next phase change. Nothing is kept between calls: each answer comes from the
 * arguments alone.
 */
#include "hosts/common/CellLook.h"

#include <algorithm>
#include <cstring>

namespace {

bool SameColour(const uint8_t* a, const uint8_t* b) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

// The cursor as it is drawn: on the screen, in the on phase of its blink unless the phase
// does not count. Its colour is the foreground of the cell under it.
struct CursorLook {
    bool drawn;
    uint8_t column;
    uint8_t row;
    uint8_t start;
    uint8_t end;
    const uint8_t* colour;
};

CursorLook LookOfCursor(const DisplayState& d, bool phaseCounts) {
    CursorLook look{};
    look.drawn = CursorOnScreen(d) && (!phaseCounts || d.cursorBlinkOn);
    // An undrawn cursor keeps the zeroed look with a null colour. Returning here also keeps the
    // cell lookup below inside the screen, since CursorOnScreen has checked column and row by
    // then.
    if (!look.drawn) return look;
    look.column = d.cursorColumn;
    look.row = d.cursorRow;
    look.start = d.cursorStart;
    look.end = d.cursorEnd;
    const uint8_t attribute = d.text[(d.cursorRow * ScreenColumns + d.cursorColumn) * 2 + 1];
    // Points into the display itself, so the look must not outlive it.
    look.colour = d.colours[attribute & 15];
    return look;
}

bool SameCursor(const CursorLook& a, const CursorLook& b) {
    if (a.drawn != b.drawn) return false;
    // The colour pointers are null when nothing is drawn, so `drawn` has to be tested before
    // SameColour reads through them.
    return !a.drawn || (a.column == b.column && a.row == b.row && a.start == b.start &&
                        a.end == b.end && SameColour(a.colour, b.colour));
}

} // namespace

bool SameBytes(const uint8_t* a, const uint8_t* b, size_t count) {
    size_t i = 0;
    // memcpy loads the words without requiring aligned pointers; the loop after this one takes the
    // last 0 to 7 bytes.
    for (; i + 8 <= count; i += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y) return false;
    }
    for (; i < count; ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

AttributeLook LookOfAttribute(uint8_t attribute, bool blinkEnabled, bool blinkOn) {
    AttributeLook look{};
    look.foreground = attribute & 15;
    look.background = attribute >> 4;
    look.glyphShown = true;
    if (blinkEnabled) {
        // Bit 7 is the blink flag here, so it leaves the background: 9Eh gives foreground 14,
        // background 1 and blinking, but background 9 when blink is disabled.
        look.background &= 7;
        look.blinks = (attribute & 0x80) != 0;
        if (look.blinks && !blinkOn) look.glyphShown = false;
    }
    return look;
}

bool BlankGlyph(uint8_t character) {
    return character == 0 || character == ' ' || character == 0xFF;
}

CellLook LookOfCell(const DisplayState& display, int cell) {
    const uint8_t character = display.text[cell * 2];
    // The phase is passed as on, whatever the display's is, to keep the look independent of it;
    // `blinks` carries the difference.
    const AttributeLook colours =
        LookOfAttribute(display.text[cell * 2 + 1], display.blinkEnabled, true);
    CellLook look{};
    std::memcpy(look.background, display.colours[colours.background], 3);
    const uint8_t* foreground = display.colours[colours.foreground];
    // Colours are compared by value, not by index: two indices set to the same red, green and blue
    // hide the glyph just as equal indices do.
    look.ink = !BlankGlyph(character) && !SameColour(foreground, look.background);
    if (look.ink) {
        look.blinks = colours.blinks;
        look.character = character;
        std::memcpy(look.foreground, foreground, 3);
    }
    return look;
}

bool SameLook(const CellLook& a, const CellLook& b) {
    if (!SameColour(a.background, b.background) || a.ink != b.ink) return false;
    return !a.ink || (a.blinks == b.blinks && a.character == b.character &&
                      SameColour(a.foreground, b.foreground));
}

bool CellBlinks(const DisplayState& display, int cell) {
    const uint8_t attribute = display.text[cell * 2 + 1];
    if (!display.blinkEnabled || !(attribute & 0x80)) return false;
    return LookOfCell(display, cell).ink;
}

bool AnythingBlinks(const DisplayState& display) {
    if (!display.blinkEnabled) return false;
    for (int cell = 0; cell < ScreenCells; ++cell) {
        if (CellBlinks(display, cell)) return true;
    }
    return false;
}

bool CursorOnScreen(const DisplayState& display) {
    return display.cursorVisible && display.cursorColumn < ScreenColumns &&
           display.cursorRow < ScreenRows && display.cursorStart <= display.cursorEnd;
}

bool SamePicture(const DisplayState& a, const DisplayState& b, bool cursorPhaseCounts) {
    if (!SameCursor(LookOfCursor(a, cursorPhaseCounts), LookOfCursor(b, cursorPhaseCounts))) {
        return false;
    }
    // Most frames change nothing in text memory and the colours: only the blink phase may
    // matter then.
    if (!SameBytes(a.text, b.text, sizeof a.text) ||
        !SameBytes(&a.colours[0][0], &b.colours[0][0], sizeof a.colours) ||
        a.blinkEnabled != b.blinkEnabled) {
        // Different bytes can still look alike, such as a space whose foreground alone changed, so
        // the cells decide.
        for (int cell = 0; cell < ScreenCells; ++cell) {
            if (!SameLook(LookOfCell(a, cell), LookOfCell(b, cell))) return false;
        }
    }
    // The looks are alike: a cell blinks in one display where it blinks in the other.
    return a.blinkOn == b.blinkOn || !AnythingBlinks(a);
}

int64_t NextBlinkFrame(const DisplayState& display, int64_t frame, bool cursorCounts) {
    int64_t next = INT64_MAX;
    if (cursorCounts && CursorOnScreen(display)) {
        // Rounds up to the next phase boundary, strictly after `frame`: frame 20 gives 24 here and
        // 32 for the text blink, and frame 16 gives 24, not 16.
        next = (frame / CursorBlinkFrames + 1) * CursorBlinkFrames;
    }
    if (AnythingBlinks(display)) {
        next = std::min(next, (frame / TextBlinkFrames + 1) * TextBlinkFrames);
    }
    return next;
}
