// The screen's text for a reader who does not see it: rows as words, and the highlighted menu
// item, found in lists and bars and followed as it moves.
#include "hosts/common/ScreenText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct Screen {
    uint8_t cells[ScreenTextColumns * ScreenTextRows * 2];
};

Screen Blank() {
    Screen screen;
    for (int i = 0; i < ScreenTextColumns * ScreenTextRows; ++i) {
        screen.cells[i * 2] = ' ';
        screen.cells[i * 2 + 1] = 0x07;
    }
    return screen;
}

// Writes `text` (CP437 bytes) at row and column, from 0, in `attribute`.
void Put(Screen& screen, int row, int column, const std::string& text, uint8_t attribute) {
    for (size_t i = 0; i < text.size(); ++i) {
        const int at = (row * ScreenTextColumns + column + static_cast<int>(i)) * 2;
        screen.cells[at] = static_cast<uint8_t>(text[i]);
        screen.cells[at + 1] = attribute;
    }
}

std::string Read(ScreenReading& reading, const Screen& screen) {
    ScreenWords words;
    EXPECT_TRUE(ReadScreen(reading, screen.cells, words));
    return words.highlight;
}

TEST(ScreenText, RowsAreWordsWithTheDrawingLeftOut) {
    struct Case {
        const char* cells;
        const char* text;
    };
    const Case cases[] = {
        {"  Hello,   world  ", "Hello, world"},
        {"\xDB\xDB\xB2 caf\x82 \xB1\xB0 12\x9B", "caf\xC3\xA9 12\xC2\xA2"}, // blocks out, é and ¢
        {"\xC9\xCD\xCD\xBB title \xBA", "title"},                           // box lines out
        {"Chapter one.......... 12", "Chapter one 12"},                     // a leader
        {"::::::::::::::::::::::::::::", ""},                               // a rule
        {"a -- b ... c!!", "a -- b c!!"},                                   // two are words
        {"\x03 love \xFA\xF9\xFE", "\xE2\x99\xA5 love"},                    // ♥ kept, dots out
        {"\x00\xFF"
         "x",
         "x"}, // blanks
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Screen screen = Blank();
        Put(screen, 3, 0, std::string(c.cells, std::strlen(c.cells) + (c.cells[0] ? 0 : 3)), 0x07);
        EXPECT_EQ(ScreenRowText(screen.cells + 3 * ScreenTextColumns * 2), c.text);
    }
}

TEST(ScreenText, TheHighlightedItemOfAListOrABar) {
    // A list with a label above it three rows away, and an exit item two rows under it.
    Screen list = Blank();
    Put(list, 15, 2, "main menu", 0x0E);
    for (int i = 0; i < 4; ++i)
        Put(list, 18 + i, 2, " Item " + std::to_string(i + 1) + "   ", 0x04);
    Put(list, 23, 2, " Exit ", 0x04);
    Put(list, 19, 2, " Item 2   ", 0x4F);
    ScreenReading reading;
    ScreenReadingReset(reading);
    EXPECT_EQ(Read(reading, list), "Item 2");
    Put(list, 19, 2, " Item 2   ", 0x04);
    Put(list, 23, 2, " Exit ", 0x4F);
    EXPECT_EQ(Read(reading, list), "Exit");

    // A bar: items two spaces apart or more; a coloured word in a sentence is no item.
    Screen bar = Blank();
    Put(bar, 21, 8, " Logos ", 0x50);
    Put(bar, 21, 18, " Pictures ", 0x05);
    Put(bar, 21, 30, "x", 0x05);
    ScreenReadingReset(reading);
    EXPECT_EQ(Read(reading, bar), "Logos");
    Screen sentence = Blank();
    Put(sentence, 4, 4, "The", 0x07);
    Put(sentence, 4, 8, "colours", 0x0B);
    Put(sentence, 4, 16, "change.", 0x07);
    for (int row = 5; row < 9; ++row) Put(sentence, row, 4, "More words on this row", 0x07);
    ScreenReadingReset(reading);
    EXPECT_EQ(Read(reading, sentence), "");
}

// An item that no other shares a column or row with is found when the highlight moves onto
// it: its cells and the last highlighted item's change only their attributes.
TEST(ScreenText, AHighlightFollowedAsItMoves) {
    Screen ranked = Blank();
    const char* names[] = {"Ctrl Freak", "Lowbyte", "Mauve", "Vexel"};
    for (int i = 0; i < 4; ++i) Put(ranked, 9 + i, 51, names[i], i == 3 ? 0x1A : 0x1F);
    Put(ranked, 14, 60, "Exit", 0x13);
    ScreenReading reading;
    ScreenReadingReset(reading);
    EXPECT_EQ(Read(reading, ranked), "Vexel");
    Put(ranked, 12, 51, "Vexel", 0x1F);
    Put(ranked, 14, 60, "Exit", 0x1A);
    EXPECT_EQ(Read(reading, ranked), "Exit");
    // Nothing new: nothing to read.
    ScreenWords words;
    EXPECT_FALSE(ReadScreen(reading, ranked.cells, words));
    // Back up the list: found by the list again.
    Put(ranked, 14, 60, "Exit", 0x13);
    Put(ranked, 12, 51, "Vexel", 0x1A);
    EXPECT_EQ(Read(reading, ranked), "Vexel");
    // A new screen drawn over the last: no highlight carried over.
    Screen article = Blank();
    Put(article, 12, 51, "Vexel", 0x07);
    Put(article, 14, 60, "Exit", 0x0F);
    EXPECT_EQ(Read(reading, article), "");
}

} // namespace
