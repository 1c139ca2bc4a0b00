#include "hosts/common/PixelScreen.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t CellRowPixels = static_cast<size_t>(CellHeight) * PictureWidth;

// Text rows `first` to `first + count - 1`.
struct CellRows {
    int first;
    int count;
};
bool Holds(const CellRows& rows, int row) {
    return row >= rows.first && row < rows.first + rows.count;
}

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

// The band's rows turned by its shift instead: each row of the picture in the band is now in
// the text row of `indices` and `pixels` of the row it came from; those left over, whose
// content is gone, go to the rows that come in beside the band (drawn again by the caller).
// Returns those rows.
CellRows TurnRows(uint8_t (&rowAt)[ScreenRows], const RowShift& shift) {
    const int end = shift.first + shift.count;
    if (shift.shift > 0) {
        std::rotate(rowAt + shift.first, rowAt + shift.first + shift.shift,
                    rowAt + end + shift.shift);
        return CellRows{end, shift.shift};
    }
    std::rotate(rowAt + shift.first + shift.shift, rowAt + end + shift.shift, rowAt + end);
    return CellRows{shift.first + shift.shift, -shift.shift};
}

// Line `line` of the picture, in `pixels`.
size_t PixelLine(const PixelScreen& screen, int line) {
    return (static_cast<size_t>(screen.rowAt[line / CellHeight]) * CellHeight +
            static_cast<size_t>(line % CellHeight)) *
           PictureWidth;
}

// Rows `first` to `first + count - 1` of `shown` are now what `next` has there (their indices
// were moved or drawn to match).
void TakeRows(DisplayState& shown, const DisplayState& next, int first, int count) {
    std::memcpy(shown.text + first * ScreenColumns * 2, next.text + first * ScreenColumns * 2,
                static_cast<size_t>(count) * ScreenColumns * 2);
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

void PixelScreenReset(PixelScreen& screen, const ScreenFont& font, PixelOrder order,
                      bool turnRows) {
    PrepareGlyphRows(font, screen.glyphs);
    screen.order = order;
    screen.turnsRows = turnRows;
    for (int row = 0; row < ScreenRows; ++row) screen.rowAt[row] = static_cast<uint8_t>(row);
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

    // The rows that moved go to their new place in both pictures (or are turned there); what
    // is shown there now is what the shown frame had `shift` rows away.
    DisplayState& before = screen.shown;
    CellRows turned{0, 0}; // the rows whose memory went elsewhere in a turn
    if (screen.shownValid) {
        const RowShift shift = FindRowShift(before, display);
        if (shift.count > 0) {
            if (screen.turnsRows) {
                turned = TurnRows(screen.rowAt, shift);
            } else {
                MoveCellRows(screen.indices, shift);
                if (!coloursChanged) MoveCellRows(screen.pixels, shift); // else all made below
            }
            TakeRows(before, display, shift.first, shift.count);
            Widen(lines, shift.first * CellHeight, shift.count * CellHeight);
            if (turned.count > 0) {
                // The rows that took the memory of those turned out hold nothing of their own:
                // drawn whole now (they are the rows coming in, whose cells changed anyway).
                DrawIndexedDisplay(display, screen.glyphs, 0, turned.first, ScreenColumns,
                                   turned.count, screen.rowAt, screen.indices);
                TakeRows(before, display, turned.first, turned.count);
                Widen(lines, turned.first * CellHeight, turned.count * CellHeight);
            }
        }
    }
    FrameDamage damage;
    FindIndexDamage(before, display, !screen.shownValid, damage);
    for (int i = 0; i < damage.count; ++i) {
        const CellRect& r = damage.rects[i];
        DrawIndexedDisplay(display, screen.glyphs, r.column, r.row, r.columns, r.rows, screen.rowAt,
                           screen.indices);
    }
    if (coloursChanged) {
        // Every pixel through the new colours, in one pass (the two pictures' rows are in the
        // same order, whatever it is).
        MakeColourTable(display.colours, screen.order, screen.table);
        IndicesToWords(screen.indices, sizeof screen.indices, screen.table, screen.pixels);
        std::memcpy(screen.colours, display.colours, sizeof screen.colours);
        lines = PictureLines{0, PictureHeight};
    } else {
        for (int row = turned.first; row < turned.first + turned.count; ++row) {
            // The rows that took the memory of those turned out of the band, drawn above: their
            // pixels made whole (the damage below leaves them out).
            const size_t at = PixelLine(screen, row * CellHeight);
            IndicesToWords(screen.indices + at, CellRowPixels, screen.table, screen.pixels + at);
        }
        for (int i = 0; i < damage.count; ++i) {
            const CellRect& r = damage.rects[i];
            const size_t x = static_cast<size_t>(r.column) * CellWidth;
            const size_t width = static_cast<size_t>(r.columns) * CellWidth;
            for (int y = r.row * CellHeight; y < (r.row + r.rows) * CellHeight; ++y) {
                if (Holds(turned, y / CellHeight)) continue;
                const size_t at = PixelLine(screen, y) + x;
                IndicesToWords(screen.indices + at, width, screen.table, screen.pixels + at);
            }
            Widen(lines, r.row * CellHeight, r.rows * CellHeight);
        }
    }
    screen.shown = display;
    screen.shownValid = true;
    return lines;
}

int PixelScreenRuns(const PixelScreen& screen, PictureLines lines, PixelRun (&runs)[MaxPixelRuns]) {
    int count = 0;
    const int end = std::min(lines.first + lines.count, PictureHeight);
    for (int line = std::max(lines.first, 0); line < end;) {
        // To the end of this text row, or of the lines asked for.
        const int next = std::min((line / CellHeight + 1) * CellHeight, end);
        const int from = static_cast<int>(PixelLine(screen, line) / PictureWidth);
        if (count > 0 && runs[count - 1].from + runs[count - 1].count == from) {
            runs[count - 1].count += next - line;
        } else {
            runs[count++] = PixelRun{line, from, next - line};
        }
        line = next;
    }
    return count;
}
