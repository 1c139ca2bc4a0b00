// The ANSI art, BinaryText and plain text readers, one small fixture per sequence and per wrap
// case.
#include "tools/ansi/AnsiArt.h"

#include "hosts/common/Cp437.h"
#include "hosts/common/PcColours.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The tests here feed hand-built bytes to the readers of ANSI art, SAUCE records, XBin, BinaryText
// and plain text, then compare the row count, chosen cells, warnings and errors. Small builders
// assemble the SAUCE and XBin files byte by byte, so the readers are checked without help from the
// writers. Tables of named cases drive the parameterised suites, and single tests cover what a
// table cannot say. Clears are also checked against a simple canvas on pseudo-random art, and the
// writers by reading their output back. Cells are pairs of character and attribute bytes, 160
// bytes a row.
std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// A cell to look at, columns and rows from 1.
struct Cell {
    // The column comes first, while the cursor sequences name the row first: what "ESC[3;5H"
    // places is looked up as {5, 3, ...}.
    int column, row;
    // `attr` is a PC text attribute: foreground in the low four bits, background in bits 4 to 6,
    // and bit 7 for blink or, with iCE colours, a bright background. 0x16 is foreground 6 on
    // background 1.
    uint8_t ch, attr;
};

// A SAUCE record: data type, file type, TInfo1, TInfo2, flags, comment lines.
std::string Sauce(uint8_t dataType, uint8_t fileType, uint16_t tInfo1, uint16_t tInfo2,
                  uint8_t flags = 0, const std::vector<std::string>& comments = {}) {
    // The end-of-file mark comes before the comments and the record, so the content a reader
    // reports stops in front of it: 7 bytes for "content" followed by this string.
    std::string out = "\x1A";
    if (!comments.empty()) {
        // The comment block is its 5-byte mark and 64 bytes a line. Adding 64 spaces and cutting
        // at 64 pads a short line and trims a long one, so the size is 5 + 64 x lines whatever the
        // texts are.
        out += "COMNT";
        for (const std::string& c : comments) out += (c + std::string(64, ' ')).substr(0, 64);
    }
    // The fields add up to 128 bytes: 7 of mark and version, 35 + 20 + 20 of names, 8 of date,
    // then 38 of numbers, flags and font name. Every field must keep its width, because tests
    // reach into the record by distance from its end.
    std::string record = "SAUCE00";
    record += (std::string("Title") + std::string(35, ' ')).substr(0, 35);
    record += (std::string("Author") + std::string(20, ' ')).substr(0, 20);
    record += (std::string("Group") + std::string(20, ' ')).substr(0, 20);
    record += "20261222";
    // Four zero bytes stand in the file size field; they keep the data type at its offset of 94.
    record += std::string(4, '\0');
    record += static_cast<char>(dataType);
    record += static_cast<char>(fileType);
    // Both numbers go low byte first: 20000 is 4E20h and is written as 20h, 4Eh.
    record += static_cast<char>(tInfo1 & 0xFF);
    record += static_cast<char>(tInfo1 >> 8);
    record += static_cast<char>(tInfo2 & 0xFF);
    record += static_cast<char>(tInfo2 >> 8);
    record += std::string(4, '\0');
    // The count is one byte, so it is true for up to 255 comments. It lies 24 bytes before the end
    // of the record, where a later test overwrites it.
    record += static_cast<char>(comments.size());
    record += static_cast<char>(flags);
    // The last 22 bytes are the font name, empty here. The case SauceNamingThePcFontMeansCp437
    // cuts exactly these off and appends "IBM VGA" with 15 zero bytes.
    record += std::string(22, '\0');
    return out + record;
}

// A width of 0 makes the reader use 80 columns. A line count of 0 adds nothing, since the reader
// takes the count as a minimum: 25 lines after a single "a" give 25 rows, while 1 line after three
// drawn rows leaves three.
std::string AnsiSauce(uint16_t width, uint16_t lines, uint8_t flags = 0) {
    return Sauce(SauceDataCharacter, SauceFileAnsi, width, lines, flags);
}

// Checks only the cells listed, so an empty list passes and callers compare the row count and the
// size themselves. A failed ASSERT leaves this helper but not the test that called it, which goes
// on with its next statement.
void ExpectCells(const AnsiArt& art, const std::vector<Cell>& cells) {
    for (const Cell& c : cells) {
        // Turns the 1-based position into a byte offset: column 2 of row 3 is 2 x 160 + 1 x 2 =
        // 322, with the attribute at 323. Hence the bound below is on `at + 1`.
        const size_t at =
            static_cast<size_t>(c.row - 1) * ArtRowBytes + static_cast<size_t>(c.column - 1) * 2;
        ASSERT_LT(at + 1, art.cells.size()) << "column " << c.column << " row " << c.row;
        EXPECT_EQ(art.cells[at], c.ch) << "character at column " << c.column << " row " << c.row;
        EXPECT_EQ(art.cells[at + 1], c.attr)
            << "attribute at column " << c.column << " row " << c.row;
    }
}

// One input and what must be seen after reading it. `rows` is compared exactly, but `cells` is a
// sample: a cell that matters, blank ones included, has to be listed to be checked.
struct AnsiCase {
    // Becomes the last part of the GoogleTest name, so it must be unique in its table and made of
    // letters, digits and underscores.
    const char* name;
    // A plain literal converted to std::string ends at its first zero byte; an input with zeros
    // inside needs the constructor that takes a length.
    std::string input;
    int rows;
    std::vector<Cell> cells;
};
// GoogleTest finds this through the argument's namespace, so it has to stay beside the type.
// Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const AnsiCase& c, std::ostream* out) {
    *out << c.name;
}

// Has to stand above the table that uses it: objects in one source file are initialised in the
// order of their definitions.
const std::string Eighty(80, 'x');

// Literals are split where a hex digit follows an escape, since "\x1Acd" would be read as one
// number. The wrap happens on writing column 80: 80 characters leave the cursor on row 2, so a
// line end moves it to row 3 and row 2 stays empty, while 79 characters and a line end reach only
// row 2. Line ends alone add no rows; a row exists once something is written or cleared in it.
// Attribute 7 is the start value and that of cells nobody touched, while a clear fills with the
// attribute in force.
const AnsiCase AnsiCases[] = {
    // Text, line ends and the wrap.
    {"CharactersFromColumn1", "AB", 1, {{1, 1, 'A', 7}, {2, 1, 'B', 7}, {3, 1, ' ', 7}}},
    {"WrapAsSoonAsColumn80IsWritten", Eighty + "y", 2, {{80, 1, 'x', 7}, {1, 2, 'y', 7}}},
    {"EightyCellsAndALineEndLeaveAnEmptyRow",
     Eighty + "\r\ny",
     3,
     {{1, 2, ' ', 7}, {1, 3, 'y', 7}}},
    {"SeventyNineCellsAndALineEnd",
     std::string(79, 'x') + "\r\ny",
     2,
     {{80, 1, ' ', 7}, {1, 2, 'y', 7}}},
    {"LfStartsTheNextRowAtColumn1", "ab\ncd", 2, {{1, 2, 'c', 7}, {2, 2, 'd', 7}}},
    {"CrAloneMovesNothing", "ab\rc", 1, {{3, 1, 'c', 7}, {1, 1, 'a', 7}}},
    {"LineEndsAloneMakeNoRows", "a\r\n\r\n\r\n", 1, {{1, 1, 'a', 7}}},
    {"TabToTheNextMultipleOf8", "a\tb", 1, {{9, 1, 'b', 7}, {2, 1, ' ', 7}}},
    {"TabFromAStop", "\x1B[1;9H\tb", 1, {{17, 1, 'b', 7}}},
    {"TabStopsAtTheLastColumn", "\x1B[1;75H\tzq", 2, {{80, 1, 'z', 7}, {1, 2, 'q', 7}}},
    {"ControlBytesAreGlyphs",
     "\x01\x08\x7F",
     1,
     {{1, 1, 0x01, 7}, {2, 1, 0x08, 7}, {3, 1, 0x7F, 7}}},
    {"EofMarkEndsTheContent",
     "ab\x1A"
     "cd",
     1,
     {{2, 1, 'b', 7}, {3, 1, ' ', 7}}},
    // Cursor movement.
    {"CupWithoutValuesIsHome", "ab\x1B[Hc", 1, {{1, 1, 'c', 7}}},
    {"CupWithZerosIsHome", "ab\x1B[0;0Hc", 1, {{1, 1, 'c', 7}}},
    {"CupRowAndColumn", "\x1B[3;5Hc", 3, {{5, 3, 'c', 7}}},
    {"CupColumnOnly", "\x1B[;5Hc", 1, {{5, 1, 'c', 7}}},
    {"CupWithF", "\x1B[2;3fc", 2, {{3, 2, 'c', 7}}},
    {"CupColumnStaysInside80", "\x1B[1;200Hc", 1, {{80, 1, 'c', 7}}},
    {"CufDefaultIs1", "a\x1B[Cb", 1, {{3, 1, 'b', 7}}},
    {"CufZeroIs1", "a\x1B[0Cb", 1, {{3, 1, 'b', 7}}},
    {"CufStopsAtColumn80", "\x1B[200Cb", 1, {{80, 1, 'b', 7}, {79, 1, ' ', 7}}},
    {"CubStopsAtColumn1", "abc\x1B[10Dz", 1, {{1, 1, 'z', 7}, {2, 1, 'b', 7}}},
    {"CubBy2", "abc\x1B[2Dz", 1, {{2, 1, 'z', 7}, {3, 1, 'c', 7}}},
    {"CuuStopsAtRow1", "\n\nab\x1B[5Az", 3, {{3, 1, 'z', 7}, {1, 3, 'a', 7}}},
    {"CudMovesDown", "a\x1B[2Bz", 3, {{2, 3, 'z', 7}}},
    {"SaveAndRestoreCsi", "ab\x1B[s\x1B[3;10Hx\x1B[uc", 3, {{3, 1, 'c', 7}, {10, 3, 'x', 7}}},
    {"SaveAndRestoreEsc78",
     "ab\x1B"
     "7\x1B[3;10Hx\x1B"
     "8c",
     3,
     {{3, 1, 'c', 7}, {10, 3, 'x', 7}}},
    // Colours: ANSI order to the PC's.
    {"RedForeground", "\x1B[31ma", 1, {{1, 1, 'a', 0x04}}},
    {"BlueForeground", "\x1B[34ma", 1, {{1, 1, 'a', 0x01}}},
    {"YellowOnBlue", "\x1B[33;44ma", 1, {{1, 1, 'a', 0x16}}},
    {"CyanOnMagenta", "\x1B[36;45ma", 1, {{1, 1, 'a', 0x53}}},
    {"BoldIsTheBrightForeground",
     "\x1B[1;37ma\x1B[1;30mb",
     1,
     {{1, 1, 'a', 0x0F}, {2, 1, 'b', 0x08}}},
    {"BoldStaysAcrossColourChanges", "\x1B[1m\x1B[32ma", 1, {{1, 1, 'a', 0x0A}}},
    {"BlinkSetsBit7", "\x1B[5;32ma", 1, {{1, 1, 'a', 0x82}}},
    {"ResetByZero", "\x1B[1;5;31;44m\x1B[0ma", 1, {{1, 1, 'a', 0x07}}},
    {"ResetByEmptySgr", "\x1B[1;31m\x1B[ma", 1, {{1, 1, 'a', 0x07}}},
    {"NormalIntensity22", "\x1B[1;31m\x1B[22ma", 1, {{1, 1, 'a', 0x04}}},
    {"BlinkOff25", "\x1B[5m\x1B[25ma", 1, {{1, 1, 'a', 0x07}}},
    {"ReverseSwapsTheColours", "\x1B[7;31;44ma", 1, {{1, 1, 'a', 0x41}}},
    {"ReverseOff27", "\x1B[7;31m\x1B[27ma", 1, {{1, 1, 'a', 0x04}}},
    {"DefaultColours39And49", "\x1B[31;44m\x1B[39;49ma", 1, {{1, 1, 'a', 0x07}}},
    {"RenditionsWithoutAPcFormChangeNothing", "\x1B[4;31;3;9;53ma", 1, {{1, 1, 'a', 0x04}}},
    // The bright colours as aixterm writes them; bright backgrounds need iCE colours.
    {"BrightForeground92", "\x1B[0;92mA", 1, {{1, 1, 'A', 0x0A}}},
    {"BrightForeground90And97", "\x1B[90ma\x1B[97mb", 1, {{1, 1, 'a', 0x08}, {2, 1, 'b', 0x0F}}},
    {"BrightForegroundOutlastsBoldOff", "\x1B[93;22ma", 1, {{1, 1, 'a', 0x0E}}},
    {"OrdinaryColourAfterABrightOne", "\x1B[92m\x1B[32ma", 1, {{1, 1, 'a', 0x02}}},
    {"BrightBackgroundWithoutIceIsItsNormalColour", "\x1B[104ma", 1, {{1, 1, 'a', 0x17}}},
    {"BrightBackgroundWithIce",
     "\x1B[104ma" + AnsiSauce(80, 0, SauceFlagIceColours),
     1,
     {{1, 1, 'a', 0x97}}},
    // 256 and 24-bit colours: the first 16 indexes as they are, the rest to the nearest.
    {"Indexed0To15AreThePcColours",
     "\x1B[38;5;9ma\x1B[38;5;4mb",
     1,
     {{1, 1, 'a', 0x0C}, {2, 1, 'b', 0x01}}},
    {"IndexedCubeToTheNearest",
     "\x1B[38;5;226ma\x1B[38;5;21mb",
     1,
     {{1, 1, 'a', 0x0E}, {2, 1, 'b', 0x01}}},
    {"IndexedGreyToTheNearest",
     "\x1B[38;5;244ma\x1B[38;5;238mb",
     1,
     {{1, 1, 'a', 0x07}, {2, 1, 'b', 0x08}}},
    {"IndexedBackgroundAmongTheEight",
     "\x1B[48;5;21ma\x1B[48;5;12mb",
     1,
     {{1, 1, 'a', 0x17}, {2, 1, 'b', 0x17}}},
    {"TrueColourToTheNearest", "\x1B[38;2;255;255;255;48;2;170;85;0ma", 1, {{1, 1, 'a', 0x6F}}},
    {"TrueColourBackgroundWithIce",
     "\x1B[48;2;255;255;85ma" + AnsiSauce(80, 0, SauceFlagIceColours),
     1,
     {{1, 1, 'a', 0xE7}}},
    {"ColourCutShortLeavesTheColour", "\x1B[31;38;5ma", 1, {{1, 1, 'a', 0x04}}},
    {"UnderlineColourValuesAreNoRenditions", "\x1B[58;5;1;31ma", 1, {{1, 1, 'a', 0x04}}},
    // Control strings run to their end, whatever they hold.
    {"OscLinkSkippedWhole",
     "\x1B]8;;http://x.example/\x07link\x1B]8;;\x07!",
     1,
     {{1, 1, 'l', 7}, {4, 1, 'k', 7}, {5, 1, '!', 7}, {6, 1, ' ', 7}}},
    {"OscEndedByEscBackslash", "\x1B]0;title\x1B\\ab", 1, {{1, 1, 'a', 7}}},
    {"DcsSkippedWhole", "\x1BPq#0;2;0;0;0~~-\nAAAA\x1B\\ab", 1, {{1, 1, 'a', 7}, {2, 1, 'b', 7}}},
    {"ApcPmAndSosSkippedWhole", "\x1B_x\x1B\\\x1B^y\x07\x1BXz\x1B\\ab", 1, {{1, 1, 'a', 7}}},
    {"StringEndedByThe8BitSt",
     "\x1B]0;t\x9C"
     "ab",
     1,
     {{1, 1, 'a', 7}}},
    {"StringCancelledByCan",
     "\x1B]0;t\x18"
     "ab",
     1,
     {{1, 1, 'a', 7}}},
    {"StringBrokenOffByAnotherEscape", "\x1B]0;t\x1B[31mab", 1, {{1, 1, 'a', 4}}},
    {"StringWithoutAnEndTakesTheRest", "ab\x1B]0;never\nended", 1, {{3, 1, ' ', 7}}},
    // UTF-8 art: characters back in code page 437; the glyphs of control bytes stay glyphs.
    {"Utf8ArtMappedToCp437",
     "\x1B[31m\xE2\x96\x88\xE2\x86\x92\xE2\x96\x91x",
     1,
     {{1, 1, 0xDB, 4}, {2, 1, 0x1A, 4}, {3, 1, 0xB0, 4}, {4, 1, 'x', 4}}},
    {"Utf8ArtAfterAByteOrderMark", "\xEF\xBB\xBF\xE2\x94\x80", 1, {{1, 1, 0xC4, 7}}},
    {"Cp437ArtThatIsNoUtf8", "\xDB\xB0\xC4", 1, {{1, 1, 0xDB, 7}, {3, 1, 0xC4, 7}}},
    {"SauceNamingThePcFontMeansCp437",
     "\xC3\xA9" + AnsiSauce(80, 0).substr(0, AnsiSauce(80, 0).size() - 22) + "IBM VGA" +
         std::string(15, '\0'),
     1,
     {{1, 1, 0xC3, 7}, {2, 1, 0xA9, 7}}},
    // Clears, with the attribute in force.
    {"Ed2ClearsAndGoesHome",
     "abc\n\x1B[44m\x1B[2Jz",
     1,
     {{1, 1, 'z', 0x17}, {2, 1, ' ', 0x17}, {80, 1, ' ', 0x17}}},
    {"Ed2OnAnEmptyCanvasAddsNoRows", "\x1B[2J", 0, {}},
    {"Ed0FromTheCursorOn",
     "abcdef\nghi\x1B[1;3H\x1B[J",
     2,
     {{2, 1, 'b', 7}, {3, 1, ' ', 7}, {1, 2, ' ', 7}}},
    {"Ed1UpToTheCursor",
     "abcdef\x1B[1;3H\x1B[1J",
     1,
     {{1, 1, ' ', 7}, {3, 1, ' ', 7}, {4, 1, 'd', 7}}},
    {"El0ToTheEndOfTheRow",
     "abcdef\x1B[1;3H\x1B[K",
     1,
     {{2, 1, 'b', 7}, {3, 1, ' ', 7}, {6, 1, ' ', 7}}},
    {"El1FromTheStartOfTheRow", "abcdef\x1B[1;3H\x1B[1K", 1, {{3, 1, ' ', 7}, {4, 1, 'd', 7}}},
    {"El2TheWholeRow", "abcdef\x1B[1;3H\x1B[2K", 1, {{1, 1, ' ', 7}, {6, 1, ' ', 7}}},
    {"ElUsesTheAttribute", "\x1B[44m\x1B[K", 1, {{1, 1, ' ', 0x17}, {80, 1, ' ', 0x17}}},
    {"ClearedRowCounts", "\x1B[5;1H\x1B[K", 5, {{1, 4, ' ', 7}}},
    {"Ed0ClearsTheRowsBelowWithTheAttribute",
     "a\nb\nc\x1B[1;1H\x1B[44m\x1B[J",
     3,
     {{1, 1, ' ', 0x17}, {1, 2, ' ', 0x17}, {80, 3, ' ', 0x17}}},
    {"Ed1AddsTheRowsAboveCleared",
     "\x1B[3;2H\x1B[44m\x1B[1J",
     3,
     {{1, 1, ' ', 0x17}, {80, 2, ' ', 0x17}, {2, 3, ' ', 0x17}, {3, 3, ' ', 7}}},
    {"WritingAfterAClearKeepsTheClearedCells",
     "abc\ndef\x1B[44m\x1B[2J\x1B[2;2Hx",
     2,
     {{1, 1, ' ', 0x17}, {1, 2, ' ', 0x17}, {2, 2, 'x', 0x17}, {3, 2, ' ', 0x17}}},
    {"LaterClearsOverEarlierOnes",
     "a\nb\nc\x1B[41m\x1B[2J\x1B[2;1H\x1B[42m\x1B[1J",
     3,
     {{80, 1, ' ', 0x27}, {1, 2, ' ', 0x27}, {2, 2, ' ', 0x47}, {1, 3, ' ', 0x47}}},
    {"RowsAddedAfterAClearAreBlank",
     "a\x1B[44m\x1B[2J\x1B[3;1Hx",
     3,
     {{1, 1, ' ', 0x17}, {1, 2, ' ', 7}, {1, 3, 'x', 0x17}, {2, 3, ' ', 7}}},
    {"ClearStaysInsideTheSauceWidth",
     "a\nb\x1B[44m\x1B[2J" + AnsiSauce(40, 0),
     2,
     {{40, 2, ' ', 0x17}, {41, 2, ' ', 7}}},
    // What is skipped.
    {"PrivateModeSkippedWhole", "a\x1B[?7hb", 1, {{2, 1, 'b', 7}}},
    {"TrueColourSequenceSkippedWhole", "a\x1B[1;255;0;0tb", 1, {{2, 1, 'b', 0x07}}},
    {"UnknownFinalSkippedWhole", "a\x1B[6nb", 1, {{2, 1, 'b', 7}}},
    {"CharacterSetSelectionSkippedWhole", "a\x1B(Bb", 1, {{2, 1, 'b', 7}}},
    {"SequenceCutByTheEnd", "ab\x1B[3", 1, {{3, 1, ' ', 7}}},
    {"LoneEscapeAtTheEnd", "ab\x1B", 1, {{3, 1, ' ', 7}}},
    {"SequenceBrokenOffByALineEnd", "a\x1B[3\nb", 2, {{1, 2, 'b', 7}}},
    // Only 30h-7Eh end an escape sequence; a byte above is a character of its own.
    {"EscapeBeforeAHighByteIsNoSequence", "a\x1B\xB0", 1, {{2, 1, 0xB0, 7}}},
    {"EscapeBeforeDelIsNoSequence", "a\x1B\x7F", 1, {{2, 1, 0x7F, 7}}},
    {"EscapeIntermediateBeforeAHighByte", "a\x1B(\xB1", 1, {{2, 1, 0xB1, 7}}},
    // The SAUCE record's width and line count.
    {"SauceWidth40WrapsThere",
     std::string(41, 'w') + AnsiSauce(40, 0),
     2,
     {{40, 1, 'w', 7}, {41, 1, ' ', 7}, {1, 2, 'w', 7}}},
    {"SauceWidth0Means80", Eighty + "y" + AnsiSauce(0, 0), 2, {{80, 1, 'x', 7}, {1, 2, 'y', 7}}},
    {"SauceLinesAddBlankRows", "a" + AnsiSauce(80, 25), 25, {{1, 25, ' ', 7}}},
    {"SauceLinesFewerThanDrawn", "a\nb\nc" + AnsiSauce(80, 1), 3, {{1, 3, 'c', 7}}},
    {"SauceIsNotDrawn", "ab" + AnsiSauce(80, 0), 1, {{3, 1, ' ', 7}}},
    {"IceFlagKeepsBit7",
     "\x1B[5;44ma" + AnsiSauce(80, 0, SauceFlagIceColours),
     1,
     {{1, 1, 'a', 0x97}}},
};

// Holds no state; it gives the parameter type and the suite name that TEST_P and the instantiation
// below must both use.
class AnsiReader : public ::testing::TestWithParam<AnsiCase> {};

TEST_P(AnsiReader, DrawsAsTheArtEditorsDo) {
    const AnsiCase& c = GetParam();
    AnsiArt art;
    std::string error;
    // An ASSERT, because the cells mean nothing after a refusal; the message then shows why the
    // reader refused.
    ASSERT_TRUE(ReadAnsiArt(Bytes(c.input), art, error)) << error;
    EXPECT_EQ(art.rows, c.rows);
    // The array must hold whole rows and nothing more, also for no rows at all: a clear on an
    // empty canvas has to give an empty array.
    EXPECT_EQ(art.cells.size(), static_cast<size_t>(c.rows) * ArtRowBytes);
    ExpectCells(art, c.cells);
}

// The lambda puts the case name in place of an index, giving names such as
// Ansi/AnsiReader.DrawsAsTheArtEditorsDo/TabFromAStop, which a test filter can pick.
INSTANTIATE_TEST_SUITE_P(Ansi, AnsiReader, ::testing::ValuesIn(AnsiCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AnsiColours, EachAnsiColourHasItsPcNumber) {
    // Indexed by ANSI colour. ANSI has red in bit 0 and blue in bit 2, the PC the other way round,
    // so 1 and 4 change places, as do 3 and 6, while 0, 2, 5 and 7 stay.
    const uint8_t pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    for (int colour = 0; colour < 8; ++colour) {
        AnsiArt art;
        std::string error;
        // Sets foreground and background to the same colour in one sequence: for colour 1 it is
        // ESC[31;41m and an "a", which must give 4 | 4 << 4 = 44h.
        const std::string input =
            "\x1B[3" + std::to_string(colour) + ";4" + std::to_string(colour) + "ma";
        ASSERT_TRUE(ReadAnsiArt(Bytes(input), art, error));
        EXPECT_EQ(art.cells[1], pc[colour] | (pc[colour] << 4)) << "ANSI colour " << colour;
    }
}

// Blink is reported through a flag of its own and not as a warning, so the one warning expected
// belongs to the skipped private mode.
TEST(AnsiReaderNotes, BlinkBitAndSkippedSequencesAreReported) {
    AnsiArt art;
    std::string error;
    ASSERT_TRUE(ReadAnsiArt(Bytes("\x1B[5ma\x1B[?25l"), art, error));
    EXPECT_TRUE(art.usesBlinkBit);
    ASSERT_EQ(art.warnings.size(), 1u);
    EXPECT_NE(art.warnings[0].find("ESC[?25l"), std::string::npos) << art.warnings[0];
    // Reads into the same `art` on purpose: the flag and the warning of the first read must be
    // gone. Bold on blue gives 1Fh, which sets bit 3 and leaves bit 7 clear.
    ASSERT_TRUE(ReadAnsiArt(Bytes("\x1B[1;44ma"), art, error));
    EXPECT_FALSE(art.usesBlinkBit);
    EXPECT_TRUE(art.warnings.empty());
}

// The warning names the first sequence skipped, and the byte that broke it off where one did,
// since that byte is then drawn on its own.
TEST(AnsiReaderNotes, TheFirstSkippedSequenceIsNamedWithWhatBrokeItOff) {
    // `named` is the expected end of the warning. The last input skips two sequences, the second
    // broken off by 80h, and still only the first may be named.
    const struct {
        const char* input;
        const char* named;
    } cases[] = {
        {"\x1B\x80x", "the first ESC, broken off by <80>"},
        {"\x1B\x01x", "the first ESC, broken off by <01>"},
        {"\x1B[1\x01x", "the first ESC[1, broken off by <01>"},
        {"\x1B(Bx", "the first ESC(B"},
        {"\x1B[?7h\x1B\x80", "the first ESC[?7h"},
    };
    for (const auto& c : cases) {
        AnsiArt art;
        std::string error;
        ASSERT_TRUE(ReadAnsiArt(Bytes(c.input), art, error)) << error;
        ASSERT_EQ(art.warnings.size(), 1u) << c.named;
        const std::string& warning = art.warnings[0];
        // Compares the tail of the warning, not just any part of it, so that nothing may follow
        // the name: after "the first ESC(B" an added "broken off by" would fail.
        EXPECT_EQ(warning.substr(warning.size() - std::strlen(c.named)), c.named) << warning;
    }
}

// What the reader cannot show as the art asks is counted in one warning a kind.
TEST(AnsiReaderNotes, WhatIsNotShownAsAskedIsCounted) {
    // The numbers can be counted in the inputs. The string without an end runs from its ESC to the
    // last byte: 6 bytes of "ESC P0;1|" and 11 of "never ended" make 17, and the "a" before it is
    // not counted. Of the renditions 2, 3, 4 and then 4, 9, 53 count, which makes 6; 24 and 23
    // only switch off and do not.
    const struct {
        const char* name;
        std::string input;
        std::string warning; // the only warning, or "" for none
    } cases[] = {
        {"strings", "\x1B]8;;http://x.example/\x07link\x1B]8;;\x07",
         "skipped 2 control string(s) (OSC, DCS, APC, PM or SOS: links, titles, fonts), each "
         "whole to its end, the first ESC]8;;http://x.example/<07>"},
        {"string without an end", "a\x1BP0;1|never ended",
         "the last has no end and took the 17 bytes to the end of the art"},
        {"bright colours", "\x1B[0;92ma\x1B[107mb" + AnsiSauce(80, 0, SauceFlagIceColours), ""},
        {"bright background without iCE", "\x1B[102ma\x1B[48;5;12mb",
         "2 bright background(s) (SGR 100-107, or 48;5 with 8-15) shown in their normal colour"},
        {"indexed and true colour", "\x1B[38;5;200;48;2;10;20;30ma",
         "2 256-colour or 24-bit colour(s) (SGR 38 and 48) shown as the nearest of the PC's 16 "
         "colours, backgrounds as the nearest of its 8"},
        {"the first 16 indexes", "\x1B[38;5;3;48;5;4ma", ""},
        {"renditions", "\x1B[2;3;4m\x1B[4;9;53;24;23ma",
         "6 SGR code(s) that the PC's text screen has no form for were left out: 2 (faint), 3 "
         "(italic), 4 (underline), 9 (crossed out), 53 (overlined)"},
        {"colour cut short", "\x1B[38;2;1ma", "1 SGR code(s)"},
        {"beside colours", "\x1B[31m\x1B[1;255;0;0ta",
         "1 24-bit colour sequence(s) ESC[...t left out"},
        {"utf-8", "\xE2\x96\x88",
         "read as UTF-8: all its bytes are well-formed UTF-8, 1 "
         "character(s) beyond ASCII; encoding = \"cp437\""},
        {"utf-8 after a mark", "\xEF\xBB\xBF\xE2\x96\x88", ""},
    };
    for (const auto& c : cases) {
        AnsiArt art;
        std::string error;
        ASSERT_TRUE(ReadAnsiArt(Bytes(c.input), art, error)) << c.name << ": " << error;
        // The empty text needs its own branch: find("") succeeds in any string, so the search
        // below would prove nothing. The element in the failure message is read only when the list
        // is not empty, as GoogleTest evaluates the streamed part on failure alone.
        if (c.warning.empty()) {
            EXPECT_TRUE(art.warnings.empty()) << c.name << ": " << art.warnings[0];
            continue;
        }
        // Exactly one warning, so repeated causes of one kind must be gathered into a count and
        // not reported one by one.
        ASSERT_EQ(art.warnings.size(), 1u) << c.name;
        EXPECT_NE(art.warnings[0].find(c.warning), std::string::npos)
            << c.name << ": " << art.warnings[0];
    }
}

// The manifest's encoding overrides what the bytes suggest, for ANSI art and text alike.
TEST(TextEncodings, TheAskedEncodingWins) {
    // C3h A9h is a well-formed "é", but the DBh after it starts a character that never ends, so
    // the whole is not UTF-8 and only the asked encoding can make it be read as such.
    const std::vector<uint8_t> bytes = Bytes("\xC3\xA9\xDB");
    AnsiArt art;
    std::string error;
    AnsiOptions cp437;
    cp437.encoding = TextEncoding::Cp437;
    ASSERT_TRUE(ReadAnsiArt(Bytes("\xC3\xA9"), art, error, cp437));
    ExpectCells(art, {{1, 1, 0xC3, 7}, {2, 1, 0xA9, 7}});
    EXPECT_TRUE(art.warnings.empty());
    AnsiOptions utf8;
    utf8.encoding = TextEncoding::Utf8;
    ASSERT_TRUE(ReadAnsiArt(bytes, art, error, utf8));
    // The "é" becomes 82h of code page 437. The broken byte still takes one cell, shown as a
    // question mark, and is counted in the one warning.
    ExpectCells(art, {{1, 1, 0x82, 7}, {2, 1, '?', 7}});
    ASSERT_EQ(art.warnings.size(), 1u);
    EXPECT_NE(art.warnings[0].find("1 character(s) have no place"), std::string::npos);
    ASSERT_TRUE(ReadPlainText(Bytes("\xC3\xA9"), 7, art, error, TextEncoding::Cp437));
    ExpectCells(art, {{1, 1, 0xC3, 7}, {2, 1, 0xA9, 7}});
    ASSERT_TRUE(ReadPlainText(Bytes("\xEF\xBB\xBF"
                                    "a"),
                              7, art, error, TextEncoding::Cp437));
    // As code page 437 a byte order mark is three ordinary characters, which is why the "a" lands
    // in column 4.
    ExpectCells(art, {{1, 1, 0xEF, 7}, {4, 1, 'a', 7}});
    // Overlong forms and surrogates are no UTF-8: such a file is code page 437.
    ASSERT_TRUE(ReadPlainText(Bytes("\xC0\xAF\xED\xA0\x80"), 7, art, error));
    // Each of the five bytes takes a cell of its own, so EDh, the third, is in column 3.
    ExpectCells(art, {{1, 1, 0xC0, 7}, {3, 1, 0xED, 7}});
}

TEST(AnsiEveryScreen, EachClearStartsAScreenBelowTheLast) {
    AnsiOptions options;
    options.everyScreen = true;
    AnsiArt art;
    std::string error;
    // The second screen's cursor moves count from its own first row.
    ASSERT_TRUE(ReadAnsiArt(Bytes("one\x1B[2Jtwo\x1B[2J\x1B[2;3Hx\x1B[5Ay"), art, error, options))
        << error;
    // Screen one is row 1 and "two" starts screen two on row 2. The next clear starts screen three
    // on row 3, so ESC[2;3H puts the "x" in column 3 of row 4. ESC[5A then stops at that screen's
    // first row, so the "y" is in column 4 of row 3.
    EXPECT_EQ(art.rows, 4);
    ExpectCells(art, {{1, 1, 'o', 7}, {1, 2, 't', 7}, {3, 4, 'x', 7}, {4, 3, 'y', 7}});
    // Without the option the same clear wipes the first screen and goes home, so "two" is written
    // over row 1. The counters still tell that one clear took one row of content away.
    ASSERT_TRUE(ReadAnsiArt(Bytes("one\x1B[2Jtwo"), art, error));
    EXPECT_EQ(art.rows, 1);
    EXPECT_EQ(art.screenClears, 1);
    EXPECT_EQ(art.clearedRows, 1);
}

// The clears carried out one row at a time, as the screen would: what the reader's marked
// clears must come to, on art of random moves, characters, colours and clears.
struct PlainCanvas {
    std::vector<uint8_t> cells;
    int rows = 0;
    // Makes the row with this index exist, counting from 0, by adding blank rows in attribute 7.
    // With 2 rows, Extend(4) adds three and leaves 5; a row already there changes nothing.
    void Extend(int row) {
        while (rows <= row) {
            for (int c = 0; c < 80; ++c) {
                cells.push_back(' ');
                cells.push_back(7);
            }
            ++rows;
        }
    }
    // Both `from` and `to` are cleared. The row is added first when missing, since clearing a row
    // below the art makes it part of the art, as in the case ClearedRowCounts.
    void Clear(int row, int from, int to, uint8_t attribute) {
        Extend(row);
        for (int c = from; c <= to; ++c) {
            cells[static_cast<size_t>(row) * 160 + c * 2] = ' ';
            cells[static_cast<size_t>(row) * 160 + c * 2 + 1] = attribute;
        }
    }
};

TEST(AnsiClears, MarkedClearsComeToWhatClearingEachRowGives) {
    // The fixed seed makes each run the same every time, so the run number in a failure is enough
    // to find the art again. The product wraps modulo 2 to the 32nd, which is defined for unsigned
    // values.
    uint32_t seed = 12345;
    auto next = [&](uint32_t below) {
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after very few steps, so they are dropped before
        // the remainder is taken.
        return (seed >> 8) % below;
    };
    for (int run = 0; run < 300; ++run) {
        std::string art;
        PlainCanvas plain;
        // The model's cursor counts from 0; one is added where it goes into a sequence.
        int row = 0, column = 0;
        uint8_t attribute = 7;
        for (int step = 0; step < 60; ++step) {
            const uint32_t what = next(7);
            if (what == 0) {
                row = static_cast<int>(next(30));
                column = static_cast<int>(next(80));
                art += "\x1B[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
            } else if (what == 1) {
                const int mode = static_cast<int>(next(3));
                art += "\x1B[" + std::to_string(mode) + "J";
                // The cursor's row goes first and may add rows up to itself. The rows below are
                // cleared only as far as the canvas reaches, so this mode never adds any there.
                if (mode == 0) {
                    plain.Clear(row, column, 79, attribute);
                    for (int r = row + 1; r < plain.rows; ++r) plain.Clear(r, 0, 79, attribute);
                } else if (mode == 1) {
                    // Rows above the cursor that do not exist yet are added by Clear and filled
                    // with the current attribute. They do not stay blank in attribute 7.
                    for (int r = 0; r < row; ++r) plain.Clear(r, 0, 79, attribute);
                    plain.Clear(row, 0, column, attribute);
                } else {
                    // Clears the rows that exist and no others, so on an empty canvas nothing is
                    // added even if the cursor stands further down. This mode alone also sends the
                    // cursor home.
                    for (int r = 0; r < plain.rows; ++r) plain.Clear(r, 0, 79, attribute);
                    row = column = 0;
                }
            } else if (what == 2) {
                const int mode = static_cast<int>(next(3));
                art += "\x1B[" + std::to_string(mode) + "K";
                // Mode 0 clears from the cursor to the end of the row, 1 from the start up to and
                // including the cursor, 2 the whole row. The cursor stays where it is.
                plain.Clear(row, mode == 0 ? column : 0, mode == 1 ? column : 79, attribute);
            } else if (what == 3) {
                const int background = static_cast<int>(next(8));
                art += "\x1B[4" + std::to_string(background) + "m";
                // Only the background nibble is taken from PcAttribute; the foreground stays 7, as
                // the art never sets one. ANSI background 1, red, is PC colour 4 and gives 47h.
                attribute = static_cast<uint8_t>(
                    7 | (PcAttribute(0, background, false, false, false) & 0xF0));
            } else if (what == 4) {
                // Moves the cursor without extending the canvas: the new row counts only once
                // something is written or cleared there.
                art += "\n";
                ++row;
                column = 0;
            } else {
                const char ch = static_cast<char>('a' + next(26));
                art += ch;
                plain.Extend(row);
                plain.cells[static_cast<size_t>(row) * 160 + column * 2] = static_cast<uint8_t>(ch);
                plain.cells[static_cast<size_t>(row) * 160 + column * 2 + 1] = attribute;
                // Wraps as soon as column 79, counted from 0, is filled. The next row is not added
                // here, so a full last row does not bring an empty one after it.
                if (++column == 80) {
                    column = 0;
                    ++row;
                }
            }
        }
        AnsiArt read;
        std::string error;
        ASSERT_TRUE(ReadAnsiArt(Bytes(art), read, error)) << error;
        // Checked before the cells, so that a missing or extra row is reported as such and not as
        // a difference in content.
        ASSERT_EQ(read.rows, plain.rows) << "run " << run;
        // The whole canvas is compared, so cells that no step wrote must match too, unlike with
        // the sampled cells of the tables.
        ASSERT_TRUE(read.cells == plain.cells) << "run " << run;
    }
}

struct RefusedCase {
    const char* name;
    std::string input;
    const char* message; // a part of the error
};
void PrintTo(const RefusedCase& c, std::ostream* out) {
    *out << c.name;
}

// The first two cases are refused for what the SAUCE record claims, the other two for where the
// drawing goes. 10001 line ends alone would add no rows; it is the "x" after them, on row 10002,
// that passes the limit.
const RefusedCase RefusedCases[] = {
    {"SauceWiderThan80", "a" + AnsiSauce(100, 0), "100 columns"},
    {"SauceLinesPastTheLimit", "a" + AnsiSauce(80, 20000), "20000 lines"},
    {"WritePastTheLastRow", "\x1B[10001;1Hx", "rows"},
    {"LineEndsPastTheLastRow", std::string(10001, '\n') + "x", "rows"},
};

class AnsiRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(AnsiRefused, WithAMessage) {
    AnsiArt art;
    std::string error;
    // Refusal is a false result with the reason in `error`; only a telling part of the text is
    // compared, so the wording around it may change.
    EXPECT_FALSE(ReadAnsiArt(Bytes(GetParam().input), art, error));
    EXPECT_NE(error.find(GetParam().message), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Ansi, AnsiRefused, ::testing::ValuesIn(RefusedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- SAUCE ---------------------------------------------------------------------------------------

TEST(Sauce, FieldsCommentsAndTheContentBeforeThem) {
    const std::string file = "content" + Sauce(SauceDataCharacter, SauceFileAnsi, 80, 25, 0x01,
                                               {"first line", "second"});
    SauceRecord sauce;
    size_t content = 0;
    // The names and comments were padded with spaces when the record was built, and the expected
    // values below have none, so the reader must trim them. Flag 01h comes back as iCE colours.
    ASSERT_TRUE(ReadSauce(Bytes(file), sauce, content));
    EXPECT_EQ(content, 7u); // before the EOF mark
    EXPECT_EQ(sauce.title, "Title");
    EXPECT_EQ(sauce.author, "Author");
    EXPECT_EQ(sauce.group, "Group");
    EXPECT_EQ(sauce.date, "20261222");
    EXPECT_EQ(sauce.tInfo1, 80);
    EXPECT_EQ(sauce.tInfo2, 25);
    EXPECT_TRUE(sauce.iceColours);
    EXPECT_EQ(sauce.comments, (std::vector<std::string>{"first line", "second"}));
}

TEST(Sauce, AbsentOrDamaged) {
    SauceRecord sauce;
    size_t content = 0;
    EXPECT_FALSE(ReadSauce(Bytes("short"), sauce, content));
    // Without a record the content is the whole file, so a caller can use the length whatever the
    // result is.
    EXPECT_EQ(content, 5u);
    // "SAUCE" not where the record would begin.
    const std::string late = std::string(200, 'a') + "SAUCE00";
    // The mark is 7 bytes from the end here, but a record begins exactly 128 bytes before it. The
    // text must therefore count as content.
    EXPECT_FALSE(ReadSauce(Bytes(late), sauce, content));
    EXPECT_EQ(content, late.size());
    // A comment count without the comment block: the record is read, the comments are not.
    std::string record = Sauce(SauceDataCharacter, SauceFileAnsi, 80, 0);
    // The string holds the end-of-file mark and the 128-byte record, and the comment count lies 24
    // bytes before its end. It now claims three lines, but no "COMNT" block stands before the
    // record.
    record[record.size() - 24] = 3;
    ASSERT_TRUE(ReadSauce(Bytes("xy" + record), sauce, content));
    EXPECT_TRUE(sauce.comments.empty());
    EXPECT_EQ(content, 2u);
    // More comment lines than the file has bytes before the record.
    record[record.size() - 24] = static_cast<char>(255);
    // substr(1) drops the end-of-file mark and leaves the bare record. 255 lines would need 5 +
    // 255 x 64 = 16325 bytes in front of it where there are none, and the reader must neither
    // reach before the start nor refuse the record.
    ASSERT_TRUE(ReadSauce(Bytes(record.substr(1)), sauce, content));
    EXPECT_EQ(content, 0u);
}

// --- BinaryText ---------------------------------------------------------------------------------

// An XBin file: header, then `rest` (palette, font and image as the flags say).
std::string XBin(uint16_t width, uint16_t height, uint8_t flags, const std::string& rest,
                 uint8_t fontHeight = 16) {
    // The header is 11 bytes: this mark of 5, width and height of 2 each with the low byte first,
    // the font height and the flags.
    std::string out = "XBIN\x1A";
    out += static_cast<char>(width & 0xFF);
    out += static_cast<char>(width >> 8);
    out += static_cast<char>(height & 0xFF);
    out += static_cast<char>(height >> 8);
    out += static_cast<char>(fontHeight);
    // The bits as the cases use them: 01h a palette follows, 02h a font, 04h the image is
    // compressed, 08h bit 7 is a bright background and not blink, 10h the font has 512 characters.
    // Nothing here checks `rest` against them, which lets the refused cases pass data that is too
    // short.
    out += static_cast<char>(flags);
    return out + rest;
}

// The PC's own palette, as a file carries it.
std::string StandardPalette() {
    std::string out;
    // Gives 48 bytes, three 6-bit values a colour, so colour n starts at byte 3n. Cases swap
    // colours by offset: replace(3, 6) sets colour 1 to red and 2 to dark grey. Attribute 21h,
    // colour 1 on 2, then becomes 74h: red is 4, and the grey as a background goes to 7, the
    // nearest of eight. 12h becomes 48h, since as a foreground the grey may be 8.
    for (const auto& colour : StandardPcColours) out.append(colour, colour + 3);
    return out;
}

struct XBinCase {
    const char* name;
    std::string input;
    int rows;
    std::vector<Cell> cells;
    // The exact number of warnings; their wording is checked in the notes test further down.
    size_t warnings;
};
void PrintTo(const XBinCase& c, std::ostream* out) {
    *out << c.name;
}

// In a compressed image the top two bits of a run's first byte give its kind and the low six its
// length less one. 01h is 2 cells as they are, 42h is 3 cells of one character with an attribute
// each, 81h is 2 cells of one attribute with a character each, and C1h is 2 equal cells. That
// makes 9 cells for the 3 x 3 image, and runs pass over row ends. An image narrower than 80
// columns is filled up with blanks in attribute 7.
const XBinCase XBinCases[] = {
    {"PlainImageNarrowerThanTheScreen",
     XBin(2, 2, 0,
          "a\x1F"
          "b\x2E"
          "c\x4F"
          "d\x07"),
     2,
     {{1, 1, 'a', 0x1F}, {2, 1, 'b', 0x2E}, {3, 1, ' ', 7}, {1, 2, 'c', 0x4F}, {2, 2, 'd', 7}},
     0},
    {"EightyColumns", XBin(80, 1, 0, std::string(158, 'x') + "z\x1E"), 1, {{80, 1, 'z', 0x1E}}, 0},
    {"NoImage", XBin(0, 0, 0, ""), 0, {}, 0},
    {"CompressedRunsOfEachKind",
     // 2 cells as they are; 3 of one character; 2 of one attribute; 2 of both, into row 2.
     XBin(3, 3, 0x04,
          std::string("\x01"
                      "a\x01"
                      "b\x02") +
              "\x42"
              "c\x03\x04\x05" +
              "\x81\x06"
              "de" +
              "\xC1"
              "f\x70"),
     3,
     {{1, 1, 'a', 1},
      {2, 1, 'b', 2},
      {3, 1, 'c', 3},
      {1, 2, 'c', 4},
      {2, 2, 'c', 5},
      {3, 2, 'd', 6},
      {1, 3, 'e', 6},
      {2, 3, 'f', 0x70},
      {3, 3, 'f', 0x70}},
     0},
    {"ThePcPaletteChangesNothing",
     XBin(1, 1, 0x01, StandardPalette() + "a\x1C"),
     1,
     {{1, 1, 'a', 0x1C}},
     0},
    {"AnotherPaletteToTheNearest",
     // Colour 1 made pure red, colour 2 dark grey: each shown as the PC's nearest, a
     // background among the 8.
     XBin(2, 1, 0x01,
          StandardPalette().replace(3, 6, std::string("\x3F\x00\x00\x15\x15\x15", 6)) + "a\x21"
                                                                                        "b\x12"),
     1,
     {{1, 1, 'a', 0x74}, {2, 1, 'b', 0x48}},
     1},
    {"AnotherPaletteWithoutBlinkKeepsSixteenBackgrounds",
     XBin(1, 1, 0x09, StandardPalette().replace(45, 3, std::string("\x3F\x00\x00", 3)) + "a\xF0"),
     1,
     {{1, 1, 'a', 0x40}},
     1},
    {"OwnFontLeftOut",
     XBin(1, 1, 0x02, std::string(256 * 8, '\x55') + "a\x1F", 8),
     1,
     {{1, 1, 'a', 0x1F}},
     1},
    {"FontOf512Characters",
     XBin(1, 1, 0x12, std::string(512 * 16, '\x55') + "a\x1F"),
     1,
     {{1, 1, 'a', 0x1F}},
     1},
    {"SauceAfterTheImage", XBin(1, 1, 0, "a\x1F") + Sauce(6, 0, 0, 0), 1, {{1, 1, 'a', 0x1F}}, 0},
};

class XBinReader : public ::testing::TestWithParam<XBinCase> {};

TEST_P(XBinReader, HeaderPaletteFontAndImage) {
    const XBinCase& c = GetParam();
    AnsiArt art;
    std::string error;
    ASSERT_TRUE(ReadXBin(Bytes(c.input), art, error)) << error;
    EXPECT_EQ(art.rows, c.rows);
    // Rows are full screen rows even for an image of one column, so the size depends on the height
    // alone.
    EXPECT_EQ(art.cells.size(), static_cast<size_t>(c.rows) * ArtRowBytes);
    ExpectCells(art, c.cells);
    EXPECT_EQ(art.warnings.size(), c.warnings);
}

INSTANTIATE_TEST_SUITE_P(XBin, XBinReader, ::testing::ValuesIn(XBinCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(XBinNotes, WithoutBlinkBit7IsABrightBackground) {
    AnsiArt art;
    std::string error;
    ASSERT_TRUE(ReadXBin(Bytes(XBin(1, 1, 0x08, "a\x9F")), art, error));
    // Both are expected to be true: `usesBlinkBit` tells that bit 7 is set in the art, and
    // `iceColours` that it stands for a bright background.
    EXPECT_TRUE(art.sauce.iceColours);
    EXPECT_TRUE(art.usesBlinkBit);
    ASSERT_TRUE(
        ReadXBin(Bytes(XBin(1, 1, 0x02, std::string(256 * 16, '\0') + "a\x1F")), art, error));
    ASSERT_EQ(art.warnings.size(), 1u);
    EXPECT_NE(art.warnings[0].find("the reader draws every character with the PC's font"),
              std::string::npos)
        << art.warnings[0];
}

TEST(XBinRefused, WithAMessage) {
    // The cell counts in the messages are whole cells read. Five bytes of a 2 x 2 image are 2
    // cells and a half, so 2 of 4. The run 41h announces two cells but has no data, so 0 of 2; the
    // run 01h has one full cell and a lone character, so 1 of 2. A width of 0 is refused only with
    // rows to fill: 0 x 0 is a valid file without an image.
    const struct {
        std::string input;
        const char* message;
    } cases[] = {
        {"XBIX\x1A" + std::string(6, '\0'), "not an XBin file"},
        {"XBIN", "not an XBin file"},
        {XBin(81, 1, 0, std::string(162, 'x')), "81 columns wide; the screen has 80"},
        {XBin(0, 3, 0, ""), "0 columns wide but 3 rows high"},
        {XBin(1, 10001, 0, ""), "10001 rows"},
        {XBin(2, 2, 0,
              "a\x07"
              "b\x07"
              "c"),
         "ends after 2 of its 4 cells"},
        {XBin(2, 1, 0x04, "\x41"), "ends after 0 of its 2 cells"},
        {XBin(2, 1, 0x04,
              "\x01"
              "a\x07"
              "b"),
         "ends after 1 of its 2 cells"},
        {XBin(1, 1, 0x01, std::string(20, '\0')), "palette is cut short"},
        {XBin(1, 1, 0x02, "", 0), "0 pixel rows high"},
        {XBin(1, 1, 0x02, std::string(100, '\0'), 16), "font is cut short"},
    };
    for (const auto& c : cases) {
        AnsiArt art;
        std::string error;
        EXPECT_FALSE(ReadXBin(Bytes(c.input), art, error)) << c.message;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST(BinaryText, RowsOf160BytesAsTheyAre) {
    std::string cells;
    // As 7 is odd, any 256 steps in a row give every byte value once. The cells thus hold 1Ah,
    // line ends and ESC too, and the reader must take them as plain data.
    for (int i = 0; i < 320; ++i) cells += static_cast<char>(i * 7);
    // The same cells bare, with a BinaryText record, and with a record of another data type. In a
    // BinaryText record the file type is half the width, so 40 means 80 columns.
    for (const std::string& file : {cells, cells + Sauce(SauceDataBinaryText, 40, 0, 0),
                                    cells + Sauce(SauceDataCharacter, 0, 0, 0)}) {
        AnsiArt art;
        std::string error;
        ASSERT_TRUE(ReadBinaryText(Bytes(file), art, error)) << error;
        EXPECT_EQ(art.rows, 2);
        // The record must be cut off and every cell byte kept as it was.
        EXPECT_EQ(art.cells, Bytes(cells));
    }
}

TEST(BinaryText, Refused) {
    AnsiArt art;
    std::string error;
    // One byte over a full row of 160: a file that does not divide into rows is refused and not
    // padded.
    EXPECT_FALSE(ReadBinaryText(Bytes(std::string(161, 'a')), art, error));
    EXPECT_NE(error.find("161 bytes"), std::string::npos) << error;
    // 320 bytes would be two good rows, so this refusal comes from the record alone: file type 80
    // means 160 columns.
    EXPECT_FALSE(ReadBinaryText(Bytes(std::string(320, 'a') + Sauce(SauceDataBinaryText, 80, 0, 0)),
                                art, error));
    EXPECT_NE(error.find("160 columns"), std::string::npos) << error;
}

// --- plain text ---------------------------------------------------------------------------------

struct TextCase {
    const char* name;
    std::string input;
    int rows;
    std::vector<Cell> cells; // in attribute 1Fh
};
void PrintTo(const TextCase& c, std::ostream* out) {
    *out << c.name;
}

// Unlike in ANSI art, an empty line is a row, but the line end after the last line adds none:
// "Hi\nyou\n" is 2 rows. All cells, the padding too, take the asked attribute. Characters that map
// to 0Ah, 0Dh, 1Ah or 09h are drawn as glyphs, so the mapped byte must not be acted on as a line
// end, end mark or tab. 81 characters fill row 1 and put one in row 2, and the next line starts on
// row 3.
const TextCase TextCases[] = {
    {"LinesAreRowsInTheAttribute",
     "Hi\nyou\n",
     2,
     {{1, 1, 'H', 0x1F}, {80, 1, ' ', 0x1F}, {3, 2, 'u', 0x1F}}},
    {"CrLfLineEnds", "Hi\r\nyou\r\n", 2, {{1, 2, 'y', 0x1F}}},
    {"LastLineWithoutLineEnd", "Hi\nyou", 2, {{1, 2, 'y', 0x1F}}},
    {"EmptyLinesAreRows", "a\n\nb", 3, {{1, 2, ' ', 0x1F}, {1, 3, 'b', 0x1F}}},
    {"TabToTheNextMultipleOf8", "a\tb", 1, {{9, 1, 'b', 0x1F}}},
    {"Utf8MappedToCp437",
     "\xE2\x96\x88\xE2\x96\x93\xE2\x96\x92\xE2\x96\x91\xC3\xA9",
     1,
     {{1, 1, 0xDB, 0x1F},
      {2, 1, 0xB2, 0x1F},
      {3, 1, 0xB1, 0x1F},
      {4, 1, 0xB0, 0x1F},
      {5, 1, 0x82, 0x1F}}},
    {"Utf8AfterAByteOrderMark", "\xEF\xBB\xBF\xE2\x94\x80", 1, {{1, 1, 0xC4, 0x1F}}},
    {"Utf8GlyphsOfControlBytesStayGlyphs",
     "\xE2\x97\x99\xE2\x99\xAA\xE2\x86\x92\xE2\x97\x8Bz",
     1,
     {{1, 1, 0x0A, 0x1F},
      {2, 1, 0x0D, 0x1F},
      {3, 1, 0x1A, 0x1F},
      {4, 1, 0x09, 0x1F},
      {5, 1, 'z', 0x1F}}},
    {"Cp437WhenNotUtf8",
     "\xDB\xB0\xC4",
     1,
     {{1, 1, 0xDB, 0x1F}, {2, 1, 0xB0, 0x1F}, {3, 1, 0xC4, 0x1F}}},
    {"WideLineWraps",
     std::string(81, 'w') + "\nz",
     3,
     {{80, 1, 'w', 0x1F}, {1, 2, 'w', 0x1F}, {1, 3, 'z', 0x1F}}},
    {"EofMarkEndsTheText", "a\nb\x1A\nc", 2, {{1, 2, 'b', 0x1F}}},
    {"EmptyText", "", 0, {}},
};

class PlainText : public ::testing::TestWithParam<TextCase> {};

TEST_P(PlainText, EveryLineARow) {
    const TextCase& c = GetParam();
    AnsiArt art;
    std::string error;
    // 1Fh differs from the default 7, so a cell filled with the default would show up.
    ASSERT_TRUE(ReadPlainText(Bytes(c.input), 0x1F, art, error)) << error;
    EXPECT_EQ(art.rows, c.rows);
    EXPECT_EQ(art.cells.size(), static_cast<size_t>(c.rows) * ArtRowBytes);
    ExpectCells(art, c.cells);
}

INSTANTIATE_TEST_SUITE_P(Text, PlainText, ::testing::ValuesIn(TextCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PlainTextNotes, UnmappedCharactersAndWideLinesAreReported) {
    AnsiArt art;
    std::string error;
    ASSERT_TRUE(
        ReadPlainText(Bytes("ok\nEuro \xE2\x82\xAC\n" + std::string(90, 'w')), 7, art, error));
    // One warning each, in this order: the guessed encoding, the euro sign that code page 437
    // lacks, and the line of 90 characters. Lines are numbered from 1 as in the text, not as rows
    // after wrapping.
    ASSERT_EQ(art.warnings.size(), 3u);
    EXPECT_NE(art.warnings[0].find("read as UTF-8"), std::string::npos) << art.warnings[0];
    EXPECT_NE(art.warnings[1].find("line 2"), std::string::npos) << art.warnings[1];
    EXPECT_NE(art.warnings[2].find("line 3"), std::string::npos) << art.warnings[2];
    // "Euro " takes five cells of the second row, so the euro sign is the sixth, at offset 160 + 5
    // x 2.
    EXPECT_EQ(art.cells[160 + 5 * 2], '?');
}

TEST(PcColours, EachIsItsOwnNearestAndOthersGoWhereTheyLook) {
    for (int c = 0; c < 16; ++c) {
        // The table holds 6-bit values, while NearestPcColour takes 8-bit ones.
        const auto& dac = StandardPcColours[c];
        EXPECT_EQ(NearestPcColour(Dac6To8(dac[0]), Dac6To8(dac[1]), Dac6To8(dac[2])), c);
        // The first eight must also find themselves when only eight may be chosen, as is the case
        // for backgrounds without iCE colours.
        if (c < 8) {
            EXPECT_EQ(NearestPcColour(Dac6To8(dac[0]), Dac6To8(dac[1]), Dac6To8(dac[2]), 8), c);
        }
    }
    // `count` is how many colours, from 0 up, may be chosen. Pure red goes to 4 and not to the
    // bright 12, and light yellow among only eight goes to 2, since 14 is out of reach there.
    const struct {
        int red, green, blue, count, nearest;
    } cases[] = {
        {255, 0, 0, 16, 4},   {255, 255, 0, 16, 14}, {0, 0, 255, 16, 1}, {128, 128, 128, 16, 7},
        {68, 68, 68, 16, 8},  {255, 0, 215, 16, 13}, {10, 20, 30, 8, 0}, {255, 255, 85, 8, 2},
        {85, 255, 255, 8, 3}, {200, 120, 40, 16, 6},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NearestPcColour(c.red, c.green, c.blue, c.count), c.nearest)
            << c.red << "," << c.green << "," << c.blue << " among " << c.count;
    }
}

TEST(Cp437, Utf8IsDecodedOnlyWhenWellFormed) {
    const struct {
        std::string bytes;
        // 0 stands for bytes that are not well-formed UTF-8; the code point is then not compared.
        size_t length;
        uint32_t codePoint;
    } cases[] = {
        {"A", 1, 'A'},
        {"\xC3\xA9", 2, 0xE9},
        {"\xE2\x96\x88", 3, 0x2588},
        {"\xF0\x9F\x98\x80", 4, 0x1F600},
        {"\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
        {"\x80", 0, 0},             // a continuation byte alone
        {"\xC3", 0, 0},             // cut short
        {"\xC3(", 0, 0},            // no continuation
        {"\xC0\xAF", 0, 0},         // overlong
        {"\xE0\x80\xAF", 0, 0},     // overlong
        {"\xED\xA0\x80", 0, 0},     // a surrogate
        {"\xF4\x90\x80\x80", 0, 0}, // past U+10FFFF
        {"\xFF", 0, 0},
    };
    for (const auto& c : cases) {
        uint32_t code = 0;
        const auto* bytes = reinterpret_cast<const uint8_t*>(c.bytes.data());
        EXPECT_EQ(DecodeUtf8(bytes, c.bytes.size(), 0, code), c.length) << c.bytes;
        if (c.length > 0) {
            EXPECT_EQ(code, c.codePoint) << c.bytes;
        }
    }
}

TEST(Cp437, EveryByteMapsBack) {
    // Coming back to the same number for 1 to 255 also shows that no two of these bytes share a
    // code point. Byte 0 is not part of the check.
    for (int b = 1; b < 256; ++b) {
        EXPECT_EQ(UnicodeToCp437(Cp437ToCodePoint(static_cast<uint8_t>(b))), b) << "byte " << b;
    }
}

// --- writing ------------------------------------------------------------------------------------

AnsiArt PatternArt(int rows) {
    AnsiArt art;
    art.rows = rows;
    uint32_t seed = 12345;
    for (int i = 0; i < rows * ArtColumns; ++i) {
        seed = seed * 1103515245u + 12345u;
        // Character and attribute come from different high bytes of the seed. The attribute may be
        // any value, bit 7 included.
        uint8_t ch = static_cast<uint8_t>(seed >> 16);
        // These are the bytes the ANSI reader acts on instead of drawing, so they could not
        // survive a round trip; a full block takes their place.
        if (ch == '\t' || ch == '\n' || ch == '\r' || ch == 0x1A || ch == 0x1B) ch = 0xDB;
        art.cells.push_back(ch);
        art.cells.push_back(static_cast<uint8_t>(seed >> 24));
    }
    // Rows that end in blank cells, and a blank last row.
    for (int c = 40; c < ArtColumns; ++c) {
        art.cells[static_cast<size_t>(c) * 2] = ' ';
        art.cells[static_cast<size_t>(c) * 2 + 1] = 7;
    }
    // With one row this blanks the whole art, so PatternArt(1) is 80 spaces in attribute 7.
    for (size_t i = static_cast<size_t>(rows - 1) * ArtRowBytes; i < art.cells.size(); i += 2) {
        art.cells[i] = ' ';
        art.cells[i + 1] = 7;
    }
    return art;
}

TEST(WriteAnsi, RoundTripsThroughTheReader) {
    AnsiArt art = PatternArt(30);
    art.sauce.title = "Night City";
    art.sauce.author = "vexel";
    art.sauce.comments = {"drawn for issue five"};
    art.sauce.iceColours = true;
    std::vector<std::string> warnings;
    // With iCE colours set, attributes with bit 7 have to come back as they were, and nothing in
    // the pattern may need a warning.
    const std::vector<uint8_t> file = WriteAnsiArt(art, &warnings);
    EXPECT_TRUE(warnings.empty());
    AnsiArt back;
    std::string error;
    ASSERT_TRUE(ReadAnsiArt(file, back, error)) << error;
    // The last row is blank, so the count must hold even if a writer drew nothing there; the
    // record's line count, checked below as 30, can carry it.
    EXPECT_EQ(back.rows, 30);
    EXPECT_EQ(back.cells, art.cells);
    EXPECT_EQ(back.sauce.title, "Night City");
    EXPECT_EQ(back.sauce.author, "vexel");
    EXPECT_EQ(back.sauce.comments, art.sauce.comments);
    EXPECT_TRUE(back.sauce.iceColours);
    EXPECT_EQ(back.sauce.tInfo1, 80);
    EXPECT_EQ(back.sauce.tInfo2, 30);
    EXPECT_TRUE(back.warnings.empty());
}

TEST(WriteAnsi, CharactersAnsiCannotCarryBecomeSpaces) {
    AnsiArt art = PatternArt(1);
    // Offsets 0 and 2 are the characters of the first two cells; their attributes at 1 and 3 stay.
    art.cells[0] = 0x1B;
    art.cells[2] = '\n';
    std::vector<std::string> warnings;
    AnsiArt back;
    std::string error;
    ASSERT_TRUE(ReadAnsiArt(WriteAnsiArt(art, &warnings), back, error));
    // Two characters were replaced, but one warning speaks for both.
    EXPECT_EQ(warnings.size(), 1u);
    EXPECT_EQ(back.cells[0], ' ');
    EXPECT_EQ(back.cells[2], ' ');
    // The replaced cell keeps its attribute, and the third cell must still be in its place: a
    // dropped character would shift the rest of the row.
    EXPECT_EQ(back.cells[1], art.cells[1]);
    EXPECT_EQ(back.cells[4], art.cells[4]);
}

TEST(WriteBinary, RoundTripsThroughTheReader) {
    const AnsiArt art = PatternArt(5);
    const std::vector<uint8_t> file = WriteBinaryText(art);
    // Exactly five rows of cells, so the writer adds no SAUCE record to the file.
    EXPECT_EQ(file.size(), 5u * ArtRowBytes);
    AnsiArt back;
    std::string error;
    ASSERT_TRUE(ReadBinaryText(file, back, error)) << error;
    EXPECT_EQ(back.cells, art.cells);
}

} // namespace
