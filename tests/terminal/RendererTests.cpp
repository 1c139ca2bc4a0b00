// The terminal renderer, checked through a real terminal emulator (libvterm): after any
// sequence of frames the terminal shows what text memory holds, in characters and colours.
#include "hosts/common/Cp437.h"
#include "hosts/terminal/TerminalRenderer.h"
#include "tests/terminal/VtermColours.h"
#include "tests/terminal/VtermScreen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr uint8_t VgaColours[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                       {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                       {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                       {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};

DisplayState BlankScreen(uint8_t attribute = 0x07) {
    DisplayState pc;
    std::memset(&pc, 0, sizeof pc);
    for (int i = 0; i < TerminalCells; ++i) {
        pc.text[i * 2] = ' ';
        pc.text[i * 2 + 1] = attribute;
    }
    std::memcpy(pc.colours, VgaColours, sizeof pc.colours);
    pc.cursorVisible = false;
    pc.blinkEnabled = true;
    pc.blinkOn = true;
    return pc;
}

// Glyphs art uses most, and some of everything else.
uint8_t RandomGlyph(std::mt19937& random) {
    static const uint8_t common[] = {' ',  ' ',  0xB0, 0xB1, 0xB2, 0xDB, 0xDC, 0xDD, 0xDE,
                                     0xDF, 0xC4, 0xCD, 0xB3, 'A',  'z',  '.',  0x00, 0xFF};
    if (random() % 4 == 0) return static_cast<uint8_t>(random() % 256);
    return common[random() % sizeof common];
}

void FillRow(DisplayState& pc, int row, std::mt19937& random) {
    for (int c = 0; c < TerminalColumns; ++c) {
        pc.text[(row * TerminalColumns + c) * 2] = RandomGlyph(random);
        pc.text[(row * TerminalColumns + c) * 2 + 1] = static_cast<uint8_t>(random() % 256);
    }
}

DisplayState ArtScreen(uint32_t seed) {
    DisplayState pc = BlankScreen();
    std::mt19937 random(seed);
    for (int r = 0; r < TerminalRows; ++r) FillRow(pc, r, random);
    return pc;
}

void SetCell(DisplayState& pc, int row, int column, uint8_t glyph, uint8_t attribute) {
    pc.text[(row * TerminalColumns + column) * 2] = glyph;
    pc.text[(row * TerminalColumns + column) * 2 + 1] = attribute;
}

// Moves rows top..bottom (from 0) of text memory by `amount` (up when positive) and fills
// the rows that come in, as the scroll viewer's frame does.
void ScrollText(DisplayState& pc, int top, int bottom, int amount, std::mt19937& random) {
    const int rowBytes = TerminalColumns * 2;
    const int count = amount > 0 ? amount : -amount;
    const int kept = bottom - top + 1 - count;
    if (amount > 0) {
        std::memmove(pc.text + top * rowBytes, pc.text + (top + count) * rowBytes,
                     static_cast<size_t>(kept * rowBytes));
        for (int r = bottom - count + 1; r <= bottom; ++r) FillRow(pc, r, random);
    } else {
        std::memmove(pc.text + (top + count) * rowBytes, pc.text + top * rowBytes,
                     static_cast<size_t>(kept * rowBytes));
        for (int r = top; r < top + count; ++r) FillRow(pc, r, random);
    }
}

struct Config {
    const char* name;
    TerminalFeatures features;
};

const Config configs[] = {
    {"Palette", {TerminalColourMode::Palette, true, true, true}},
    {"PaletteBare", {TerminalColourMode::Palette, false, false, false}},
    {"TrueColour", {TerminalColourMode::TrueColour, true, true, true}},
    {"TrueColourBare", {TerminalColourMode::TrueColour, false, false, false}},
    {"Indexed256", {TerminalColourMode::Indexed256, true, true, true}},
    {"Indexed256Bare", {TerminalColourMode::Indexed256, false, false, false}},
    // Terminals without background colour erase, with and without REP.
    {"PaletteNoErase", {TerminalColourMode::Palette, true, true, true, 0, false, false}},
    {"TrueColourNoEraseNoRep",
     {TerminalColourMode::TrueColour, false, false, true, 0, false, false}},
};

// Every frame the tests render is checked: row by row, the cell drawing writes the bytes its
// plan counted (a plan that counts a move it never sends, or sends one it never counted,
// chooses its path on wrong prices). `checkedRows`: the rows checked so far.
int checkedRows = 0;

std::string Render(const DisplayState& pc, const TerminalFeatures& features, TerminalView& view) {
    std::string out;
    TerminalPlanCheck check{};
    RenderFrame(pc, features, view, out, &check);
    EXPECT_EQ(check.disagreements, 0)
        << "of " << check.rows << " rows, the bytes written are not the bytes planned";
    checkedRows += check.rows;
    return out;
}

// The frame's bytes without the synchronized-output wrapper.
std::string Unwrapped(const std::string& out) {
    const std::string begin = "\x1b[?2026h", end = "\x1b[?2026l";
    if (out.rfind(begin, 0) == 0 && out.size() >= begin.size() + end.size() &&
        out.compare(out.size() - end.size(), end.size(), end) == 0)
        return out.substr(begin.size(), out.size() - begin.size() - end.size());
    return out;
}

int Count(const std::string& text, const std::string& part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The parameters of every SGR sequence in `out`.
std::vector<std::vector<int>> SgrSequences(const std::string& out) {
    std::vector<std::vector<int>> result;
    for (size_t at = out.find("\x1b["); at != std::string::npos; at = out.find("\x1b[", at + 1)) {
        size_t end = at + 2;
        while (end < out.size() &&
               (std::isdigit(static_cast<unsigned char>(out[end])) || out[end] == ';'))
            ++end;
        if (end >= out.size() || out[end] != 'm') continue;
        std::vector<int> params;
        std::stringstream list(out.substr(at + 2, end - at - 2));
        std::string item;
        while (std::getline(list, item, ';')) params.push_back(item.empty() ? 0 : std::stoi(item));
        if (params.empty()) params.push_back(0);
        result.push_back(params);
    }
    return result;
}

// How many control sequences with final byte `final` (and only digits and ";" before it)
// `out` holds.
int CountCsi(const std::string& out, char final) {
    int count = 0;
    for (size_t at = out.find("\x1b["); at != std::string::npos; at = out.find("\x1b[", at + 1)) {
        size_t end = at + 2;
        while (end < out.size() &&
               (std::isdigit(static_cast<unsigned char>(out[end])) || out[end] == ';'))
            ++end;
        if (end < out.size() && out[end] == final) ++count;
    }
    return count;
}

std::string Describe(const VTermColor& colour) {
    std::ostringstream text;
    if (VTERM_COLOR_IS_DEFAULT_FG(&colour) || VTERM_COLOR_IS_DEFAULT_BG(&colour))
        text << "default ";
    if (VTERM_COLOR_IS_INDEXED(&colour))
        text << "index " << int(colour.indexed.idx);
    else
        text << "rgb " << int(colour.rgb.red) << "," << int(colour.rgb.green) << ","
             << int(colour.rgb.blue);
    return text.str();
}

// The terminal shows `pc` in its middle: every character (a half block may be its mirror
// with the colours swapped), every colour that shows, no other attribute; the cells around
// the 80x25 area are blanks in PC colour 0, the monitor's border.
::testing::AssertionResult ShowsPc(const VtermScreen& term, const DisplayState& pc,
                                   TerminalColourMode mode) {
    int failures = 0;
    std::ostringstream report;
    const int top = (term.rows - TerminalRows) / 2, left = (term.columns - TerminalColumns) / 2;
    for (int tr = 0; tr < term.rows; ++tr) {
        for (int tc = 0; tc < term.columns; ++tc) {
            const VTermScreenCell cell = term.Cell(tr, tc);
            const int r = tr - top, c = tc - left;
            if (r < 0 || r >= TerminalRows || c < 0 || c >= TerminalColumns) {
                const bool blank = cell.chars[0] == 0 || cell.chars[0] == ' ';
                if ((!blank || !ColourMatches(term, cell.bg, pc, mode, 0)) && failures++ < 5)
                    report << "border cell " << tr << "," << tc << ": U+" << std::hex
                           << cell.chars[0] << std::dec << " bg " << Describe(cell.bg) << "\n";
                continue;
            }
            uint8_t glyph = pc.text[(r * TerminalColumns + c) * 2];
            const uint8_t attribute = pc.text[(r * TerminalColumns + c) * 2 + 1];
            int foreground = attribute & 15, background = attribute >> 4;
            if (pc.blinkEnabled) {
                background &= 7;
                if ((attribute & 0x80) && !pc.blinkOn) glyph = ' ';
            }
            const uint32_t want = Cp437ToCodePoint(glyph);
            bool ok = cell.width == 1 && cell.chars[1] == 0;
            const bool attrs = cell.attrs.bold || cell.attrs.underline || cell.attrs.italic ||
                               cell.attrs.blink || cell.attrs.reverse || cell.attrs.strike;
            ok = ok && !attrs && ShowsGlyph(term, cell, pc, mode, glyph, foreground, background);
            if (!ok && failures++ < 5) {
                report << "cell row " << r + 1 << " column " << c + 1 << ": want U+" << std::hex
                       << want << std::dec << " fg " << foreground << " bg " << background
                       << ", terminal has U+" << std::hex << cell.chars[0] << std::dec << " fg "
                       << Describe(cell.fg) << " bg " << Describe(cell.bg)
                       << (attrs ? " with attributes" : "") << "\n";
            }
        }
    }
    const bool wantCursor = pc.cursorVisible && pc.cursorStart <= pc.cursorEnd &&
                            pc.cursorRow < TerminalRows && pc.cursorColumn < TerminalColumns;
    if (term.cursorVisible != wantCursor) {
        ++failures;
        report << "cursor " << (term.cursorVisible ? "shown" : "hidden") << "\n";
    } else if (wantCursor) {
        const VTermPos pos = term.CursorPosition();
        if (pos.row != pc.cursorRow + top || pos.col != pc.cursorColumn + left) {
            ++failures;
            report << "cursor at " << pos.row << "," << pos.col << " not " << int(pc.cursorRow)
                   << "," << int(pc.cursorColumn) << "\n";
        }
    }
    if (!term.unparsedOsc.empty()) {
        ++failures;
        report << "unparsed palette entries: " << term.unparsedOsc << "\n";
    }
    if (failures == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << failures << " differences\n" << report.str();
}

// A terminal, the renderer's view of it, and the frames drawn so far.
class RendererTest : public ::testing::TestWithParam<Config> {
  protected:
    RendererTest() : view(std::make_unique<TerminalView>()) { ResetTerminalView(*view); }
    const TerminalFeatures& Features() const { return GetParam().features; }
    TerminalColourMode Mode() const { return GetParam().features.colourMode; }
    std::string Show(const DisplayState& pc) {
        const std::string out = Render(pc, Features(), *view);
        term.Feed(out);
        return out;
    }
    VtermScreen term;
    std::unique_ptr<TerminalView> view;
};

std::string ConfigName(const ::testing::TestParamInfo<Config>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Modes, RendererTest, ::testing::ValuesIn(configs), ConfigName);

TEST_P(RendererTest, FirstFrameShowsEverythingAndAnUnchangedFrameWritesNothing) {
    const DisplayState pc = ArtScreen(1);
    const std::string first = Show(pc);
    EXPECT_TRUE(ShowsPc(term, pc, Mode()));
    EXPECT_EQ(Render(pc, Features(), *view), "");
    // A view marked unknown repaints in full, over whatever the terminal had.
    term.Feed("\x1b[2J\x1b[5;5H garbage \x1b[1;4;7;31;42m more\x1b[3;9r");
    ResetTerminalView(*view);
    const std::string again = Show(pc);
    EXPECT_TRUE(ShowsPc(term, pc, Mode()));
    EXPECT_GT(again.size(), first.size() / 2);
}

// Frames that draw cells are wrapped in synchronized output when the terminal has it; a frame
// of palette entries or of the cursor alone shows at once without it.
TEST_P(RendererTest, SyncWrapperAroundCellFramesOnly) {
    DisplayState pc = ArtScreen(2);
    const std::string first = Show(pc);
    const bool sync = Features().synchronizedOutput;
    EXPECT_EQ(first.rfind("\x1b[?2026h", 0) == 0, sync);
    EXPECT_EQ(Count(first, "\x1b[?2026"), sync ? 2 : 0);
    SetCell(pc, 3, 3, 'Q', 0x1F);
    EXPECT_EQ(Count(Show(pc), "\x1b[?2026"), sync ? 2 : 0);
    pc.colours[1][2] = 10;
    EXPECT_EQ(Count(Show(pc), "\x1b[?2026"), sync && Mode() != TerminalColourMode::Palette ? 2 : 0);
    pc.cursorVisible = true;
    pc.cursorStart = 6;
    pc.cursorEnd = 7;
    EXPECT_EQ(Count(Show(pc), "\x1b[?2026"), 0);
    EXPECT_TRUE(ShowsPc(term, pc, Mode()));
}

struct CellChange {
    const char* what;
    uint8_t glyph, attribute;       // before
    uint8_t newGlyph, newAttribute; // after
    bool shows;                     // the change is visible
};

const CellChange cellChanges[] = {
    {"character", 'A', 0x1E, 'B', 0x1E, true},
    {"foreground", 'A', 0x1E, 'A', 0x1C, true},
    {"background", 'A', 0x1E, 'A', 0x2E, true},
    {"space foreground", ' ', 0x1E, ' ', 0x1C, false},
    {"NUL and space", 0x00, 0x1E, ' ', 0x17, false},
    {"no-break space foreground", 0xFF, 0x1E, 0xFF, 0x13, false},
    {"full block background", 0xDB, 0x1E, 0xDB, 0x4E, false},
    {"full block foreground", 0xDB, 0x1E, 0xDB, 0x1D, true},
    {"full block to a space on its colour", 0xDB, 0x16, ' ', 0x60, false},
    {"upper half to mirrored lower half", 0xDF, 0x21, 0xDC, 0x12, false},
    {"left half to mirrored right half", 0xDD, 0x35, 0xDE, 0x53, false},
    {"upper half to lower half", 0xDF, 0x21, 0xDC, 0x21, true},
    {"blink bit on a shown phase", 'A', 0x1E, 'A', 0x9E, false},
    {"symbol", 0x01, 0x0F, 0x02, 0x0F, true},
};

TEST_P(RendererTest, SingleCellChangesDrawOnlyWhatShows) {
    for (const CellChange& change : cellChanges) {
        SCOPED_TRACE(change.what);
        DisplayState pc = ArtScreen(3);
        SetCell(pc, 12, 40, change.glyph, change.attribute);
        ResetTerminalView(*view);
        Show(pc);
        SetCell(pc, 12, 40, change.newGlyph, change.newAttribute);
        const std::string out = Show(pc);
        EXPECT_TRUE(ShowsPc(term, pc, Mode()));
        if (!change.shows) {
            EXPECT_EQ(out, "");
        } else {
            EXPECT_FALSE(out.empty());
            // A move, one SGR at most, the glyph: a few dozen bytes even in true colour.
            EXPECT_LE(Unwrapped(out).size(), 48u) << Unwrapped(out);
        }
    }
}

struct ScrollCase {
    const char* what;
    int top, bottom;   // rows from 1
    int amount;        // up when positive
    const char* first; // the margins set and the first scroll
    const char* kept;  // the next scrolls, with the margins still set
};

const ScrollCase scrollCases[] = {
    {"intro window up", 4, 21, 1, "\x1b[4;21r\x1b[21H\n", "\n"},
    {"intro window down", 4, 21, -1, "\x1b[4;21r\n\n\n\x1bM", "\x1bM"},
    {"article window up", 9, 25, 1, "\x1b[9;25r\x1b[25H\n", "\n"},
    {"article window down", 9, 25, -1, "\x1b[9;25r\x1b[9H\x1bM", "\x1bM"},
    {"whole screen up", 1, 25, 1, "\x1b[;25r\x1b[25H\n", "\n"},
    {"intro window up three", 4, 21, 3, "\x1b[4;21r\x1b[3S", "\x1b[3S"},
};

TEST_P(RendererTest, ScrolledWindowMovesTheRegionAndDrawsOnlyIncomingRows) {
    for (const ScrollCase& scroll : scrollCases) {
        SCOPED_TRACE(scroll.what);
        std::mt19937 random(1004);
        DisplayState pc = ArtScreen(4);
        ResetTerminalView(*view);
        Show(pc);
        for (int frame = 0; frame < 3; ++frame) {
            // What drawing the incoming rows alone costs, from the same view with those rows
            // unknown (drawn in full, as the scrolled frame draws them).
            DisplayState rowsOnly = pc;
            DisplayState next = pc;
            ScrollText(next, scroll.top - 1, scroll.bottom - 1, scroll.amount, random);
            const int count = scroll.amount > 0 ? scroll.amount : -scroll.amount;
            const int firstIncoming = scroll.amount > 0 ? scroll.bottom - count : scroll.top - 1;
            std::memcpy(rowsOnly.text + firstIncoming * 160, next.text + firstIncoming * 160,
                        static_cast<size_t>(count * 160));
            auto copy = std::make_unique<TerminalView>(*view);
            for (int i = firstIncoming * TerminalColumns;
                 i < (firstIncoming + count) * TerminalColumns; ++i)
                copy->cells[i] = TerminalUnknownCell;
            const std::string rowsOnlyOut = Render(rowsOnly, Features(), *copy);

            pc = next;
            const std::string out = Show(pc);
            EXPECT_TRUE(ShowsPc(term, pc, Mode()));
            const std::string bytes = Unwrapped(out);
            if (Features().scrollRegion) {
                const char* sequence = frame == 0 ? scroll.first : scroll.kept;
                EXPECT_NE(bytes.find(sequence), std::string::npos) << bytes.substr(0, 40);
                EXPECT_EQ(CountCsi(bytes, 'r'), frame == 0 ? 1 : 0) << "margins set once";
                // The scroll, the moves to the incoming rows, their cells; with the margins
                // kept, one row scrolled costs that row's cells and at most 4 bytes more.
                const size_t extra = frame == 0 ? std::strlen(sequence) + 8 : 4;
                EXPECT_LE(bytes.size(), Unwrapped(rowsOnlyOut).size() + extra);
            } else {
                EXPECT_EQ(CountCsi(bytes, 'r') + CountCsi(bytes, 'S') + CountCsi(bytes, 'T'), 0);
            }
            EXPECT_EQ(Render(pc, Features(), *view), "");
        }
    }
}

// With the intro's margins kept (rows 4-21), a move from above the region to below it never
// goes by CUD, which a terminal stops at the bottom margin (libvterm does not, so the bytes
// are looked at), nor by line feeds through that margin.
TEST_P(RendererTest, NoMoveCrossesAKeptMargin) {
    if (!Features().scrollRegion) GTEST_SKIP() << "no scroll region in this mode";
    std::mt19937 random(77);
    DisplayState pc = ArtScreen(6);
    Show(pc);
    ScrollText(pc, 3, 20, 1, random);
    ASSERT_EQ(CountCsi(Unwrapped(Show(pc)), 'r'), 1) << "the margins are set";
    // One cell above the region and one below it, a column to the left: CUD and two
    // backspaces would be the cheapest move were the margin not there.
    pc.text[1 * 160 + 10 * 2] = 'x';
    pc.text[22 * 160 + 9 * 2] = 'y';
    const std::string bytes = Unwrapped(Show(pc));
    EXPECT_TRUE(ShowsPc(term, pc, Mode()));
    EXPECT_EQ(CountCsi(bytes, 'r'), 0) << "the margins are kept";
    EXPECT_EQ(CountCsi(bytes, 'B'), 0) << bytes;
    EXPECT_EQ(bytes.find('\n'), std::string::npos) << bytes;
}

TEST_P(RendererTest, FadeOutAndInFollowsEveryStep) {
    DisplayState pc = ArtScreen(5);
    Show(pc);
    const std::string fullRepaint = Render(pc, Features(), *std::make_unique<TerminalView>());
    size_t largest = 0;
    for (int step = 0; step < 128; ++step) {
        const int level = step < 64 ? 63 - step : step - 63; // 63..0, then 1..64 (capped)
        for (int i = 0; i < 16; ++i) {
            for (int k = 0; k < 3; ++k)
                pc.colours[i][k] =
                    static_cast<uint8_t>(VgaColours[i][k] * std::min(level, 63) / 63);
        }
        const int sequencesBefore = term.paletteSequences;
        const int entriesBefore = term.paletteEntries;
        const std::string out = Show(pc);
        ASSERT_TRUE(ShowsPc(term, pc, Mode())) << "step " << step;
        largest = std::max(largest, out.size());
        if (Mode() == TerminalColourMode::Palette) {
            const std::string bytes = Unwrapped(out);
            // Only the palette: no cell, no cursor, at most 16 sequences.
            EXPECT_EQ(bytes.find("\x1b["), std::string::npos) << "step " << step;
            EXPECT_LE(term.paletteSequences - sequencesBefore, 16);
            EXPECT_LE(term.paletteEntries - entriesBefore, 16);
        }
    }
    if (Mode() == TerminalColourMode::Palette) {
        // 16 entries of "i;rgb:rr/gg/bb" and the sequence around them.
        EXPECT_LE(largest, 16u * 16 + 6 + 16);
    } else {
        EXPECT_LE(largest, fullRepaint.size() + 64);
    }
}

TEST_P(RendererTest, ColourShowingNowhereCostsNothing) {
    DisplayState pc = BlankScreen(0x1E); // spaces: yellow foreground does not show
    SetCell(pc, 0, 0, 0xDB, 0x5A);       // a full block: its magenta background does not show
    Show(pc);
    pc.colours[14][0] = 10; // yellow
    pc.colours[5][1] = 50;  // magenta
    const std::string out = Show(pc);
    EXPECT_TRUE(ShowsPc(term, pc, Mode()));
    if (Mode() == TerminalColourMode::Palette) {
        EXPECT_EQ(term.paletteEntries, 16 + 2);
    } else {
        EXPECT_EQ(out, "");
    }
}

struct BlinkCase {
    bool blinkEnabled;
    bool blinkOn;
};

TEST_P(RendererTest, BlinkingTextHidesInTheOffPhaseWithoutSgrBlink) {
    const BlinkCase cases[] = {{true, true}, {true, false}, {false, true}, {false, false}};
    for (const BlinkCase& blink : cases) {
        SCOPED_TRACE(testing::Message()
                     << "enabled " << blink.blinkEnabled << " on " << blink.blinkOn);
        DisplayState pc = BlankScreen();
        for (int c = 0; c < 20; ++c) SetCell(pc, 3, c, static_cast<uint8_t>('A' + c), 0xC9);
        pc.blinkEnabled = blink.blinkEnabled;
        pc.blinkOn = blink.blinkOn;
        ResetTerminalView(*view);
        const std::string out = Show(pc);
        EXPECT_TRUE(ShowsPc(term, pc, Mode()));
        for (const std::vector<int>& sgr : SgrSequences(out)) {
            for (size_t i = 0; i < sgr.size(); ++i) {
                if (sgr[i] == 38 || sgr[i] == 48) {
                    i += sgr[i + 1] == 5 ? 2 : 4;
                    continue;
                }
                EXPECT_NE(sgr[i], 5);
            }
        }
        // The other phase: only the blinking cells change, and only when blink is enabled.
        pc.blinkOn = !pc.blinkOn;
        const std::string toggled = Show(pc);
        EXPECT_TRUE(ShowsPc(term, pc, Mode()));
        if (!blink.blinkEnabled) {
            EXPECT_EQ(toggled, "");
        } else {
            EXPECT_LE(Unwrapped(toggled).size(), 20u * 3 + 40);
        }
    }
}

TEST_P(RendererTest, HalfBlocksAreMirroredToSaveColourChanges) {
    DisplayState pc = BlankScreen(0x00);
    Show(pc);
    // Alternating upper and lower halves in swapped colours: one look, one SGR.
    for (int c = 0; c < TerminalColumns; ++c)
        SetCell(pc, 5, c, c % 2 ? 0xDC : 0xDF, c % 2 ? 0x4C : 0xC4);
    pc.blinkEnabled = false;
    const std::string out = Show(pc);
    EXPECT_TRUE(ShowsPc(term, pc, Mode()));
    EXPECT_EQ(SgrSequences(out).size(), 1u) << Unwrapped(out);
}

TEST_P(RendererTest, FullBlocksAndSpacesOfOneColourAreOneRun) {
    DisplayState pc = BlankScreen(0x00);
    Show(pc);
    // Full blocks in red between spaces on red: a red line, erased in red.
    for (int c = 0; c < TerminalColumns; ++c)
        SetCell(pc, 5, c, c % 3 ? ' ' : 0xDB, c % 3 ? 0x47 : 0x14);
    const std::string out = Show(pc);
    EXPECT_TRUE(ShowsPc(term, pc, Mode()));
    EXPECT_EQ(SgrSequences(out).size(), 1u) << Unwrapped(out);
    // Erased, or a space repeated; else written as spaces.
    const bool shortcut = Features().backgroundErase || Features().repeat;
    EXPECT_LE(Unwrapped(out).size(), shortcut ? 40u : 100u) << Unwrapped(out);
}

// A resize loses the picture but not the palette entries set; a view reset loses both.
TEST_P(RendererTest, RepaintAfterAResizeKeepsThePalette) {
    const DisplayState pc = ArtScreen(7);
    Show(pc);
    const bool palette = Mode() == TerminalColourMode::Palette;
    EXPECT_EQ(term.paletteSequences > 0, palette);
    const int sequences = term.paletteSequences;
    ForgetTerminalCells(*view);
    const std::string resized = Show(pc);
    EXPECT_TRUE(ShowsPc(term, pc, Mode()));
    EXPECT_GT(resized.size(), 1000u);
    EXPECT_EQ(term.paletteSequences, sequences);
    ResetTerminalView(*view);
    Show(pc);
    EXPECT_TRUE(ShowsPc(term, pc, Mode()));
    EXPECT_EQ(term.paletteSequences > sequences, palette);
}

TEST_P(RendererTest, RunsOfOneCellUseRepeatWhereAllowed) {
    DisplayState pc = BlankScreen(0x00);
    Show(pc);
    for (int c = 0; c < TerminalColumns; ++c) SetCell(pc, 7, c, 0xCD, 0x1B);
    for (int c = 10; c < 30; ++c) SetCell(pc, 8, c, 'x', 0x2A);
    const std::string out = Unwrapped(Show(pc));
    EXPECT_TRUE(ShowsPc(term, pc, Mode()));
    if (Features().repeat) {
        EXPECT_NE(out.find("\x1b[79b"), std::string::npos) << out;
        EXPECT_NE(out.find("\x1b[19b"), std::string::npos) << out;
        EXPECT_LT(out.size(), 120u);
    } else {
        EXPECT_EQ(CountCsi(out, 'b'), 0);
    }
}

struct CursorCase {
    const char* what;
    uint16_t shape; // start line (high), end line (low); bit 13 hides
    uint8_t column, row;
    bool shown;
    int vtermShape;
};

const CursorCase cursorCases[] = {
    {"underline", 0x0607, 5, 10, true, VTERM_PROP_CURSORSHAPE_UNDERLINE},
    {"16-line underline", 0x0D0E, 0, 0, true, VTERM_PROP_CURSORSHAPE_UNDERLINE},
    {"block", 0x0007, 79, 24, true, VTERM_PROP_CURSORSHAPE_BLOCK},
    {"half block", 0x0407, 40, 12, true, VTERM_PROP_CURSORSHAPE_BLOCK},
    {"switched off", 0x2000, 5, 10, false, 0},
    {"start after end", 0x0706, 5, 10, false, 0},
    {"below the screen", 0x0607, 0, 25, false, 0},
};

TEST_P(RendererTest, CursorFollowsShapeAndPosition) {
    DisplayState pc = ArtScreen(6);
    Show(pc);
    for (const CursorCase& cursor : cursorCases) {
        SCOPED_TRACE(cursor.what);
        pc.cursorVisible = (cursor.shape & 0x2000) == 0;
        pc.cursorStart = static_cast<uint8_t>((cursor.shape >> 8) & 0x1F);
        pc.cursorEnd = static_cast<uint8_t>(cursor.shape & 0x1F);
        pc.cursorColumn = cursor.column;
        pc.cursorRow = cursor.row;
        const std::string out = Show(pc);
        EXPECT_TRUE(ShowsPc(term, pc, Mode()));
        EXPECT_EQ(term.cursorVisible, cursor.shown);
        if (cursor.shown) {
            EXPECT_EQ(term.cursorShape, cursor.vtermShape);
        }
        EXPECT_EQ(Render(pc, Features(), *view), "");
        // The screen changing under a shown cursor leaves it where it was.
        SetCell(pc, 0, 0, static_cast<uint8_t>(pc.text[0] + 1), 0x1F);
        Show(pc);
        EXPECT_TRUE(ShowsPc(term, pc, Mode()));
    }
}

// Random frame sequences: whatever changes, the terminal shows the PC, and a repeated frame
// writes nothing, and every row is drawn in the bytes its plan counted; in palette mode every
// SGR names an explicit index.
TEST_P(RendererTest, RandomFrameSequencesStayExact) {
    const int rowsBefore = checkedRows;
    std::mt19937 random(20261222u + static_cast<uint32_t>(Mode()) * 7u +
                        static_cast<uint32_t>(Features().repeat));
    // A terminal larger than the PC screen: the screen in its middle, the rest the border.
    VtermScreen large(28, 91);
    auto largeView = std::make_unique<TerminalView>();
    ResetTerminalView(*largeView);
    SetTerminalViewSize(*largeView, 91, 28);
    DisplayState pc = ArtScreen(8);
    for (int frame = 0; frame < 400; ++frame) {
        switch (random() % 10) {
        case 0: { // a few cells
            const int n = 1 + static_cast<int>(random() % 12);
            for (int i = 0; i < n; ++i)
                SetCell(pc, static_cast<int>(random() % 25), static_cast<int>(random() % 80),
                        RandomGlyph(random), static_cast<uint8_t>(random() % 256));
            break;
        }
        case 1: { // a window scrolled by a row or a few
            const int top = static_cast<int>(random() % 24);
            const int bottom = top + 1 + static_cast<int>(random() % (24 - top));
            const int span = bottom - top;
            int amount = 1 + static_cast<int>(random() % (random() % 4 == 0 ? span : 1));
            if (random() % 2) amount = -amount;
            ScrollText(pc, top, bottom, amount, random);
            break;
        }
        case 2: // the palette
            for (int i = 0; i < 16; ++i) {
                if (random() % 3 == 0)
                    for (int k = 0; k < 3; ++k)
                        pc.colours[i][k] = static_cast<uint8_t>(random() % 64);
            }
            break;
        case 3: // blink
            pc.blinkOn = random() % 2;
            if (random() % 4 == 0) pc.blinkEnabled = !pc.blinkEnabled;
            break;
        case 4: // cursor
            pc.cursorVisible = random() % 2;
            pc.cursorStart = static_cast<uint8_t>(random() % 8);
            pc.cursorEnd = static_cast<uint8_t>(random() % 16);
            pc.cursorRow = static_cast<uint8_t>(random() % 26);
            pc.cursorColumn = static_cast<uint8_t>(random() % 80);
            break;
        case 5: { // runs of one cell
            const int row = static_cast<int>(random() % 25);
            const int from = static_cast<int>(random() % 80);
            const int to = from + static_cast<int>(random() % (80 - from));
            const uint8_t glyph = RandomGlyph(random), attribute = static_cast<uint8_t>(random());
            for (int c = from; c <= to; ++c) SetCell(pc, row, c, glyph, attribute);
            break;
        }
        case 6: // a new screen
            pc = ArtScreen(static_cast<uint32_t>(random()));
            break;
        case 8: { // the end of a row blanked, as text that ends early
            const int row = static_cast<int>(random() % 25);
            const uint8_t attribute = static_cast<uint8_t>(random() % 2 ? 0x07 : random());
            for (int c = static_cast<int>(random() % 80); c < 80; ++c)
                SetCell(pc, row, c, ' ', attribute);
            break;
        }
        case 7: // the view is lost (a notice, a resize)
            if (random() % 4 == 0) {
                ResetTerminalView(*view);
                ResetTerminalView(*largeView);
            }
            break;
        default: // nothing
            break;
        }
        const std::string out = Show(pc);
        if (Mode() == TerminalColourMode::Palette) {
            // Explicit indices 0-15 only: never the terminal's default colours.
            for (const std::vector<int>& sgr : SgrSequences(out)) {
                for (int p : sgr) {
                    const bool colour = (p >= 30 && p <= 37) || (p >= 40 && p <= 47) ||
                                        (p >= 90 && p <= 97) || (p >= 100 && p <= 107);
                    ASSERT_TRUE(colour || p == 0) << "SGR " << p << " in frame " << frame;
                }
            }
        }
        const std::string largeOut = Render(pc, Features(), *largeView);
        large.Feed(largeOut);
        if (!Features().backgroundErase) {
            // Blanks, the border and the rows a scroll brings in are written, never erased:
            // the terminal would erase to its default colour. (libvterm erases in the current
            // background; the scrolls leave it as the cells last drawn had it, so a border
            // beside the incoming rows that is not written again shows in their colour.)
            for (const std::string* bytes : {&out, &largeOut}) {
                ASSERT_EQ(CountCsi(*bytes, 'J') + CountCsi(*bytes, 'K') + CountCsi(*bytes, 'X'), 0)
                    << "frame " << frame;
            }
        }
        ASSERT_TRUE(ShowsPc(term, pc, Mode())) << "frame " << frame;
        ASSERT_TRUE(ShowsPc(large, pc, Mode())) << "frame " << frame << " (large)";
        ASSERT_EQ(Render(pc, Features(), *view), "") << "frame " << frame;
    }
    // The frames drew rows in plans that left nothing for later, and each was checked.
    EXPECT_GT(checkedRows - rowsBefore, 2000);
}

// A terminal reads a frame in whatever pieces the pty hands over: split inside a character,
// a REP, an OSC or its string terminator, it shows the same. (The test terminal has to put
// the pieces together itself: libvterm turns a character split after other text into
// replacement characters, which shifted the rest of a row beyond column 80.)
TEST_P(RendererTest, FramesShowTheSameHoweverTheyArriveInPieces) {
    DisplayState pc = ArtScreen(30);
    SetTerminalViewSize(*view, 100, 30); // the screen in the middle of a larger terminal
    std::string frames = Render(pc, Features(), *view);
    for (int i = 0; i < 16; ++i) pc.colours[i][0] = static_cast<uint8_t>(pc.colours[i][0] / 2);
    for (int c = 0; c < TerminalColumns; ++c) SetCell(pc, 24, c, c < 40 ? 0xDB : 0xB1, 0x1E);
    frames += Render(pc, Features(), *view);
    for (int size = 2; size <= 13; ++size) {
        VtermScreen pieces(30, 100);
        for (size_t at = 0; at < frames.size(); at += static_cast<size_t>(size))
            pieces.Feed(frames.substr(at, static_cast<size_t>(size)));
        ASSERT_TRUE(ShowsPc(pieces, pc, Mode())) << "pieces of " << size << " bytes";
    }
}

// A change of colour mode (the host learned more about the terminal) repaints in full.
TEST(RendererModes, ChangingModeRepaints) {
    VtermScreen term;
    auto view = std::make_unique<TerminalView>();
    ResetTerminalView(*view);
    const DisplayState pc = ArtScreen(9);
    for (const Config& config : configs) {
        SCOPED_TRACE(config.name);
        term.Feed(Render(pc, config.features, *view));
        EXPECT_TRUE(ShowsPc(term, pc, config.features.colourMode));
    }
}

TEST(RendererModes, Nearest256Colours) {
    struct Case {
        uint8_t red, green, blue;
        uint32_t index;
    };
    const Case cases[] = {
        {0, 0, 0, 16},     // black: the cube's corner
        {63, 63, 63, 231}, // white
        {42, 42, 42, 248}, // light grey: the grey ramp's 168 beats the cube's 175
        {63, 21, 21, 203}, // bright red: 255,95,95
        {42, 21, 0, 130},  // brown: 175,95,0
        {0, 0, 42, 19},    // blue: 0,0,175
        {21, 21, 21, 240}, // dark grey: 85 -> ramp 88
    };
    DisplayState pc = BlankScreen();
    for (const Case& c : cases) {
        pc.colours[3][0] = c.red;
        pc.colours[3][1] = c.green;
        pc.colours[3][2] = c.blue;
        EXPECT_EQ(TerminalColourCode(pc, TerminalColourMode::Indexed256, 3), c.index)
            << int(c.red) << "," << int(c.green) << "," << int(c.blue);
    }
}

TEST(Cp437, GlyphsOfThePc) {
    struct Case {
        uint8_t ch;
        uint32_t codePoint;
        const char* utf8;
    };
    const Case cases[] = {
        {0x00, 0x0020, " "},      {0x01, 0x263A, "\u263A"}, {0x03, 0x2665, "\u2665"},
        {0x0A, 0x25D9, "\u25D9"}, {0x1F, 0x25BC, "\u25BC"}, {0x20, 0x0020, " "},
        {'A', 'A', "A"},          {'~', '~', "~"},          {0x7F, 0x2302, "\u2302"},
        {0x80, 0x00C7, "\u00C7"}, {0x9E, 0x20A7, "\u20A7"}, {0xB0, 0x2591, "\u2591"},
        {0xC9, 0x2554, "\u2554"}, {0xDB, 0x2588, "\u2588"}, {0xDC, 0x2584, "\u2584"},
        {0xDF, 0x2580, "\u2580"}, {0xE1, 0x00DF, "\u00DF"}, {0xE6, 0x00B5, "\u00B5"},
        {0xFE, 0x25A0, "\u25A0"}, {0xFF, 0x00A0, "\u00A0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Cp437ToCodePoint(c.ch), c.codePoint) << int(c.ch);
        EXPECT_STREQ(Cp437ToUtf8(c.ch), c.utf8) << int(c.ch);
    }
}

// Every character has its own glyph (00h and 20h are both a space), and the UTF-8 text is
// the code point's encoding.
TEST(Cp437, AllDistinctAndWellEncoded) {
    std::set<uint32_t> seen;
    for (int ch = 0; ch < 256; ++ch) {
        const uint32_t cp = Cp437ToCodePoint(static_cast<uint8_t>(ch));
        if (ch != 0) {
            EXPECT_TRUE(seen.insert(cp).second) << ch;
        }
        const auto* text =
            reinterpret_cast<const unsigned char*>(Cp437ToUtf8(static_cast<uint8_t>(ch)));
        uint32_t decoded = 0;
        const size_t length = std::strlen(reinterpret_cast<const char*>(text));
        if (length == 1) decoded = text[0];
        if (length == 2) decoded = ((text[0] & 0x1Fu) << 6) | (text[1] & 0x3Fu);
        if (length == 3)
            decoded = ((text[0] & 0x0Fu) << 12) | ((text[1] & 0x3Fu) << 6) | (text[2] & 0x3Fu);
        EXPECT_EQ(decoded, cp) << ch;
        EXPECT_EQ(length, cp < 0x80 ? 1u : cp < 0x800 ? 2u : 3u) << ch;
    }
}

} // namespace
