#include "hosts/common/ScreenText.h"

#include "hosts/common/Cp437.h"

#include <cstring>
#include <vector>

namespace {

constexpr int RowBytes = ScreenTextColumns * 2;

bool Blank(uint8_t ch) {
    return ch == 0x00 || ch == 0x20 || ch == 0xFF;
}

// The characters that draw rather than write: lines, blocks and shades, the square and the
// bar, and the middle dots that art scatters.
bool Drawing(uint8_t ch) {
    return (ch >= 0xB0 && ch <= 0xDF) || ch == 0xFE || ch == 0xF9 || ch == 0xFA || ch == 0x16;
}

bool LetterOrDigit(uint8_t ch) {
    return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
}

bool Punctuation(uint8_t ch) {
    return ch > 0x20 && ch < 0x7F && !LetterOrDigit(ch);
}

std::string RangeText(const uint8_t* rowCells, int from, int to) {
    std::vector<uint8_t> kept;
    for (int c = from; c < to; ++c) {
        const uint8_t ch = rowCells[c * 2];
        kept.push_back(Blank(ch) || Drawing(ch) ? 0x20 : ch);
    }
    // A row of one punctuation mark is a rule or a leader, not words.
    for (size_t i = 0; i < kept.size();) {
        size_t j = i;
        while (j < kept.size() && kept[j] == kept[i]) ++j;
        if (Punctuation(kept[i]) && j - i >= 3) {
            for (size_t k = i; k < j; ++k) kept[k] = 0x20;
        }
        i = j;
    }
    std::string text;
    bool space = false;
    for (const uint8_t ch : kept) {
        if (ch == 0x20) {
            space = !text.empty();
            continue;
        }
        if (space) text += ' ';
        space = false;
        text += Cp437ToUtf8(ch);
    }
    return text;
}

// A run of cells of one attribute on one row that holds a letter or a digit, without the blank
// cells at its ends.
struct Run {
    int row;
    int column;
    int end;
    uint8_t attribute;
};

std::vector<Run> FindRuns(const uint8_t* cells) {
    std::vector<Run> runs;
    for (int row = 0; row < ScreenTextRows; ++row) {
        const uint8_t* line = cells + row * RowBytes;
        for (int start = 0; start < ScreenTextColumns;) {
            int end = start;
            while (end < ScreenTextColumns && line[end * 2 + 1] == line[start * 2 + 1]) ++end;
            int first = start, last = end;
            while (first < last && Blank(line[first * 2])) ++first;
            while (last > first && Blank(line[(last - 1) * 2])) --last;
            bool words = false;
            for (int c = first; c < last; ++c) words = words || LetterOrDigit(line[c * 2]);
            if (words) runs.push_back({row, first, last, line[start * 2 + 1]});
            start = end;
        }
    }
    return runs;
}

// Whether the runs `peers` (two at least) share one attribute other than `attribute`.
bool StandsOut(const std::vector<const Run*>& peers, uint8_t attribute) {
    if (peers.size() < 2) return false;
    for (const Run* peer : peers) {
        if (peer->attribute != peers[0]->attribute) return false;
    }
    return peers[0]->attribute != attribute;
}

// The runs of the list that `runs[at]` is in (the runs at its column on the rows around it,
// at most two rows apart), itself left out.
std::vector<const Run*> ListPeers(const std::vector<Run>& runs, size_t at) {
    std::vector<const Run*> peers;
    for (int step : {-1, 1}) {
        int row = runs[at].row;
        for (;;) {
            const Run* next = nullptr;
            for (int gap = 1; gap <= 2 && !next; ++gap) {
                for (const Run& run : runs) {
                    if (run.row == row + step * gap && run.column == runs[at].column) next = &run;
                }
            }
            if (!next) break;
            peers.push_back(next);
            row = next->row;
        }
    }
    return peers;
}

// The runs of the bar that `runs[at]` is in (runs on its row, each two blank cells or more from
// the next), itself left out.
std::vector<const Run*> BarPeers(const std::vector<Run>& runs, size_t at) {
    std::vector<const Run*> row;
    for (const Run& run : runs) {
        if (run.row == runs[at].row) row.push_back(&run); // in column order
    }
    size_t self = 0;
    while (row[self] != &runs[at]) ++self;
    size_t first = self, last = self;
    while (first > 0 && row[first]->column - row[first - 1]->end >= 2) --first;
    while (last + 1 < row.size() && row[last + 1]->column - row[last]->end >= 2) ++last;
    std::vector<const Run*> peers;
    for (size_t i = first; i <= last; ++i) {
        if (i != self) peers.push_back(row[i]);
    }
    return peers;
}

// Whether the cells of row `row`, [from, to), kept their characters and changed only their
// attributes since `before`.
bool AttributeOnlyChange(const uint8_t* before, const uint8_t* now, int row, int from, int to) {
    bool changed = false;
    for (int c = from; c < to; ++c) {
        const int at = row * RowBytes + c * 2;
        if (before[at] != now[at]) return false;
        changed = changed || before[at + 1] != now[at + 1];
    }
    return changed;
}

} // namespace

void ScreenReadingReset(ScreenReading& reading) {
    std::memset(&reading, 0, sizeof reading);
    reading.highlightRow = -1;
}

std::string ScreenRowText(const uint8_t* rowCells) {
    return RangeText(rowCells, 0, ScreenTextColumns);
}

bool ReadScreen(ScreenReading& reading, const uint8_t* cells, ScreenWords& words) {
    if (reading.any && std::memcmp(reading.cells, cells, sizeof reading.cells) == 0) return false;
    const std::vector<Run> runs = FindRuns(cells);
    const Run* found = nullptr;
    int standing = 0;
    for (size_t i = 0; i < runs.size(); ++i) {
        if (StandsOut(ListPeers(runs, i), runs[i].attribute) ||
            StandsOut(BarPeers(runs, i), runs[i].attribute)) {
            found = &runs[i];
            ++standing;
        }
    }
    if (standing != 1) found = nullptr;
    if (!found && reading.any && reading.highlightRow >= 0 &&
        AttributeOnlyChange(reading.cells, cells, reading.highlightRow, reading.highlightColumn,
                            reading.highlightEnd)) {
        const uint8_t highlightAttribute =
            reading.cells[reading.highlightRow * RowBytes + reading.highlightColumn * 2 + 1];
        int moved = 0;
        for (const Run& run : runs) {
            const bool before = run.row == reading.highlightRow &&
                                run.column < reading.highlightEnd &&
                                run.end > reading.highlightColumn;
            if (!before && run.attribute == highlightAttribute &&
                AttributeOnlyChange(reading.cells, cells, run.row, run.column, run.end)) {
                found = &run;
                ++moved;
            }
        }
        if (moved != 1) found = nullptr;
    }
    for (int row = 0; row < ScreenTextRows; ++row)
        words.rows[row] = ScreenRowText(cells + row * RowBytes);
    words.highlight.clear();
    reading.highlightRow = -1;
    if (found) {
        words.highlight = RangeText(cells + found->row * RowBytes, found->column, found->end);
        reading.highlightRow = found->row;
        reading.highlightColumn = found->column;
        reading.highlightEnd = found->end;
    }
    std::memcpy(reading.cells, cells, sizeof reading.cells);
    reading.any = true;
    return true;
}
