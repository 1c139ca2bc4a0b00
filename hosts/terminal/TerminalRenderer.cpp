#include "hosts/terminal/TerminalRenderer.h"

#include "hosts/common/CellLook.h"
#include "hosts/common/Cp437.h"

#include <cstring>
#include <utility>
#include <vector>

namespace {

constexpr uint8_t GlyphSpace = 0x20;
constexpr uint8_t GlyphNoBreakSpace = 0xFF;
constexpr uint8_t GlyphFullBlock = 0xDB;
constexpr uint8_t GlyphLowerHalf = 0xDC;
constexpr uint8_t GlyphLeftHalf = 0xDD;
constexpr uint8_t GlyphRightHalf = 0xDE;
constexpr uint8_t GlyphUpperHalf = 0xDF;

constexpr int MaxScrollsPerFrame = 4;
// What a scroll costs beyond the rows it brings in: DECSTBM, SU/SD, the cursor moves it
// forces; with the margins set already, a line feed or reverse index and a move.
constexpr int ScrollOverhead = 12;
constexpr int KeptScrollOverhead = 3;

// Where the bytes of a sequence go. Every sequence the cell drawing writes is written by one
// emitter, a template over its sink: into the frame (StringSink), or into a CountSink, which
// only counts, and so prices a candidate by the bytes it would really write.
struct StringSink {
    std::string& out;
    void Add(char c) { out += c; }
    template <size_t N> void Add(const char (&text)[N]) { out.append(text, N - 1); }
    void AddText(const char* text) { out += text; }
    void AddRepeated(char c, int count) {
        if (count > 0) out.append(static_cast<size_t>(count), c);
    }
    void AddNumber(int value) {
        char digits[12];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value > 0 && count < 12);
        while (count > 0) out += digits[--count];
    }
};

int Digits(int value) {
    int count = 1;
    while (value >= 10) {
        value /= 10;
        ++count;
    }
    return count;
}

struct CountSink {
    int length = 0;
    void Add(char) { ++length; }
    template <size_t N> void Add(const char (&)[N]) { length += static_cast<int>(N - 1); }
    void AddText(const char* text) { length += static_cast<int>(std::strlen(text)); }
    void AddRepeated(char, int count) {
        if (count > 0) length += count;
    }
    void AddNumber(int value) { length += Digits(value); }
};

// The bytes `emit` writes into a sink.
template <class Emit> int Count(const Emit& emit) {
    CountSink sink;
    emit(sink);
    return sink.length;
}

void AppendNumber(std::string& out, int value) {
    StringSink sink{out};
    sink.AddNumber(value);
}

// The canonical form of a drawn cell: two cells that look alike pack alike.
uint64_t Canonical(uint8_t glyph, uint32_t foreground, uint32_t background) {
    switch (glyph) {
    case 0x00:
    case GlyphSpace:
        return PackTerminalCell(GlyphSpace, TerminalAnyColour, background);
    case GlyphNoBreakSpace:
        return PackTerminalCell(glyph, TerminalAnyColour, background);
    case GlyphFullBlock: // the same picture as a space on its colour
        return PackTerminalCell(GlyphSpace, TerminalAnyColour, foreground);
    case GlyphLowerHalf:
        return PackTerminalCell(GlyphUpperHalf, background, foreground);
    case GlyphRightHalf:
        return PackTerminalCell(GlyphLeftHalf, background, foreground);
    default:
        return PackTerminalCell(glyph, foreground, background);
    }
}

uint32_t Scale(uint8_t level) {
    return static_cast<uint32_t>(((level & 63) << 2) | ((level & 63) >> 4));
}

// The nearest of the 240 fixed colours of a 256-colour terminal (the colour cube 16-231 and
// the grey ramp 232-255); 0-15 are left out, their colours are the terminal's own.
uint32_t Nearest256(uint32_t red, uint32_t green, uint32_t blue) {
    constexpr int levels[6] = {0, 95, 135, 175, 215, 255};
    auto cubeStep = [](uint32_t v) -> int {
        if (v < 48) return 0;
        if (v < 115) return 1;
        return static_cast<int>((v - 35) / 40);
    };
    const int r = cubeStep(red), g = cubeStep(green), b = cubeStep(blue);
    auto distance = [&](int cr, int cg, int cb) {
        const int dr = cr - static_cast<int>(red), dg = cg - static_cast<int>(green),
                  db = cb - static_cast<int>(blue);
        return dr * dr * 2 + dg * dg * 4 + db * db * 3;
    };
    const int cubeDistance = distance(levels[r], levels[g], levels[b]);
    const int average = static_cast<int>((red + green + blue) / 3);
    int grey = (average - 3) / 10;
    if (grey < 0) grey = 0;
    if (grey > 23) grey = 23;
    const int greyLevel = 8 + 10 * grey;
    const int greyDistance = distance(greyLevel, greyLevel, greyLevel);
    if (greyDistance < cubeDistance) return static_cast<uint32_t>(232 + grey);
    return static_cast<uint32_t>(16 + 36 * r + 6 * g + b);
}

uint64_t RowHash(const uint64_t* row) {
    uint64_t hash = 0x9E3779B97F4A7C15ull;
    for (int c = 0; c < TerminalColumns; ++c) {
        hash ^= row[c] + 0x9E3779B97F4A7C15ull + (hash << 6) + (hash >> 2);
        hash *= 0xFF51AFD7ED558CCDull;
    }
    return hash;
}

// --- the emitters ----------------------------------------------------------------------------

template <class Sink>
void PutColourParameters(Sink& sink, TerminalColourMode mode, bool background, uint32_t code) {
    switch (mode) {
    case TerminalColourMode::Palette:
        if (code < 8)
            sink.AddNumber(static_cast<int>((background ? 40 : 30) + code));
        else
            sink.AddNumber(static_cast<int>((background ? 100 : 90) + (code & 7)));
        break;
    case TerminalColourMode::Indexed256:
        if (background)
            sink.Add("48;5;");
        else
            sink.Add("38;5;");
        sink.AddNumber(static_cast<int>(code));
        break;
    case TerminalColourMode::TrueColour:
        if (background)
            sink.Add("48;2;");
        else
            sink.Add("38;2;");
        sink.AddNumber(static_cast<int>((code >> 16) & 0xFF));
        sink.Add(';');
        sink.AddNumber(static_cast<int>((code >> 8) & 0xFF));
        sink.Add(';');
        sink.AddNumber(static_cast<int>(code & 0xFF));
        break;
    }
}

// The SGR that takes the colours from (foreground, background) to (toForeground,
// toBackground); nothing when they stay.
template <class Sink>
void PutColourChange(Sink& sink, TerminalColourMode mode, uint32_t foreground, uint32_t background,
                     uint32_t toForeground, uint32_t toBackground) {
    const bool changeForeground = toForeground != foreground;
    const bool changeBackground = toBackground != background;
    if (!changeForeground && !changeBackground) return;
    sink.Add("\x1b[");
    if (changeForeground) {
        PutColourParameters(sink, mode, false, toForeground);
        if (changeBackground) sink.Add(';');
    }
    if (changeBackground) PutColourParameters(sink, mode, true, toBackground);
    sink.Add('m');
}

template <class Sink> void PutGlyph(Sink& sink, uint8_t glyph) {
    sink.AddText(Cp437ToUtf8(glyph));
}

// REP: the character before repeated `count` times more.
template <class Sink> void PutRepeat(Sink& sink, int count) {
    sink.Add("\x1b[");
    if (count > 1) sink.AddNumber(count);
    sink.Add('b');
}

// ECH: `count` cells from the cursor erased.
template <class Sink> void PutErase(Sink& sink, int count) {
    sink.Add("\x1b[");
    if (count > 1) sink.AddNumber(count);
    sink.Add('X');
}

// EL: the line erased from the cursor to its end.
template <class Sink> void PutEraseToEnd(Sink& sink) {
    sink.Add("\x1b[K");
}

// CUP to the terminal's cell (row, column), both from 0.
template <class Sink> void PutPosition(Sink& sink, int row, int column) {
    if (row == 0 && column == 0) {
        sink.Add("\x1b[H");
        return;
    }
    sink.Add("\x1b[");
    if (row > 0) sink.AddNumber(row + 1);
    if (column > 0) {
        sink.Add(';');
        sink.AddNumber(column + 1);
    }
    sink.Add('H');
}

// Sets the SGR colours to what a cell needs; TerminalAnyColour keeps the current one.
void SetColours(std::string& out, TerminalView& view, uint32_t foreground, uint32_t background) {
    if (foreground == TerminalAnyColour) foreground = view.foreground;
    if (background == TerminalAnyColour) background = view.background;
    StringSink sink{out};
    PutColourChange(sink, view.colourMode, view.foreground, view.background, foreground,
                    background);
    view.foreground = foreground;
    view.background = background;
}

template <class Sink> void PutCursorForward(Sink& sink, int count) {
    sink.Add("\x1b[");
    if (count > 1) sink.AddNumber(count);
    sink.Add('C');
}

// Where the PC's screen sits in the terminal: centred, the rest is the border.
int LeftOf(const TerminalView& view) {
    return view.columns > TerminalColumns ? (view.columns - TerminalColumns) / 2 : 0;
}
int TopOf(const TerminalView& view) {
    return view.rows > TerminalRows ? (view.rows - TerminalRows) / 2 : 0;
}
// The PC's rows span the terminal's whole width: an erase to the end of the line stays in
// the screen.
bool FullWidth(const TerminalView& view) {
    return view.columns <= TerminalColumns;
}
// CUD stops at the bottom margin when it starts at or above it, CUU at the top margin when it
// starts at or below it (as xterm and the VT100 have it): whether one reaches `row`.
bool VerticalMoveReaches(const TerminalView& view, int atRow, int row) {
    if (view.regionTop < 0) return true;
    if (row > atRow) return atRow > view.regionBottom || row <= view.regionBottom;
    return atRow < view.regionTop || row >= view.regionTop;
}

// The shortest way forward along a line from PC column `from` to `to`: CUF, or tabs (the
// stops every eight columns that terminals start with, as ncurses takes them too) and the
// rest by CUF.
template <class Sink> void PutForward(Sink& sink, const TerminalView& view, int from, int to) {
    const int left = LeftOf(view), target = to + left;
    int tabs = 0, rest = to - from;
    int best = Count([&](auto& s) { PutCursorForward(s, rest); });
    for (int stop = from + left, k = 1; k <= 3; ++k) {
        stop = (stop / 8 + 1) * 8;
        if (stop > target) break;
        const int after = target - stop;
        const int length = Count([&](auto& s) {
            s.AddRepeated('\t', k);
            if (after > 0) PutCursorForward(s, after);
        });
        if (length < best) best = length, tabs = k, rest = after;
    }
    sink.AddRepeated('\t', tabs);
    if (rest > 0) PutCursorForward(sink, rest);
}

// CHA to PC column `column`.
template <class Sink> void PutColumn(Sink& sink, const TerminalView& view, int column) {
    sink.Add("\x1b[");
    sink.AddNumber(column + LeftOf(view) + 1);
    sink.Add('G');
}

// A way to bring the cursor to (row, column) of the PC's screen: CUP, or a way down or up
// and then one across.
enum class MoveVertical : uint8_t {
    Stay,
    Absolute,  // CUP
    LineStart, // a carriage return, then `feeds` line feeds
    Feeds,     // `feeds` line feeds
    Down,      // CUD `rows`
    Up,        // CUU `rows`
};
enum class MoveAcross : uint8_t {
    Stay,
    Forward, // from column `from`: CUF, or tabs and CUF
    Back,    // `back` columns: backspaces, or CUB
    Column,  // CHA
};
struct CursorMove {
    MoveVertical vertical;
    MoveAcross across;
    int8_t feeds;
    int16_t rows;
    int16_t back;
    int16_t from;
    int16_t row; // where it goes, PC cells from 0
    int16_t column;
};

template <class Sink> void PutMove(Sink& sink, const TerminalView& view, const CursorMove& move) {
    switch (move.vertical) {
    case MoveVertical::Absolute:
        // Absolute position always works (origin mode is off, so the margins do not move it).
        PutPosition(sink, move.row + TopOf(view), move.column + LeftOf(view));
        return;
    case MoveVertical::LineStart:
        sink.Add('\r');
        sink.AddRepeated('\n', move.feeds);
        break;
    case MoveVertical::Feeds:
        sink.AddRepeated('\n', move.feeds);
        break;
    case MoveVertical::Down:
    case MoveVertical::Up:
        sink.Add("\x1b[");
        if (move.rows > 1) sink.AddNumber(move.rows);
        sink.Add(move.vertical == MoveVertical::Down ? 'B' : 'A');
        break;
    case MoveVertical::Stay:
        break;
    }
    switch (move.across) {
    case MoveAcross::Forward:
        PutForward(sink, view, move.from, move.column);
        break;
    case MoveAcross::Back:
        if (move.back <= 3) {
            sink.AddRepeated('\b', move.back);
        } else {
            sink.Add("\x1b[");
            sink.AddNumber(move.back);
            sink.Add('D');
        }
        break;
    case MoveAcross::Column:
        PutColumn(sink, view, move.column);
        break;
    case MoveAcross::Stay:
        break;
    }
}

struct MoveChoice {
    CursorMove move;
    int length; // its bytes
};

// A line feed from `atRow` goes to the next row without scrolling anything.
bool PlainLineFeed(const TerminalView& view, int atRow) {
    return atRow < TerminalRows - 1 && atRow != view.regionBottom;
}

// The shortest move that brings the cursor from (atRow, atColumn) to (row, column); of
// moves as short, the first found.
MoveChoice ChooseMove(const TerminalView& view, int atRow, int atColumn, int row, int column) {
    auto make = [&](MoveVertical vertical, MoveAcross across) {
        CursorMove move{};
        move.vertical = vertical;
        move.across = across;
        move.row = static_cast<int16_t>(row);
        move.column = static_cast<int16_t>(column);
        return move;
    };
    MoveChoice best{make(MoveVertical::Absolute, MoveAcross::Stay), 0};
    best.length = Count([&](auto& s) { PutMove(s, view, best.move); });
    if (atRow < 0) return best;
    auto consider = [&](const CursorMove& move) {
        const int length = Count([&](auto& s) { PutMove(s, view, move); });
        if (length < best.length) best = MoveChoice{move, length};
    };
    // From the start of this line or a later one: the line starts are the PC's only where
    // its screen starts at the terminal's left edge.
    auto fromLineStart = [&](int feeds) {
        if (LeftOf(view) > 0) return;
        CursorMove move =
            make(MoveVertical::LineStart, column > 0 ? MoveAcross::Forward : MoveAcross::Stay);
        move.feeds = static_cast<int8_t>(feeds);
        consider(move);
    };
    if (atColumn == TerminalColumns) {
        // After the last column: the cursor waits there to wrap (an 80-column terminal) or
        // stands one further (a wider one), so only a carriage return or an absolute column
        // are sure.
        if (row == atRow) {
            fromLineStart(0);
            consider(make(MoveVertical::Stay, MoveAcross::Column));
        } else if (row == atRow + 1 && PlainLineFeed(view, atRow)) {
            fromLineStart(1);
        }
        return best;
    }
    if (row == atRow && column == atColumn)
        return MoveChoice{make(MoveVertical::Stay, MoveAcross::Stay), 0};
    // Along this line, or down by line feeds (which keep the column and scroll nothing while
    // no row on the way is the bottom margin or the last), or up and down by CUU and CUD
    // where no margin stops them; then across.
    CursorMove vertical[2];
    int verticals = 0;
    if (row == atRow) {
        vertical[verticals++] = make(MoveVertical::Stay, MoveAcross::Stay);
    } else if (row > atRow && row - atRow <= 3) {
        bool plain = true;
        for (int r = atRow; r < row && plain; ++r) plain = PlainLineFeed(view, r);
        if (plain) {
            fromLineStart(row - atRow);
            CursorMove& feeds = vertical[verticals++];
            feeds = make(MoveVertical::Feeds, MoveAcross::Stay);
            feeds.feeds = static_cast<int8_t>(row - atRow);
        }
    }
    if (row != atRow && VerticalMoveReaches(view, atRow, row)) {
        CursorMove& move = vertical[verticals++];
        move = make(row > atRow ? MoveVertical::Down : MoveVertical::Up, MoveAcross::Stay);
        move.rows = static_cast<int16_t>(row > atRow ? row - atRow : atRow - row);
    }
    for (int v = 0; v < verticals; ++v) {
        CursorMove across = vertical[v];
        if (column > atColumn) {
            across.across = MoveAcross::Forward;
            across.from = static_cast<int16_t>(atColumn);
        } else if (column < atColumn) {
            across.across = MoveAcross::Back;
            across.back = static_cast<int16_t>(atColumn - column);
        }
        consider(across);
        if (column != atColumn) {
            across.across = MoveAcross::Column;
            consider(across);
        }
    }
    if (row == atRow && column < atColumn) fromLineStart(0);
    return best;
}

int MoveLength(const TerminalView& view, int atRow, int atColumn, int row, int column) {
    return ChooseMove(view, atRow, atColumn, row, column).length;
}

void MoveTo(std::string& out, TerminalView& view, int row, int column) {
    const MoveChoice choice = ChooseMove(view, view.cursorRow, view.cursorColumn, row, column);
    StringSink sink{out};
    PutMove(sink, view, choice.move);
    view.cursorRow = static_cast<int16_t>(row);
    view.cursorColumn = static_cast<int16_t>(column);
}

// Writes a glyph at the cursor (never after the last column) and moves the cursor on.
void WriteGlyph(std::string& out, TerminalView& view, uint8_t glyph) {
    StringSink sink{out};
    PutGlyph(sink, glyph);
    ++view.cursorColumn;
}

// Writes `count` spaces in the current background from the terminal's cell (row, column),
// both from 0, with REP where that is shorter. The cursor is left unknown.
void WriteSpaces(std::string& out, const TerminalFeatures& features, TerminalView& view, int row,
                 int column, int count) {
    if (count <= 0) return;
    StringSink sink{out};
    PutPosition(sink, row, column);
    if (features.repeat && 1 + Count([&](auto& s) { PutRepeat(s, count - 1); }) < count) {
        sink.Add(' ');
        PutRepeat(sink, count - 1);
    } else {
        sink.AddRepeated(' ', count);
    }
    view.cursorRow = -1;
    view.cursorColumn = -1;
}

// Without background colour erase: the border beside PC row `row`, as spaces in its colour.
void WriteBorderBeside(std::string& out, const TerminalFeatures& features, TerminalView& view,
                       int row) {
    const int left = LeftOf(view), right = left + TerminalColumns;
    if (left == 0 && view.columns <= right) return;
    SetColours(out, view, TerminalAnyColour, view.border);
    WriteSpaces(out, features, view, row + TopOf(view), 0, left);
    WriteSpaces(out, features, view, row + TopOf(view), right, view.columns - right);
}

// Scrolls rows top..bottom of the PC's screen by `amount` rows (up when positive) and the
// view with them. The margins stay set for the next scroll of the same rows, which is then a
// line feed at the bottom margin (or a reverse index at the top one). The rows that come in
// are blank in the current background: in a terminal larger than the PC's screen they span
// its whole width, so the background is the border's first. A terminal without background
// colour erase blanks them in its default colour: their cells are drawn again, and the
// border beside them written here.
void ScrollRegion(std::string& out, const TerminalFeatures& features, TerminalView& view, int top,
                  int bottom, int amount) {
    const bool erases = features.backgroundErase;
    if (!FullWidth(view) && erases) SetColours(out, view, TerminalAnyColour, view.border);
    if (view.regionTop != top || view.regionBottom != bottom) {
        const int offset = TopOf(view);
        out += "\x1b[";
        if (top + offset > 0) AppendNumber(out, top + offset + 1);
        out += ';';
        AppendNumber(out, bottom + offset + 1);
        out += 'r';
        view.regionTop = static_cast<int8_t>(top);
        view.regionBottom = static_cast<int8_t>(bottom);
        // Setting the margins homes the cursor, to the terminal's first cell.
        const bool homeIsPc = offset == 0 && LeftOf(view) == 0;
        view.cursorRow = static_cast<int16_t>(homeIsPc ? 0 : -1);
        view.cursorColumn = 0;
    }
    const int count = amount > 0 ? amount : -amount;
    if (amount == 1) {
        if (view.cursorRow != bottom) {
            MoveTo(out, view, bottom, 0);
        } else if (view.cursorColumn == TerminalColumns && LeftOf(view) == 0) {
            out += '\r'; // the wrap that waits there would wrap the line feed too
            view.cursorColumn = 0;
        }
        out += '\n';
    } else if (amount == -1) {
        if (view.cursorRow != top || view.cursorColumn == TerminalColumns)
            MoveTo(out, view, top, 0);
        out += "\x1bM";
    } else {
        out += "\x1b[";
        AppendNumber(out, count);
        out += amount > 0 ? 'S' : 'T';
    }
    uint64_t* cells = view.cells;
    const size_t rowBytes = sizeof(uint64_t) * TerminalColumns;
    const int kept = bottom - top + 1 - count;
    const uint64_t blank = PackTerminalCell(GlyphSpace, TerminalAnyColour,
                                            erases ? view.background : TerminalDefaultColour);
    if (amount > 0) {
        std::memmove(cells + top * TerminalColumns, cells + (top + count) * TerminalColumns,
                     rowBytes * static_cast<size_t>(kept));
        for (int i = (bottom - count + 1) * TerminalColumns; i < (bottom + 1) * TerminalColumns;
             ++i)
            cells[i] = blank;
    } else {
        std::memmove(cells + (top + count) * TerminalColumns, cells + top * TerminalColumns,
                     rowBytes * static_cast<size_t>(kept));
        for (int i = top * TerminalColumns; i < (top + count) * TerminalColumns; ++i)
            cells[i] = blank;
    }
    if (!erases) {
        const int incoming = amount > 0 ? bottom - count + 1 : top;
        for (int r = incoming; r < incoming + count; ++r) WriteBorderBeside(out, features, view, r);
    }
}

struct ScrollChoice {
    int top;
    int bottom;
    int amount; // rows up when positive, down when negative; 0: none
    int gain;   // cells saved, less the cost
};

// Finds the block of rows that, moved by whole rows, saves the most cells to draw.
ScrollChoice FindScroll(const uint64_t* desired, const TerminalView& view) {
    uint64_t wanted[TerminalRows];
    uint64_t shown[TerminalRows];
    int changed[TerminalRows];
    for (int r = 0; r < TerminalRows; ++r) {
        const uint64_t* want = desired + r * TerminalColumns;
        const uint64_t* have = view.cells + r * TerminalColumns;
        wanted[r] = RowHash(want);
        shown[r] = RowHash(have);
        int count = 0;
        for (int c = 0; c < TerminalColumns; ++c) count += want[c] != have[c];
        changed[r] = count;
    }
    ScrollChoice best{0, 0, 0, 0};
    for (int amount = 1; amount < TerminalRows; ++amount) {
        for (int direction = 0; direction < 2; ++direction) {
            // Up: row r comes from row r + amount. Down: from row r - amount.
            const int shift = direction == 0 ? amount : -amount;
            int r = direction == 0 ? 0 : amount;
            const int end = direction == 0 ? TerminalRows - amount : TerminalRows;
            while (r < end) {
                if (wanted[r] != shown[r + shift] || changed[r] == 0) {
                    ++r;
                    continue;
                }
                const int first = r;
                int saved = 0;
                while (r < end && wanted[r] == shown[r + shift]) saved += changed[r++];
                const int last = r - 1;
                // The rows that come in are drawn in full.
                int incomingFirst = direction == 0 ? last + 1 : first - amount;
                int lost = 0;
                for (int i = incomingFirst; i < incomingFirst + amount; ++i)
                    lost += TerminalColumns - changed[i];
                const int top = direction == 0 ? first : first - amount;
                const int bottom = direction == 0 ? last + amount : last;
                const bool kept = view.regionTop == top && view.regionBottom == bottom;
                const int gain =
                    saved - lost - (kept && amount == 1 ? KeptScrollOverhead : ScrollOverhead);
                if (gain > best.gain) {
                    best.gain = gain;
                    best.amount = shift;
                    best.top = top;
                    best.bottom = bottom;
                }
            }
        }
    }
    // The margins set already, scrolled by one row: rows at its edges that look the same
    // either way stay in it, so that the margins need not be set again.
    if (view.regionTop >= 0) {
        const int top = view.regionTop, bottom = view.regionBottom;
        for (int shift = 1; shift >= -1; shift -= 2) {
            const int incoming = shift > 0 ? bottom : top;
            int gain = -KeptScrollOverhead - (TerminalColumns - changed[incoming]);
            for (int r = top; r <= bottom; ++r) {
                if (r == incoming) continue;
                // A row that does not come out right is drawn again in full (at most).
                gain += wanted[r] == shown[r + shift] ? changed[r] : changed[r] - TerminalColumns;
            }
            if (gain > best.gain) best = ScrollChoice{top, bottom, shift, gain};
        }
    }
    return best;
}

// The cursor shape for DECSCUSR: a blinking underline (3) for a cursor in the low quarter of
// the cell, a blinking block (1) otherwise. Shapes up to line 7 are taken as 8-line values.
uint8_t CursorStyle(uint8_t start, uint8_t end) {
    const int height = end <= 7 ? 8 : 16;
    return (height - start) <= height / 4 ? 3 : 1;
}

// Before a repaint nothing about the terminal is known: no colours or attributes, and no
// margins (whatever was shown before may have left them).
void ResetForRepaint(std::string& out, TerminalView& view, TerminalColourMode mode) {
    out += "\x1b[m\x1b[r";
    if (!view.paletteKept || view.colourMode != mode) {
        view.paletteKnown = false;
        std::memset(view.palette, 0, sizeof view.palette);
    }
    view.paletteKept = false;
    view.valid = true;
    view.colourMode = mode;
    for (uint64_t& cell : view.cells) cell = TerminalUnknownCell;
    view.foreground = TerminalDefaultColour;
    view.background = TerminalDefaultColour;
    view.cursorRow = -1;
    view.cursorColumn = -1;
    view.cursorShown = -1;
    view.cursorStyle = 0;
    view.regionTop = -1;
    view.regionBottom = -1;
}

// Clears the whole terminal to the border's colour, the PC's colour 0: the PC's blanks of
// that colour are then drawn already. Without background colour erase, the border is
// written as spaces and the PC's screen is left to be drawn in full.
void ClearToBorder(std::string& out, const TerminalFeatures& features, TerminalView& view,
                   uint32_t border) {
    SetColours(out, view, TerminalAnyColour, border);
    view.border = border;
    if (!features.backgroundErase) {
        const int top = TopOf(view);
        for (int row = 0; row < view.rows; ++row) {
            if (row >= top && row < top + TerminalRows) {
                WriteBorderBeside(out, features, view, row - top);
            } else {
                WriteSpaces(out, features, view, row, 0, view.columns);
            }
        }
        return;
    }
    out += "\x1b[2J";
    const uint64_t blank = PackTerminalCell(GlyphSpace, TerminalAnyColour, border);
    for (uint64_t& cell : view.cells) cell = blank;
}

// Drawing the changed cells: the cheapest sequence of steps along the rows, found as a
// shortest path. A node of the path is a place of the cursor and the SGR colours in force,
// with every cell before it right; the steps are: write a cell (in any of its drawings,
// setting the colours it needs and perhaps one that the cells ahead need), repeat it (REP),
// erase a run of blanks (ECH, or EL to the end of a line that is the PC's own), move over
// cells that are right already (or write over a few of them), leave a cell for a second pass.
// Nodes at one place that differ in nothing but the colours are few: one that costs at least
// as much as the cheapest plus the change to its colours is left out, since that change, made
// there, is never dearer; at most MaxPathStates are kept. The rows are planned one after the
// other, each from the nodes the row before ended in, and the path drawn once planned. A step
// is priced by running its emitter into a counting sink, so the path is drawn in exactly the
// bytes it was planned in (but where it leaves cells for a second pass, which then goes the
// shortest way from each cell drawn to the next).

// The planner's prices: the bytes the emitters write.
int ColourChangeLength(TerminalColourMode mode, uint32_t foreground, uint32_t background,
                       uint32_t toForeground, uint32_t toBackground) {
    return Count([&](auto& s) {
        PutColourChange(s, mode, foreground, background, toForeground, toBackground);
    });
}

int RepeatLength(int count) {
    return Count([&](auto& s) { PutRepeat(s, count); });
}

int EraseLength(int count) {
    return Count([&](auto& s) { PutErase(s, count); });
}

int GlyphLength(uint8_t glyph) {
    return Count([&](auto& s) { PutGlyph(s, glyph); });
}

// A way to draw a cell: the glyph to write and the colours it needs (TerminalAnyColour where
// one does not show).
struct Drawing {
    uint8_t glyph;
    uint32_t foreground;
    uint32_t background;
};

// The drawings of a cell: a half block either way round (the PC's own first), a blank as a
// space on its colour or a full block in it; other glyphs as they are.
int CellDrawings(uint64_t cell, uint8_t original, Drawing drawings[2]) {
    const uint8_t glyph = TerminalCellGlyph(cell);
    const uint32_t foreground = TerminalCellForeground(cell);
    const uint32_t background = TerminalCellBackground(cell);
    drawings[0] = Drawing{glyph, foreground, background};
    // A full block goes out as a space on its colour, never as the glyph: a font's block may
    // leave a line of the background showing at the cell's edge.
    if (glyph == GlyphSpace) return 1;
    uint8_t mirror = 0;
    if (glyph == GlyphUpperHalf) mirror = GlyphLowerHalf;
    if (glyph == GlyphLeftHalf) mirror = GlyphRightHalf;
    if (mirror == 0 || foreground == background) return 1;
    drawings[1] = Drawing{mirror, background, foreground};
    if (original == mirror) std::swap(drawings[0], drawings[1]);
    return 2;
}

enum class PathStep : uint8_t { Start, Move, Draw, Erase, EraseToEnd, Defer };

struct PathNode {
    uint32_t foreground; // the colours in force after the step
    uint32_t background;
    int cost;    // bytes from the start
    int back;    // the node before, -1 for the start
    int16_t row; // where the cursor stands after the step
    int16_t column;
    int16_t at; // Draw, Erase, EraseToEnd: the first cell of the step
    PathStep step;
    uint8_t glyph; // Draw: the glyph written
    uint8_t count; // Draw: the cells repeated after it; Erase: the cells erased
};

constexpr int MaxPathStates = 4;
constexpr int AheadColours = 1;
// Leaving a cell for the second pass is taken to cost its glyph and this many bytes more
// (the move back to it and its share of an SGR), in frames that change this many cells.
constexpr int DeferralCost = 7;
constexpr int DeferringChanges = TerminalCells / 4;

// The nodes at one place, one a pair of colours, at most MaxPathStates; they go into the
// list of nodes (and get an index for the nodes after them) as they are taken further.
struct PathPlace {
    PathNode nodes[MaxPathStates];
    int count;
    int cheapest; // of `nodes`, when count > 0
};

// Takes a node into a place, unless the cheapest there reaches it as cheaply by changing its
// colours (a change made there is never dearer than one made before).
void Offer(PathPlace& place, const PathNode& node, TerminalColourMode mode) {
    if (place.count > 0) {
        const PathNode& cheapest = place.nodes[place.cheapest];
        if (node.cost >= cheapest.cost + ColourChangeLength(mode, cheapest.foreground,
                                                            cheapest.background, node.foreground,
                                                            node.background))
            return;
    }
    int at = -1, worst = -1;
    for (int i = 0; i < place.count; ++i) {
        const PathNode& have = place.nodes[i];
        if (have.foreground == node.foreground && have.background == node.background) {
            at = i;
            break;
        }
        if (worst < 0 || have.cost > place.nodes[worst].cost) worst = i;
    }
    if (at >= 0) {
        if (node.cost >= place.nodes[at].cost) return;
    } else if (place.count < MaxPathStates) {
        at = place.count++;
    } else if (node.cost < place.nodes[worst].cost) {
        at = worst;
    } else {
        return;
    }
    place.nodes[at] = node;
    if (place.count == 1 || at == place.cheapest || node.cost < place.nodes[place.cheapest].cost) {
        int cheapest = 0;
        for (int i = 1; i < place.count; ++i)
            if (place.nodes[i].cost < place.nodes[cheapest].cost) cheapest = i;
        place.cheapest = cheapest;
    }
}

// Leaves out the nodes that the cheapest one reaches as cheaply by changing its colours.
void Prune(PathPlace& place, TerminalColourMode mode) {
    if (place.count < 2) return;
    const PathNode cheapest = place.nodes[place.cheapest];
    int kept = 0;
    for (int i = 0; i < place.count; ++i) {
        const PathNode node = place.nodes[i];
        const int change = ColourChangeLength(mode, cheapest.foreground, cheapest.background,
                                              node.foreground, node.background);
        if (i == place.cheapest) {
            place.cheapest = kept;
            place.nodes[kept++] = node;
        } else if (node.cost < cheapest.cost + change) {
            place.nodes[kept++] = node;
        }
    }
    place.count = kept;
}

// Adds `colour` to a short list of the colours needed ahead, unless it is there or the list
// is full.
void NoteAhead(uint32_t list[AheadColours], uint32_t colour) {
    if (colour == TerminalAnyColour) return;
    for (int i = 0; i < AheadColours; ++i) {
        if (list[i] == colour) return;
        if (list[i] == TerminalAnyColour) {
            list[i] = colour;
            return;
        }
    }
}

// Finds the cheapest steps for one row from the nodes of `starts` (the cursor anywhere) and
// puts the nodes with the whole row right into `ends`.
void PlanRow(const TerminalFeatures& features, const TerminalView& view, int row,
             const uint64_t* want, const uint64_t* have, const uint8_t* text,
             std::vector<PathNode>& nodes, const PathPlace& starts, PathPlace& ends, int deferral) {
    const TerminalColourMode mode = view.colourMode;
    // Per cell: the first changed cell from it, the end of the run of cells like it and the
    // last changed cell of that run (-1 for none), the colours needed after it.
    int nextChanged[TerminalColumns + 1];
    int runEnd[TerminalColumns];
    int runChanged[TerminalColumns];
    uint32_t aheadForeground[TerminalColumns][AheadColours];
    uint32_t aheadBackground[TerminalColumns][AheadColours];
    nextChanged[TerminalColumns] = TerminalColumns;
    uint32_t foregrounds[AheadColours], backgrounds[AheadColours];
    for (int i = 0; i < AheadColours; ++i) foregrounds[i] = backgrounds[i] = TerminalAnyColour;
    for (int c = TerminalColumns - 1; c >= 0; --c) {
        const bool changed = want[c] != have[c];
        nextChanged[c] = changed ? c : nextChanged[c + 1];
        const bool same = c + 1 < TerminalColumns && want[c + 1] == want[c];
        runEnd[c] = same ? runEnd[c + 1] : c + 1;
        runChanged[c] = same && runChanged[c + 1] >= 0 ? runChanged[c + 1] : changed ? c : -1;
        std::memcpy(aheadForeground[c], foregrounds, sizeof foregrounds);
        std::memcpy(aheadBackground[c], backgrounds, sizeof backgrounds);
        if (!changed) continue;
        Drawing drawings[2];
        const int count = CellDrawings(want[c], text[c * 2], drawings);
        uint32_t newForegrounds[AheadColours], newBackgrounds[AheadColours];
        for (int i = 0; i < AheadColours; ++i)
            newForegrounds[i] = newBackgrounds[i] = TerminalAnyColour;
        for (int d = 0; d < count; ++d) {
            NoteAhead(newForegrounds, drawings[d].foreground);
            NoteAhead(newBackgrounds, drawings[d].background);
        }
        for (int i = 0; i < AheadColours; ++i) {
            NoteAhead(newForegrounds, foregrounds[i]);
            NoteAhead(newBackgrounds, backgrounds[i]);
        }
        std::memcpy(foregrounds, newForegrounds, sizeof foregrounds);
        std::memcpy(backgrounds, newBackgrounds, sizeof backgrounds);
    }
    const int first = nextChanged[0];
    if (first == TerminalColumns) return;

    PathPlace places[TerminalColumns];
    for (PathPlace& place : places) place.count = 0;
    // The move to cell `c` from where a node left the cursor.
    auto moveLength = [&](const PathNode& node, int c) {
        if (node.row == row && node.column == c) return 0;
        return MoveLength(view, node.row, node.column, row, c);
    };
    // A node at cell `c`, the cursor moved there (nodes at one place compare by cost).
    auto offerAt = [&](const PathNode& node, int c) {
        if (c == TerminalColumns) {
            Offer(ends, node, mode);
        } else if (node.row == row && node.column == c) {
            Offer(places[c], node, mode);
        } else {
            PathNode moved = node;
            moved.cost += moveLength(node, c);
            moved.row = static_cast<int16_t>(row);
            moved.column = static_cast<int16_t>(c);
            Offer(places[c], moved, mode);
        }
    };
    // A node with the cells before `done` right (or left for later): where the cursor stands
    // to write over what is right, or at the next changed cell.
    // With no changed cell after it, a node ends the row where its cursor stands (an erase
    // leaves it at the erase's first cell).
    auto arrive = [&](const PathNode& node, int done) {
        const int next = done < TerminalColumns ? nextChanged[done] : TerminalColumns;
        const bool there = node.row == row && node.column == done;
        if (there) {
            offerAt(node, done);
        } else if (next == TerminalColumns) {
            Offer(ends, node, mode);
        } else {
            offerAt(node, next);
        }
    };
    // Into the row at its first changed cell, or at its start to write over what is right.
    for (int i = 0; i < starts.count; ++i) {
        PathNode node = starts.nodes[i];
        node.back = static_cast<int>(nodes.size());
        nodes.push_back(starts.nodes[i]);
        node.step = PathStep::Move;
        offerAt(node, first);
        if (first > 0) offerAt(node, 0);
    }
    for (int c = 0; c < TerminalColumns; ++c) {
        PathPlace& place = places[c];
        if (place.count == 0) continue;
        Prune(place, mode);
        const bool changed = want[c] != have[c];
        // A cell in other colours than both its neighbours may be left for the second pass.
        auto coloursDiffer = [&](int a, int b) {
            return TerminalCellForeground(want[a]) != TerminalCellForeground(want[b]) ||
                   TerminalCellBackground(want[a]) != TerminalCellBackground(want[b]);
        };
        const bool deferrable = deferral > 0 && changed && c > 0 && c + 1 < TerminalColumns &&
                                coloursDiffer(c, c - 1) && coloursDiffer(c, c + 1);
        Drawing drawings[2];
        const int drawingCount = CellDrawings(want[c], text[c * 2], drawings);
        int glyphLengths[2];
        for (int d = 0; d < drawingCount; ++d) glyphLengths[d] = GlyphLength(drawings[d].glyph);
        // The cells after this one that are like it, up to the last changed one, for REP; a
        // repeat that would stop just before the last column stops one short (some emulators
        // then take the cursor for waiting to wrap).
        int repeat = 0;
        if (features.repeat && c + 1 < TerminalColumns && runChanged[c + 1] > c &&
            want[c + 1] == want[c]) {
            repeat = runChanged[c + 1] - c;
            if (c + 1 + repeat == TerminalColumns - 1) --repeat;
        }
        // A blank run from here with a changed cell in it, for ECH or EL.
        const bool blank = features.backgroundErase && TerminalCellGlyph(want[c]) == GlyphSpace &&
                           runChanged[c] >= c;
        const bool toEnd = blank && runEnd[c] == TerminalColumns && FullWidth(view);
        // The cell written from `node` (kept in `nodes` at `from`) in the colours given, for
        // `cost` in all; with REP, the like cells after it too.
        auto draw = [&](const PathNode& node, int from, uint8_t glyph, uint32_t foreground,
                        uint32_t background, int cost) {
            PathNode next = node;
            next.back = from;
            next.step = PathStep::Draw;
            next.at = static_cast<int16_t>(c);
            next.glyph = glyph;
            next.count = 0;
            next.foreground = foreground;
            next.background = background;
            next.cost = cost;
            next.row = static_cast<int16_t>(row);
            next.column = static_cast<int16_t>(c + 1);
            arrive(next, c + 1);
            if (repeat > 0) {
                next.count = static_cast<uint8_t>(repeat);
                next.cost += RepeatLength(repeat);
                next.column = static_cast<int16_t>(c + 1 + repeat);
                arrive(next, c + 1 + repeat);
            }
        };
        // A changed cell with one drawing in two colours that show (most glyphs): one way on,
        // from the node that reaches those colours most cheaply.
        if (changed && drawingCount == 1 && drawings[0].foreground != TerminalAnyColour &&
            drawings[0].background != TerminalAnyColour) {
            const Drawing& drawing = drawings[0];
            int best = 0, bestCost = 0;
            for (int i = 0; i < place.count; ++i) {
                const PathNode& node = place.nodes[i];
                if (deferrable) {
                    PathNode later = node;
                    later.back = static_cast<int>(nodes.size());
                    nodes.push_back(node);
                    later.step = PathStep::Defer;
                    later.cost += deferral + glyphLengths[0];
                    arrive(later, c + 1);
                }
                const int cost =
                    node.cost + ColourChangeLength(mode, node.foreground, node.background,
                                                   drawing.foreground, drawing.background);
                if (i == 0 || cost < bestCost) best = i, bestCost = cost;
            }
            const int from = static_cast<int>(nodes.size());
            nodes.push_back(place.nodes[best]);
            draw(place.nodes[best], from, drawing.glyph, drawing.foreground, drawing.background,
                 bestCost + glyphLengths[0]);
            continue;
        }
        for (int i = 0; i < place.count; ++i) {
            const PathNode node = place.nodes[i];
            const int from = static_cast<int>(nodes.size());
            nodes.push_back(node);
            if (!changed) { // right already: on to the next changed cell, or written over
                PathNode moved = node;
                moved.back = from;
                moved.step = PathStep::Move;
                offerAt(moved, nextChanged[c]);
                // Writing over more cells than a move along a row costs (CSI n C) does not
                // pay.
                if (nextChanged[c] - c > 3) continue;
            } else if (deferrable) {
                PathNode later = node;
                later.back = from;
                later.step = PathStep::Defer;
                later.cost += deferral + glyphLengths[0];
                arrive(later, c + 1);
            }
            // Each drawing, in the colours kept, and where an SGR goes out anyway, with the
            // colour that does not show set to one needed ahead.
            auto offerColours = [&](uint32_t foreground, uint32_t background, auto&& offer) {
                offer(foreground, background);
                // A cell that is right is written over in no more colours than it needs.
                if (!changed || (foreground == node.foreground && background == node.background))
                    return;
                for (int k = 0; k < AheadColours; ++k) {
                    const uint32_t f = aheadForeground[c][k], b = aheadBackground[c][k];
                    if (f != TerminalAnyColour && f != foreground) offer(f, background);
                    if (b != TerminalAnyColour && b != background) offer(foreground, b);
                }
            };
            for (int d = 0; d < drawingCount; ++d) {
                const Drawing& drawing = drawings[d];
                const bool anyForeground = drawing.foreground == TerminalAnyColour;
                const bool anyBackground = drawing.background == TerminalAnyColour;
                offerColours(anyForeground ? node.foreground : drawing.foreground,
                             anyBackground ? node.background : drawing.background,
                             [&](uint32_t foreground, uint32_t background) {
                                 if ((!anyForeground && foreground != drawing.foreground) ||
                                     (!anyBackground && background != drawing.background))
                                     return;
                                 draw(node, from, drawing.glyph, foreground, background,
                                      node.cost +
                                          ColourChangeLength(mode, node.foreground, node.background,
                                                             foreground, background) +
                                          glyphLengths[d]);
                             });
            }
            if (!blank) continue;
            const uint32_t colour = TerminalCellBackground(want[c]);
            offerColours(node.foreground, colour, [&](uint32_t foreground, uint32_t background) {
                if (background != colour) return;
                PathNode next = node;
                next.back = from;
                next.at = static_cast<int16_t>(c);
                next.foreground = foreground;
                next.background = background;
                next.cost +=
                    ColourChangeLength(mode, node.foreground, node.background, foreground, colour);
                next.row = static_cast<int16_t>(row);
                next.column = static_cast<int16_t>(c);
                if (toEnd) {
                    PathNode whole = next;
                    whole.step = PathStep::EraseToEnd;
                    whole.cost += Count([](auto& s) { PutEraseToEnd(s); });
                    Offer(ends, whole, mode);
                }
                const int count = runChanged[c] - c + 1;
                next.step = PathStep::Erase;
                next.count = static_cast<uint8_t>(count);
                next.cost += EraseLength(count);
                arrive(next, c + count);
            });
        }
    }
}

// Plans the changed cells of every row, then draws them along the cheapest path. Returns
// false when the path left some cells for a later pass (only with `deferral`, the bytes a
// cell left is taken to cost beyond its glyph). `check`: where the path left none, its rows,
// and those written in other bytes than planned, are added to it.
bool DrawPass(const TerminalFeatures& features, const DisplayState& pc, const uint64_t* desired,
              TerminalView& view, std::string& out, std::vector<PathNode>& nodes, int deferral,
              TerminalPlanCheck* check) {
    nodes.clear();
    PathPlace starts{};
    starts.count = 1;
    starts.nodes[0] = PathNode{view.foreground,
                               view.background,
                               0,
                               -1,
                               view.cursorRow,
                               view.cursorColumn,
                               0,
                               PathStep::Start,
                               0,
                               0};
    for (int r = 0; r < TerminalRows; ++r) {
        const uint64_t* want = desired + r * TerminalColumns;
        const uint64_t* have = view.cells + r * TerminalColumns;
        if (std::memcmp(want, have, sizeof(uint64_t) * TerminalColumns) == 0) continue;
        PathPlace ends{};
        PlanRow(features, view, r, want, have, pc.text + r * TerminalColumns * 2, nodes, starts,
                ends, deferral);
        Prune(ends, view.colourMode);
        starts = ends;
    }
    const int best = static_cast<int>(nodes.size());
    nodes.push_back(starts.nodes[starts.cheapest]);
    std::vector<int> path;
    for (int at = best; at >= 0; at = nodes[static_cast<size_t>(at)].back) path.push_back(at);
    bool defers = false;
    for (int at : path) defers |= nodes[static_cast<size_t>(at)].step == PathStep::Defer;
    // Along the path, with the cursor and colours as they really are.
    StringSink sink{out};
    const size_t start = out.size();
    // Row by row, the bytes planned and written (both counted from the start of the pass).
    int rows = 0, disagreements = 0;
    int row = -1, rowPlanned = 0, rowWritten = 0, planned = 0, written = 0;
    auto endRow = [&] {
        if (row < 0) return;
        ++rows;
        if (planned - rowPlanned != written - rowWritten) ++disagreements;
    };
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        const PathNode& node = nodes[static_cast<size_t>(*it)];
        if (node.step == PathStep::Start) continue;
        if (node.row != row) {
            endRow();
            row = node.row;
            rowPlanned = planned;
            rowWritten = written;
        }
        if (node.step == PathStep::Draw || node.step == PathStep::Erase ||
            node.step == PathStep::EraseToEnd) {
            uint64_t* have = view.cells + row * TerminalColumns;
            const uint64_t* want = desired + row * TerminalColumns;
            if (view.cursorRow != row || view.cursorColumn != node.at)
                MoveTo(out, view, row, node.at);
            SetColours(
                out, view,
                node.foreground == TerminalDefaultColour ? TerminalAnyColour : node.foreground,
                node.background == TerminalDefaultColour ? TerminalAnyColour : node.background);
            switch (node.step) {
            case PathStep::Draw:
                WriteGlyph(out, view, node.glyph);
                have[node.at] = want[node.at];
                if (node.count > 0) {
                    PutRepeat(sink, node.count);
                    for (int i = 1; i <= node.count; ++i) have[node.at + i] = want[node.at];
                    view.cursorColumn = static_cast<int16_t>(view.cursorColumn + node.count);
                }
                break;
            case PathStep::Erase:
                PutErase(sink, node.count);
                for (int i = 0; i < node.count; ++i) have[node.at + i] = want[node.at];
                break;
            default:
                PutEraseToEnd(sink);
                for (int i = node.at; i < TerminalColumns; ++i) have[i] = want[node.at];
                break;
            }
        }
        // Where the plan takes the cursor after the step (a move it counted): on along the
        // row, or into the next. A pass that leaves cells for later goes straight to the next
        // cell it draws instead: the plan's moves lead through the cells left.
        if (!defers && (view.cursorRow != node.row || view.cursorColumn != node.column))
            MoveTo(out, view, node.row, node.column);
        planned = node.cost;
        written = static_cast<int>(out.size() - start);
    }
    endRow();
    if (check && !defers) {
        check->rows += rows;
        check->disagreements += disagreements;
    }
    return !defers;
}

// Draws the changed cells. Where many change (a new screen, a repaint, a fade in colour
// codes), a cell whose colours differ from both its neighbours' may be left for a second pass
// that draws such cells together, so that the colours around it need not change twice for it.
void DrawCells(const TerminalFeatures& features, const DisplayState& pc, const uint64_t* desired,
               TerminalView& view, std::string& out, TerminalPlanCheck* check) {
    int changed = 0;
    for (int i = 0; i < TerminalCells; ++i) changed += desired[i] != view.cells[i];
    std::vector<PathNode> nodes;
    nodes.reserve(4096);
    const int deferral = changed >= DeferringChanges ? DeferralCost : 0;
    if (!DrawPass(features, pc, desired, view, out, nodes, deferral, check))
        DrawPass(features, pc, desired, view, out, nodes, 0, check);
}

void DrawPalette(const DisplayState& pc, const TerminalFeatures& features, TerminalView& view,
                 std::string& out) {
    uint8_t colours[16][3];
    uint16_t changed = 0;
    for (int i = 0; i < 16; ++i) {
        for (int k = 0; k < 3; ++k) colours[i][k] = static_cast<uint8_t>(Scale(pc.colours[i][k]));
        if (view.paletteKnown && std::memcmp(view.palette[i], pc.colours[i], 3) == 0) continue;
        changed = static_cast<uint16_t>(changed | (1u << i));
        std::memcpy(view.palette[i], pc.colours[i], 3);
    }
    AppendPaletteColours(out, features, colours, changed);
    view.paletteKnown = true;
}

void DrawCursor(const DisplayState& pc, TerminalView& view, std::string& out) {
    const bool wanted = pc.cursorVisible && pc.cursorStart <= pc.cursorEnd &&
                        pc.cursorRow < TerminalRows && pc.cursorColumn < TerminalColumns;
    if (!wanted) {
        if (view.cursorShown != 0) out += "\x1b[?25l";
        view.cursorShown = 0;
        return;
    }
    const uint8_t style = CursorStyle(pc.cursorStart, pc.cursorEnd);
    if (view.cursorStyle != style) {
        out += "\x1b[";
        AppendNumber(out, style);
        out += " q";
        view.cursorStyle = style;
    }
    if (view.cursorRow != pc.cursorRow || view.cursorColumn != pc.cursorColumn)
        MoveTo(out, view, pc.cursorRow, pc.cursorColumn);
    if (view.cursorShown != 1) out += "\x1b[?25h";
    view.cursorShown = 1;
}

} // namespace

void AppendTerminalColour(std::string& out, TerminalColourMode mode, bool background,
                          uint32_t code) {
    StringSink sink{out};
    PutColourParameters(sink, mode, background, code);
}

void ResetTerminalView(TerminalView& view) {
    view.valid = false;
    view.paletteKept = false;
}

void ForgetTerminalCells(TerminalView& view) {
    view.paletteKept = view.valid || view.paletteKept;
    view.valid = false;
}

void SetTerminalViewSize(TerminalView& view, int columns, int rows) {
    columns = columns < TerminalColumns ? TerminalColumns : columns > 9999 ? 9999 : columns;
    rows = rows < TerminalRows ? TerminalRows : rows > 9999 ? 9999 : rows;
    if (view.columns != columns || view.rows != rows) ForgetTerminalCells(view);
    view.columns = static_cast<int16_t>(columns);
    view.rows = static_cast<int16_t>(rows);
}

void AppendPaletteColours(std::string& out, const TerminalFeatures& features,
                          const uint8_t colours[16][3], uint16_t entries, bool wide) {
    static const char hex[] = "0123456789abcdef";
    const int limit = features.palettePairs == 0 ? 16 : features.palettePairs;
    int pairs = 0;
    for (int i = 0; i < 16; ++i) {
        if (!(entries & (1u << i))) continue;
        if (pairs == limit) {
            out += '\a';
            pairs = 0;
        }
        out += pairs > 0 ? ";" : "\x1b]4;";
        AppendNumber(out, i);
        const bool rgb = features.paletteRgbForm || wide;
        out += rgb ? ";rgb:" : ";#";
        for (int k = 0; k < 3; ++k) {
            if (k > 0 && rgb) out += '/';
            for (int twice = wide ? 2 : 1; twice > 0; --twice) {
                out += hex[colours[i][k] >> 4];
                out += hex[colours[i][k] & 15];
            }
        }
        ++pairs;
    }
    if (pairs > 0) out += '\a';
}

uint32_t TerminalColourCode(const DisplayState& pc, TerminalColourMode mode, int colour) {
    colour &= 15;
    if (mode == TerminalColourMode::Palette) return static_cast<uint32_t>(colour);
    const uint32_t red = Scale(pc.colours[colour][0]);
    const uint32_t green = Scale(pc.colours[colour][1]);
    const uint32_t blue = Scale(pc.colours[colour][2]);
    if (mode == TerminalColourMode::TrueColour) return (red << 16) | (green << 8) | blue;
    return Nearest256(red, green, blue);
}

uint64_t TerminalDesiredCell(const DisplayState& pc, const uint32_t codes[16], int index) {
    const AttributeLook look = LookOfAttribute(pc.text[index * 2 + 1], pc.blinkEnabled, pc.blinkOn);
    const uint8_t glyph = look.glyphShown ? pc.text[index * 2] : GlyphSpace;
    return Canonical(glyph, codes[look.foreground], codes[look.background]);
}

void RenderFrame(const DisplayState& pc, const TerminalFeatures& features, TerminalView& view,
                 std::string& out, TerminalPlanCheck* check) {
    const size_t start = out.size();
    uint32_t codes[16];
    for (int i = 0; i < 16; ++i) codes[i] = TerminalColourCode(pc, features.colourMode, i);
    // The border shows PC colour 0: where that colour's code changes (not in palette mode,
    // where it is entry 0), a terminal larger than the screen is drawn again.
    const bool borderShows = view.columns > TerminalColumns || view.rows > TerminalRows;
    const bool repaint = !view.valid || view.colourMode != features.colourMode ||
                         (borderShows && view.border != codes[0]);
    if (repaint) ResetForRepaint(out, view, features.colourMode);
    const bool palette = features.colourMode == TerminalColourMode::Palette;
    // A repaint sets the colours first so that nothing shows in the terminal's own; otherwise
    // the cells go first, so that a screen drawn while the palette was dark never shows in
    // the colours that follow it before it is complete.
    if (palette && repaint) DrawPalette(pc, features, view, out);
    if (repaint) ClearToBorder(out, features, view, codes[0]);

    uint64_t desired[TerminalCells];
    for (int i = 0; i < TerminalCells; ++i) desired[i] = TerminalDesiredCell(pc, codes, i);

    const bool cellsChange = std::memcmp(desired, view.cells, sizeof desired) != 0;
    if (cellsChange) {
        if (view.cursorShown != 0 && !features.synchronizedOutput) {
            out += "\x1b[?25l"; // no cursor racing over the screen while it is drawn
            view.cursorShown = 0;
        }
        if (features.scrollRegion) {
            for (int i = 0; i < MaxScrollsPerFrame; ++i) {
                const ScrollChoice scroll = FindScroll(desired, view);
                if (scroll.amount == 0) break;
                ScrollRegion(out, features, view, scroll.top, scroll.bottom, scroll.amount);
            }
        }
        DrawCells(features, pc, desired, view, out, check);
    }
    if (palette && !repaint) DrawPalette(pc, features, view, out);
    DrawCursor(pc, view, out);

    // Cells are drawn inside synchronized output, so that the terminal shows the frame whole.
    // A frame of palette entries alone is one sequence, and a cursor change is no more than
    // a few: they show at once without it.
    if (features.synchronizedOutput && (cellsChange || repaint) && out.size() > start) {
        out.insert(start, "\x1b[?2026h");
        out += "\x1b[?2026l";
    }
}
