#include "hosts/common/PixelScreen.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t CellRowPixels = static_cast<size_t>(CellHeight) * PictureWidth;

// Whether the two states draw the same indices for certain: every field that counts equal.
bool SameState(const DisplayState& a, const DisplayState& b) {
    return SameBytes(a.text, b.text, sizeof a.text) && a.cursorColumn == b.cursorColumn &&
           a.cursorRow == b.cursorRow && a.cursorVisible == b.cursorVisible &&
           a.cursorStart == b.cursorStart && a.cursorEnd == b.cursorEnd &&
           a.blinkEnabled == b.blinkEnabled && a.blinkOn == b.blinkOn &&
           a.cursorBlinkOn == b.cursorBlinkOn;
}

// The band's rows of a picture of `Pixel`s moved by its shift, one text row at a time, in the
// order that leaves each row to be read before it is written over: each copy is of two areas
// apart (the browser's memmove of overlapping areas goes a word at a time, its memcpy at once).
template <typename Pixel> void MoveCellRows(Pixel* picture, const RowShift& shift) {
    for (int k = 0; k < shift.count; ++k) {
        const int row = shift.shift > 0 ? shift.first + k : shift.first + shift.count - 1 - k;
        std::memcpy(picture + static_cast<size_t>(row) * CellRowPixels,
                    picture + static_cast<size_t>(row + shift.shift) * CellRowPixels,
                    CellRowPixels * sizeof(Pixel));
    }
}

void Widen(PictureLines& lines, int first, int count) {
    if (count <= 0) return;
    if (lines.count == 0) {
        lines = PictureLines{first, count};
        return;
    }
    const int end = std::max(lines.first + lines.count, first + count);
    lines.first = std::min(lines.first, first);
    lines.count = end - lines.first;
}

} // namespace

void PixelScreenReset(PixelScreen& screen, const ScreenFont& font, PixelOrder order) {
    PrepareGlyphRows(font, screen.glyphs);
    screen.order = order;
    screen.shownValid = false;
}

void PixelScreenRedrawAll(PixelScreen& screen) {
    screen.shownValid = false;
}

PictureLines PixelScreenUpdate(PixelScreen& screen, const DisplayState& display) {
    PictureLines lines{0, 0};
    const bool coloursChanged =
        !screen.shownValid ||
        !SameBytes(&screen.colours[0][0], &display.colours[0][0], sizeof screen.colours);
    if (screen.shownValid && !coloursChanged && SameState(screen.shown, display)) {
        screen.shown.frame = display.frame; // shown as it is at this frame
        return lines;
    }

    // The rows that moved go to their new place in both pictures; what is shown there now is
    // what the shown frame had one row away.
    DisplayState& before = screen.shown;
    if (screen.shownValid) {
        const RowShift shift = FindRowShift(before, display);
        if (shift.count > 0) {
            MoveCellRows(screen.indices, shift);
            if (!coloursChanged) MoveCellRows(screen.pixels, shift);
            std::memcpy(before.text + shift.first * ScreenColumns * 2,
                        display.text + shift.first * ScreenColumns * 2,
                        static_cast<size_t>(shift.count) * ScreenColumns * 2);
            Widen(lines, shift.first * CellHeight, shift.count * CellHeight);
        }
    }
    FrameDamage damage;
    FindIndexDamage(before, display, !screen.shownValid, damage);
    for (int i = 0; i < damage.count; ++i) {
        const CellRect& r = damage.rects[i];
        DrawIndexedDisplay(display, screen.glyphs, r.column, r.row, r.columns, r.rows,
                           screen.indices);
    }
    if (coloursChanged) {
        // Every pixel through the new colours, in one pass.
        MakeColourTable(display.colours, screen.order, screen.table);
        IndicesToWords(screen.indices, sizeof screen.indices, screen.table, screen.pixels);
        std::memcpy(screen.colours, display.colours, sizeof screen.colours);
        lines = PictureLines{0, PictureHeight};
    } else {
        for (int i = 0; i < damage.count; ++i) {
            const CellRect& r = damage.rects[i];
            const size_t x = static_cast<size_t>(r.column) * CellWidth;
            const size_t width = static_cast<size_t>(r.columns) * CellWidth;
            for (int y = r.row * CellHeight; y < (r.row + r.rows) * CellHeight; ++y) {
                const size_t at = static_cast<size_t>(y) * PictureWidth + x;
                IndicesToWords(screen.indices + at, width, screen.table, screen.pixels + at);
            }
            Widen(lines, r.row * CellHeight, r.rows * CellHeight);
        }
    }
    screen.shown = display;
    screen.shownValid = true;
    return lines;
}
