/*
 * Compares two display states and turns their differences into drawing decisions, keeping nothing
 * between calls. Both damage searches hand a per-cell test to CollectDamage, which merges the
 * changed cells into rectangles; they differ in whether colours or only colour indices count. The
 * row shift search works on text memory alone and gives up a shift that would disturb a drawn
 * cursor. Placing the picture is separate arithmetic on the output's size.
 */
#include "hosts/common/PicturePlan.h"

#include <algorithm>
#include <cstring>

namespace {

// The cursor's part in one cell's pixels: its shape and colour where it is drawn there.
struct CursorInCell {
    bool drawn;
    uint8_t start;
    uint8_t end;
    const uint8_t* colour;
};

// The colour is the foreground of the cell under the cursor and points into `d`, so the result
// must not outlive that state. It stays null when no cursor is drawn here.
CursorInCell CursorAt(const DisplayState& d, int column, int row) {
    CursorInCell cursor{};
    cursor.drawn =
        CursorOnScreen(d) && d.cursorBlinkOn && d.cursorColumn == column && d.cursorRow == row;
    if (!cursor.drawn) return cursor;
    cursor.start = d.cursorStart;
    cursor.end = d.cursorEnd;
    cursor.colour = d.colours[d.text[(row * ScreenColumns + column) * 2 + 1] & 15];
    return cursor;
}

// Two undrawn cursors are equal before any colour is looked at, which keeps their null pointers
// away from memcmp.
bool SameCursor(const CursorInCell& a, const CursorInCell& b) {
    return a.drawn == b.drawn && (!a.drawn || (a.start == b.start && a.end == b.end &&
                                               std::memcmp(a.colour, b.colour, 3) == 0));
}

// Whether the pixels of a cell differ between the two displays.
bool CellChanged(const DisplayState& shown, const DisplayState& next, int column, int row) {
    const int cell = row * ScreenColumns + column;
    const CellLook before = LookOfCell(shown, cell);
    if (!SameLook(before, LookOfCell(next, cell))) return true;
    // Equal looks still give different pixels when the cell blinks and the phase has turned.
    if (before.blinks && shown.blinkOn != next.blinkOn) return true;
    return !SameCursor(CursorAt(shown, column, row), CursorAt(next, column, row));
}

} // namespace

namespace {

// The damage rectangles of the cells for which `changed(column, row)` holds, rows of the same
// span of changed columns one after another forming one rectangle; `rowMayChange(row)` false
// settles a whole row at once.
template <typename RowMayChange, typename Changed>
void CollectDamage(bool full, RowMayChange rowMayChange, Changed changed, FrameDamage& damage) {
    // Each row opens at most one rectangle, so `rects` with its ScreenRows entries cannot
    // overflow. Changes in columns 10 and 20 of rows 3 and 4 give {10, 3, 11, 2}: unchanged cells
    // between them are included.
    damage.count = 0;
    CellRect* open = nullptr; // the rectangle the next row may extend
    for (int row = 0; row < ScreenRows; ++row) {
        int first = -1, last = -1;
        if (full || rowMayChange(row)) {
            for (int column = 0; column < ScreenColumns; ++column) {
                if (full || changed(column, row)) {
                    if (first < 0) first = column;
                    last = column;
                }
            }
        }
        // An unchanged row must close the rectangle: a later row with the same span would
        // otherwise only raise `rows` and cover the wrong rows.
        if (first < 0) {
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

// Compares characters and attributes only; colours, blink phase and cursor are the caller's
// matter.
bool SameRow(const DisplayState& a, int rowA, const DisplayState& b, int rowB) {
    return SameBytes(a.text + rowA * ScreenColumns * 2, b.text + rowB * ScreenColumns * 2,
                     ScreenColumns * 2);
}

bool CursorDrawn(const DisplayState& d) {
    return CursorOnScreen(d) && d.cursorBlinkOn;
}

} // namespace

void FindDamage(const DisplayState& shown, const DisplayState& next, bool full,
                FrameDamage& damage) {
    // What changed for the whole screen, so that most cells are settled by their two bytes.
    bool colourChanged[16];
    for (int c = 0; c < 16; ++c) {
        colourChanged[c] = std::memcmp(shown.colours[c], next.colours[c], 3) != 0;
    }
    const bool blinkChanged =
        shown.blinkEnabled != next.blinkEnabled || shown.blinkOn != next.blinkOn;
    // A cheap filter that may say true only when the pixels cannot differ; a false merely sends
    // the cell on to CellChanged for the exact answer.
    auto settled = [&](int column, int row) {
        const int cell = row * ScreenColumns + column;
        const uint8_t attribute = next.text[cell * 2 + 1];
        if (shown.text[cell * 2] != next.text[cell * 2] || shown.text[cell * 2 + 1] != attribute) {
            return false;
        }
        if ((attribute & 0x80) && blinkChanged) return false;
        // Bit 7 is either blink or part of the background, so both readings are tested: attribute
        // 9Eh has foreground 14 and background 1 or 9.
        if (colourChanged[attribute & 15] || colourChanged[(attribute >> 4) & 7] ||
            colourChanged[attribute >> 4]) {
            return false;
        }
        const bool cursorHere = (shown.cursorColumn == column && shown.cursorRow == row) ||
                                (next.cursorColumn == column && next.cursorRow == row);
        return !cursorHere;
    };
    // No row can be skipped by its text here, since a changed colour or blink phase alters cells
    // whose bytes are the same.
    CollectDamage(
        full, [](int) { return true; },
        [&](int column, int row) {
            return !settled(column, row) && CellChanged(shown, next, column, row);
        },
        damage);
}

void FindIndexDamage(const DisplayState& shown, const DisplayState& next, bool full,
                     FrameDamage& damage) {
    // Attribute bit 7 changes its cells' indices when its meaning or the blink phase changes.
    const bool bit7Changed = shown.blinkEnabled != next.blinkEnabled ||
                             (next.blinkEnabled && shown.blinkOn != next.blinkOn);
    const bool shownCursor = CursorDrawn(shown), nextCursor = CursorDrawn(next);
    // Two undrawn cursors count as the same wherever they stand. The cursor's colour needs no
    // test: it comes from the attribute under it, and a changed attribute already marks that cell.
    const bool cursorSame =
        shownCursor == nextCursor &&
        (!shownCursor ||
         (shown.cursorColumn == next.cursorColumn && shown.cursorRow == next.cursorRow &&
          shown.cursorStart == next.cursorStart && shown.cursorEnd == next.cursorEnd));
    // A moved cursor touches two rows, the one it leaves and the one it enters.
    auto cursorRow = [&](int row) {
        return !cursorSame &&
               ((shownCursor && shown.cursorRow == row) || (nextCursor && next.cursorRow == row));
    };
    // One comparison of the row's bytes spares the 80 cell tests when nothing else could have
    // changed it.
    auto rowMayChange = [&](int row) {
        return bit7Changed || cursorRow(row) || !SameRow(shown, row, next, row);
    };
    auto changed = [&](int column, int row) {
        const int cell = row * ScreenColumns + column;
        const uint8_t attribute = next.text[cell * 2 + 1];
        if (shown.text[cell * 2] != next.text[cell * 2] || shown.text[cell * 2 + 1] != attribute) {
            return true;
        }
        if ((attribute & 0x80) && bit7Changed) return true;
        if (cursorSame) return false;
        return (shownCursor && shown.cursorColumn == column && shown.cursorRow == row) ||
               (nextCursor && next.cursorColumn == column && next.cursorRow == row);
    };
    CollectDamage(full, rowMayChange, changed, damage);
}

// Tries each distance and cuts the screen into runs of rows that match at it. Runs compete by how
// many of their rows changed in place, and only a strictly higher number wins, so the distance
// tried first keeps a tie. If 25 distinct rows scroll up by one, rows 0 to 23 match at shift 1 and
// the result is {0, 24, 1}.
RowShift FindRowShift(const DisplayState& shown, const DisplayState& next) {
    RowShift best{0, 0, 0};
    int bestChanged = 1; // a shift is worth it from two changed rows
    for (int step = 0; step < 2 * MaxRowShift; ++step) {
        const int shift = step % 2 == 0 ? step / 2 + 1 : -(step / 2 + 1); // 1, -1, 2, -2, ...
        int runStart = -1, runChanged = 0;
        // The extra pass at ScreenRows never matches, which closes a run that reaches the bottom
        // row.
        for (int row = 0; row <= ScreenRows; ++row) {
            const int from = row + shift;
            // The range checks come before SameRow, which would otherwise read outside text
            // memory.
            const bool moved = row < ScreenRows && from >= 0 && from < ScreenRows &&
                               SameRow(next, row, shown, from);
            if (moved) {
                if (runStart < 0) {
                    runStart = row;
                    runChanged = 0;
                }
                // A row that equals its old self, such as a blank among blanks, extends the run
                // but gains nothing from the move.
                runChanged += !SameRow(next, row, shown, row);
                continue;
            }
            // At least two changed rows are in an accepted run, so the trimming loops below stop
            // inside it.
            if (runStart >= 0 && runChanged > bestChanged) {
                // Rows at the run's ends that did not change stay where they are.
                int first = runStart, last = row - 1;
                while (SameRow(next, first, shown, first)) ++first;
                while (SameRow(next, last, shown, last)) --last;
                best = RowShift{first, last - first + 1, shift};
                bestChanged = runChanged;
            }
            runStart = -1;
        }
    }
    if (best.count == 0 || !CursorDrawn(shown)) return best;
    // The cursor's pixels would move with the rows: no shift where it is drawn among them.
    const int row = shown.cursorRow;
    // Both the rows written and the rows they come from count. With first 5, count 10 and shift 1
    // these are 5 to 14 and 6 to 15, so a cursor on row 15 also rules the shift out.
    const bool among =
        (row >= best.first && row < best.first + best.count) ||
        (row >= best.first + best.shift && row < best.first + best.shift + best.count);
    return among ? RowShift{0, 0, 0} : best;
}

// A 1920x1080 output with `monitorShape` gets scale min(2, 2) = 2, a picture of 1440x1080 at x
// 240, y 0. An output without area gets a place of all zeros.
PicturePlace PlacePicture(int width, int height, bool monitorShape) {
    const int shapeHeight = monitorShape ? MonitorHeight : PictureHeight;
    PicturePlace place{};
    if (width <= 0 || height <= 0) return place;
    const int scale = std::min(width / PictureWidth, height / shapeHeight);
    if (scale >= 1) {
        place.scale = scale;
        place.width = PictureWidth * scale;
        place.height = shapeHeight * scale;
    } else if (static_cast<int64_t>(width) * shapeHeight <=
               static_cast<int64_t>(height) * PictureWidth) {
        // `scale` stays 0 in both shrinking branches. An output of 640x480 with 400 lines gets
        // 640x355; the 64-bit products keep large sizes from overflowing.
        place.width = width; // narrower than the picture's shape: the width decides
        place.height = static_cast<int>(static_cast<int64_t>(width) * shapeHeight / PictureWidth);
    } else {
        // The output is wider than the shape: 800x300 gives 540x300.
        place.height = height;
        place.width = static_cast<int>(static_cast<int64_t>(height) * PictureWidth / shapeHeight);
    }
    // An odd pixel left over goes to the right or bottom: 125 spare lines leave 62 above and 63
    // below.
    place.x = (width - place.width) / 2;
    place.y = (height - place.height) / 2;
    return place;
}
