// Console fonts as the 256 glyphs of code page 437: read through their Unicode tables, refused
// where they lack the characters the screens are drawn with, and stretched to 16 rows. The
// fonts are made up here (tests/support/PsfFile.h).
#include "hosts/common/CellDrawing.h"
#include "hosts/common/Cp437.h"
#include "tests/support/PsfFile.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Which glyph holds CP437 byte `ch` in the shuffled fonts: an odd factor makes it one to one.
int ShuffledPlace(int ch) {
    return (ch * 73 + 11) & 0xFF;
}

uint32_t CodePointOf(int ch) {
    return ch == 0 ? 0 : Cp437ToCodePoint(static_cast<uint8_t>(ch));
}

// 256 glyphs holding the CP437 characters at ShuffledPlace (`offset` glyphs after the first),
// each glyph's rows its own place and then 0xA5.
std::vector<PsfGlyph> ShuffledGlyphs(int count = 256, int offset = 0) {
    std::vector<PsfGlyph> glyphs(static_cast<size_t>(count));
    for (int g = 0; g < count; ++g) glyphs[g].rows = {static_cast<uint8_t>(g), 0xA5};
    for (int ch = 0; ch < 256; ++ch) {
        glyphs[static_cast<size_t>(ShuffledPlace(ch) + offset)].codePoints = {CodePointOf(ch)};
    }
    return glyphs;
}

// The place each byte's glyph came from: the first row of its 16.
int PlaceOf(const ScreenFont& font, int ch) {
    return font.glyphs[static_cast<size_t>(ch) * 16];
}

TEST(PsfFont, AFontInAnotherOrderIsReadThroughItsUnicodeTable) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<PsfGlyph> psf1 = ShuffledGlyphs(512, 256);
    for (int g = 0; g < 256; ++g) psf1[g].rows = {0xEE}; // glyphs the table gives no character
    const Case cases[] = {
        {"PSF2", MakePsf2(16, ShuffledGlyphs(), true)},
        {"PSF1 of 512 glyphs, the characters in the second half", MakePsf1(16, psf1, true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenFont font;
        std::string error, warning;
        ASSERT_TRUE(ParseScreenFont(c.bytes, "shuffled.psf", font, error, &warning)) << error;
        EXPECT_EQ(warning, "");
        ASSERT_EQ(font.height, 16);
        for (int ch = 0; ch < 256; ++ch) {
            ASSERT_EQ(PlaceOf(font, ch), ShuffledPlace(ch)) << "byte " << ch;
            ASSERT_EQ(font.glyphs[static_cast<size_t>(ch) * 16 + 1], 0xA5) << "byte " << ch;
        }
    }
}

TEST(PsfFont, TheFontsOwnPlaceComesFirstThenOtherNamesOfACharacter) {
    // Glyph N holds byte N, and glyph 0x80 + N holds the same characters again; the sharp s
    // is only Greek beta; glyph 0x10 holds a sequence naming the smiley, which is no smiley.
    std::vector<PsfGlyph> glyphs(512);
    for (int g = 0; g < 512; ++g) glyphs[g].rows = {static_cast<uint8_t>(g & 0xFF)};
    for (int ch = 0; ch < 256; ++ch) {
        glyphs[ch].codePoints = {CodePointOf(ch)};
        glyphs[0x100 + ((ch + 0x80) & 0xFF)].codePoints = {CodePointOf(ch)};
    }
    glyphs[0xE1].codePoints = {0x03B2};
    glyphs[0x161].codePoints = {};
    glyphs[0x01].codePoints = {};
    glyphs[0x181].codePoints = {};
    glyphs[0x10].sequence = {0x263A, 0x0301};
    ScreenFont font;
    std::string error, warning;
    ASSERT_TRUE(ParseScreenFont(MakePsf1(16, glyphs, true), "twice.psf", font, error, &warning))
        << error;
    for (int ch = 2; ch < 256; ++ch) ASSERT_EQ(PlaceOf(font, ch), ch) << "byte " << ch;
    EXPECT_NE(warning.find("lacks 1 characters of code page 437 (U+263A \u263A)"),
              std::string::npos)
        << warning;
    EXPECT_NE(warning.find("drawn instead: other characters as \"?\""), std::string::npos)
        << warning;
    EXPECT_EQ(PlaceOf(font, 0x01), '?');
}

TEST(PsfFont, AFontLackingWhatTheScreensAreDrawnWithIsRefused) {
    struct Case {
        const char* name;
        std::vector<int> lacking; // CP437 bytes the font has not
        bool refused;
        const char* message; // in the error, or else in the warning
        int drawnAs;         // where the first lacking byte's glyph comes from
    };
    const Case cases[] = {
        {"box drawing, as in a Latin-1 font",
         {0xBB, 0xC9, 0xCD},
         true,
         "lacks 3 of the characters the screens are drawn with (U+2557 \u2557, U+2554 "
         "\u2554, U+2550 \u2550): not a font for code page 437",
         -1},
        {"a mixed line",
         {0xD5},
         false,
         "lacks 1 characters of code page 437 (U+2552 \u2552); drawn instead: mixed lines as "
         "their nearest single or double lines",
         ShuffledPlace(0xDA)},
        {"a shade and a line: the VGA's shade",
         {0xB1, 0xD5},
         false,
         "drawn instead: mixed lines as their nearest single or double lines, blocks and shades "
         "as a VGA's",
         0x55},
        {"a line and its nearest lines",
         {0xD5, 0xDA, 0xC9},
         true,
         "(U+2554 \u2554, U+2552 \u2552, "
         "U+250C \u250C)",
         -1},
        {"a letter", {'e'}, true, "(U+0065 e)", -1},
        {"symbols",
         {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x7F},
         false,
         "lacks 7 characters of code page 437 (U+263A \u263A, U+263B \u263B, U+2665 "
         "\u2665, U+2666 \u2666, U+2663 \u2663 and 2 more); drawn instead: other characters as "
         "U+FFFD",
         0x1FF},
        {"the blank ones, which are blank anyway", {0x00, 0xFF}, false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PsfGlyph> glyphs = ShuffledGlyphs(512);
        glyphs[0x1FF].codePoints = {0xFFFD};
        glyphs[0x1FF].rows = {0xFF};
        for (int ch : c.lacking) glyphs[static_cast<size_t>(ShuffledPlace(ch))].codePoints = {};
        ScreenFont font;
        std::string error, warning;
        const bool read =
            ParseScreenFont(MakePsf2(16, glyphs, true), "f.psf", font, error, &warning);
        EXPECT_EQ(read, !c.refused) << error;
        const std::string& said = c.refused ? error : warning;
        if (*c.message) {
            EXPECT_NE(said.find(c.message), std::string::npos) << said;
        } else {
            EXPECT_EQ(said, "");
        }
        if (read) {
            EXPECT_EQ(PlaceOf(font, c.lacking[0]), c.drawnAs & 0xFF);
        }
    }
}

TEST(PsfFont, GlyphsOfAnotherHeightAreSpreadOverSixteenRows) {
    struct Case {
        int height;
        std::vector<int> rows; // the font's row shown in each of the 16
    };
    const Case cases[] = {
        {16, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        {8, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7}},
        {14, {0, 0, 1, 2, 3, 4, 5, 6, 7, 7, 8, 9, 10, 11, 12, 13}},
        {9, {0, 0, 1, 1, 2, 2, 3, 3, 4, 5, 5, 6, 6, 7, 7, 8}},
        {32, {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        // Glyph 'A' numbers its rows; the full block is full in every row.
        std::vector<PsfGlyph> glyphs(256);
        for (int ch = 0; ch < 256; ++ch) glyphs[ch].codePoints = {CodePointOf(ch)};
        for (int y = 0; y < c.height; ++y) glyphs['A'].rows.push_back(static_cast<uint8_t>(y));
        glyphs[0xDB].rows.assign(static_cast<size_t>(c.height), 0xFF);
        ScreenFont font;
        std::string error;
        ASSERT_TRUE(ParseScreenFont(MakePsf1(c.height, glyphs, true), "f.psf", font, error))
            << error;
        ASSERT_EQ(font.height, 16);
        for (int y = 0; y < 16; ++y) {
            EXPECT_EQ(font.glyphs['A' * 16 + y], c.rows[y]) << "row " << y;
            EXPECT_EQ(font.glyphs[0xDB * 16 + y], 0xFF) << "the full block's row " << y;
        }
    }
}

TEST(PsfFont, BrokenFontsAreRefusedWithAMessage) {
    std::vector<uint8_t> cut = MakePsf2(16, ShuffledGlyphs(), true);
    cut.resize(32 + 256 * 16 + 100); // a few glyphs' characters left
    std::vector<uint8_t> noTable = MakePsf2(16, ShuffledGlyphs(), true);
    noTable.resize(32 + 256 * 16); // the table gone: the characters with it
    std::vector<uint8_t> wide = MakePsf2(16, ShuffledGlyphs(), true);
    wide[28] = 9; // 9 pixels wide
    std::vector<uint8_t> empty = MakePsf2(16, {}, true);
    std::vector<uint8_t> tall = MakePsf1(16, ShuffledGlyphs(), true);
    tall[3] = 40;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    const Case cases[] = {
        {"nothing", {}, "not a PSF font"},
        {"a PSF1 header alone", {0x36, 0x04, 0x00, 0x10}, "cut short"},
        {"cut in its glyphs", std::vector<uint8_t>(cut.begin(), cut.begin() + 100), "cut short"},
        {"cut in its table", cut, "not a font for code page 437"},
        {"its table flagged but missing", noTable, "not a font for code page 437"},
        {"9 pixels wide", wide, "not 8 pixels wide"},
        {"no glyphs", empty, "not a readable PSF2 font"},
        {"40 rows", tall, "at most 32 rows"},
        {"128 glyphs without a table", MakePsf2(16, std::vector<PsfGlyph>(128), false),
         "fewer than 256 glyphs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenFont font;
        std::string error;
        EXPECT_FALSE(ParseScreenFont(c.bytes, "bad.psf", font, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_EQ(error.rfind("bad.psf: ", 0), 0u) << error;
    }
}

// The console font the pictures are drawn with holds CP437 in its order with a table: read
// through the table, each byte keeps its own glyph. Without its table it is taken in its
// order, as its line characters have their shapes; with a letter where a line should be, it
// is refused.
TEST(PsfFont, TheDefaultConsoleFontKeepsItsOrderWithOrWithoutItsTable) {
    gzFile file = gzopen(DefaultScreenFont, "rb");
    if (!file) GTEST_SKIP() << DefaultScreenFont << " is not installed (console-data)";
    std::vector<uint8_t> bytes;
    uint8_t buffer[4096];
    int got;
    while ((got = gzread(file, buffer, sizeof buffer)) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    gzclose(file);
    ASSERT_GE(bytes.size(), 4u + 256 * 16);
    ASSERT_EQ(bytes[0], 0x36);
    ASSERT_EQ(bytes[2] & 1, 0) << "256 glyphs";
    ASSERT_EQ(bytes[3], 16);
    std::vector<uint8_t> plain(bytes.begin(), bytes.begin() + 4 + 256 * 16);
    plain[2] = 0; // no table
    std::vector<uint8_t> lettered = plain;
    std::copy_n(plain.begin() + 4 + 'E' * 16, 16, lettered.begin() + 4 + 0xC9 * 16);
    struct Case {
        const char* name;
        const std::vector<uint8_t>& bytes;
        const char* refusal;
    };
    const Case cases[] = {
        {"with its table", bytes, nullptr},
        {"without it", plain, nullptr},
        {"without it, E at C9h", lettered,
         "lacks 1 of the characters the screens are drawn "
         "with (U+2554 \u2554)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenFont font;
        std::string error, warning;
        const bool read = ParseScreenFont(c.bytes, "default", font, error, &warning);
        if (c.refusal) {
            EXPECT_FALSE(read);
            EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
            continue;
        }
        ASSERT_TRUE(read) << error;
        EXPECT_EQ(warning, "");
        for (int ch = 0; ch < 256; ++ch) {
            for (int y = 0; y < 16; ++y) {
                ASSERT_EQ(font.glyphs[static_cast<size_t>(ch) * 16 + y], bytes[4 + ch * 16 + y])
                    << "byte " << ch << ", row " << y;
            }
        }
    }
}

} // namespace
