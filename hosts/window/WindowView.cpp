/*
 * Works out what a frame needs without touching SDL: which cells to redraw, whether two states
 * look alike, when the next blink is due and where the picture sits in the window. The functions
 * keep no state between calls and work only on what they are given. FindDamage reduces cells to a
 * CellLook and compares those, and SamePicture builds on FindDamage, so both follow the same idea
 * of a visible change.
 */
#include "hosts/window/WindowView.h"

#include <algorithm>
#include <cstring>

namespace {

// NextBlinkFrame takes the phases to turn at multiples of these counts, so they must agree with
// whatever sets blinkOn and cursorBlinkOn.
constexpr int64_t TextBlinkFrames = 16;
constexpr int64_t CursorBlinkFrames = 8;

// Everything that decides the pixels of one cell.
struct CellLook {
    uint8_t character;
    uint8_t foreground[3];
    uint8_t background[3];
    bool glyphShown;
    uint8_t cursorStart; // cursor lines drawn in this cell, start > end when none
    uint8_t cursorEnd;
    uint8_t cursorColour[3];
};

// The cursor is on the screen with a shape: it blinks.
bool CursorBlinks(const DisplayState& d) {
    // The current phase is left out on purpose: NextBlinkFrame must go on finding the next turn
    // while the cursor is in its dark phase.
    return d.cursorVisible && d.cursorColumn < ScreenColumns && d.cursorRow < ScreenRows &&
           d.cursorStart <= d.cursorEnd;
}

bool CursorShown(const DisplayState& d) {
    return CursorBlinks(d) && d.cursorBlinkOn;
}

// Resolves a cell to actual colours. Attribute 9Eh has foreground 14; with blinking enabled its
// background is 9 & 7 = 1 and the glyph vanishes in the off phase, otherwise the background is 9
// and the glyph stays.
CellLook LookOf(const DisplayState& d, int column, int row) {
    const int cell = row * ScreenColumns + column;
    const uint8_t attribute = d.text[cell * 2 + 1];
    CellLook look{};
    look.character = d.text[cell * 2];
    int background = attribute >> 4;
    look.glyphShown = true;
    if (d.blinkEnabled) {
        background &= 7;
        if ((attribute & 0x80) && !d.blinkOn) look.glyphShown = false;
    }
    std::memcpy(look.foreground, d.colours[attribute & 15], 3);
    std::memcpy(look.background, d.colours[background], 3);
    // Start above end means no cursor. Every cell without one gets the same 1 and 0, so two such
    // cells compare equal.
    look.cursorStart = 1;
    look.cursorEnd = 0;
    if (CursorShown(d) && d.cursorColumn == column && d.cursorRow == row) {
        look.cursorStart = d.cursorStart;
        look.cursorEnd = d.cursorEnd;
        std::memcpy(look.cursorColour, d.colours[attribute & 15], 3);
    }
    return look;
}

// Errs towards a redraw: a space whose foreground colour changed counts as different though its
// pixels are the same.
bool SameLook(const CellLook& a, const CellLook& b) {
    return a.character == b.character && std::memcmp(a.foreground, b.foreground, 3) == 0 &&
           std::memcmp(a.background, b.background, 3) == 0 && a.glyphShown == b.glyphShown &&
           a.cursorStart == b.cursorStart && a.cursorEnd == b.cursorEnd &&
           (a.cursorStart > a.cursorEnd || std::memcmp(a.cursorColour, b.cursorColour, 3) == 0);
}

} // namespace

// Makes at most one rectangle a row, from the first to the last changed column: changes in columns
// 3 and 10 give 8 columns, unchanged ones between them included. damage.rects therefore needs room
// for ScreenRows entries. With full set, shown is not read and the result is one rectangle over
// the whole screen.
void FindDamage(const DisplayState& shown, const DisplayState& next, bool full,
                FrameDamage& damage) {
    damage.count = 0;
    // What changed for the whole screen, so that most cells are settled by their two bytes.
    bool colourChanged[16];
    for (int c = 0; c < 16; ++c) {
        colourChanged[c] = std::memcmp(shown.colours[c], next.colours[c], 3) != 0;
    }
    const bool blinkChanged =
        shown.blinkEnabled != next.blinkEnabled || shown.blinkOn != next.blinkOn;
    // True only when the cell surely looks the same; false merely sends it on to the full
    // comparison. The two bytes are compared first, so from there on next's attribute stands for
    // both states.
    auto settled = [&](int column, int row) {
        const int cell = row * ScreenColumns + column;
        const uint8_t attribute = next.text[cell * 2 + 1];
        if (shown.text[cell * 2] != next.text[cell * 2] || shown.text[cell * 2 + 1] != attribute) {
            return false;
        }
        if ((attribute & 0x80) && blinkChanged) return false;
        // Both readings of the background are tested, with and without the top bit, since
        // blinkEnabled decides which one applies.
        if (colourChanged[attribute & 15] || colourChanged[(attribute >> 4) & 7] ||
            colourChanged[attribute >> 4]) {
            return false;
        }
        // The old place has to lose the cursor and the new one gain it; a change of shape or phase
        // is caught here too.
        const bool cursorHere = (shown.cursorColumn == column && shown.cursorRow == row) ||
                                (next.cursorColumn == column && next.cursorRow == row);
        return !cursorHere;
    };
    CellRect* open = nullptr; // the rectangle the next row may extend
    for (int row = 0; row < ScreenRows; ++row) {
        int first = -1, last = -1;
        for (int column = 0; column < ScreenColumns; ++column) {
            if (full || (!settled(column, row) &&
                         !SameLook(LookOf(shown, column, row), LookOf(next, column, row)))) {
                if (first < 0) first = column;
                last = column;
            }
        }
        if (first < 0) {
            // An untouched row ends the rectangle, so rows are joined only when they are direct
            // neighbours with the same columns.
            open = nullptr;
            continue;
        }
        const int columns = last - first + 1;
        if (open && open->column == first && open->columns == columns) {
            ++open->rows;
            continue;
        }
        open = &damage.rects[damage.count++];
        *open = CellRect{first, row, columns, 1};
    }
}

bool SamePicture(const DisplayState& a, const DisplayState& b) {
    // Most frames change nothing at all.
    if (std::memcmp(a.text, b.text, sizeof a.text) == 0 &&
        std::memcmp(a.colours, b.colours, sizeof a.colours) == 0 &&
        a.cursorColumn == b.cursorColumn && a.cursorRow == b.cursorRow &&
        a.cursorVisible == b.cursorVisible && a.cursorStart == b.cursorStart &&
        a.cursorEnd == b.cursorEnd && a.blinkEnabled == b.blinkEnabled && a.blinkOn == b.blinkOn &&
        a.cursorBlinkOn == b.cursorBlinkOn) {
        return true;
    }
    // States can differ and still look alike, as when a colour no cell uses changes or a hidden
    // cursor moves.
    FrameDamage damage;
    FindDamage(a, b, false, damage);
    return damage.count == 0;
}

// The result is later than frame even when frame is itself a turn: with both kinds blinking, 16
// gives 24 for the cursor and 32 for text, so 24. INT64_MAX means nothing visible blinks.
int64_t NextBlinkFrame(const DisplayState& display, int64_t frame) {
    int64_t next = INT64_MAX;
    if (CursorBlinks(display)) {
        next = (frame / CursorBlinkFrames + 1) * CursorBlinkFrames;
    }
    if (display.blinkEnabled) {
        for (int cell = 0; cell < ScreenColumns * ScreenRows; ++cell) {
            const uint8_t character = display.text[cell * 2];
            const uint8_t attribute = display.text[cell * 2 + 1];
            if (!(attribute & 0x80)) continue;
            // A blank glyph, or one in its background's colour, looks the same in both phases.
            const bool blank = character == 0 || character == ' ' || character == 0xFF;
            const uint8_t* fg = display.colours[attribute & 15];
            const uint8_t* bg = display.colours[(attribute >> 4) & 7];
            if (blank || std::memcmp(fg, bg, 3) == 0) continue;
            next = std::min(next, (frame / TextBlinkFrames + 1) * TextBlinkFrames);
            // One visibly blinking cell is enough, as they all share one phase.
            break;
        }
    }
    return next;
}

PicturePlace PlacePicture(int width, int height, bool monitorShape) {
    const int shapeHeight = monitorShape ? MonitorHeight : PictureHeight;
    PicturePlace place{};
    if (width <= 0 || height <= 0) return place;
    // Whole scales only, set by the tighter side: 1920x1080 without the monitor shape gives min(2,
    // 2) = 2, a picture of 1440x800 at 240,140.
    const int scale = std::min(width / PictureWidth, height / shapeHeight);
    if (scale >= 1) {
        place.scale = scale;
        place.width = PictureWidth * scale;
        place.height = shapeHeight * scale;
    } else if (static_cast<int64_t>(width) * shapeHeight <=
               static_cast<int64_t>(height) * PictureWidth) {
        place.width = width; // narrower than the picture's shape: the width decides
        place.height = static_cast<int>(static_cast<int64_t>(width) * shapeHeight / PictureWidth);
    } else {
        // Here the height decides: 720x300 gives a picture 540 wide at x 90. In both shrinking
        // cases scale stays 0, and the products are 64-bit so that large sizes do not overflow.
        place.height = height;
        place.width = static_cast<int>(static_cast<int64_t>(height) * PictureWidth / shapeHeight);
    }
    place.x = (width - place.width) / 2;
    place.y = (height - place.height) / 2;
    return place;
}
