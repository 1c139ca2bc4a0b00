// The built-in images: their sizes, the characters and attributes they may hold, and every
// place the reader writes over (or relies on) left as the screens need it, so that an edit of
// the art that covers a menu position fails here.
#include "app/images/Images.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The size is kept beside the pointer because an array's length is lost once it is held as a
// pointer.
struct Image {
    const char* name;
    const uint8_t* cells;
    int rows;
    size_t bytes; // sizeof the array
};

// The row counts are written out here, so art that grows or shrinks fails the size test until this
// table is changed as well.
const Image Catalog[] = {
    {"IntroImage", IntroImage, 63, sizeof IntroImage},
    {"MainMenuImage", MainMenuImage, 25, sizeof MainMenuImage},
    {"FixedArticleBannerImage", FixedArticleBannerImage, 8, sizeof FixedArticleBannerImage},
    {"TextsMenuImage", TextsMenuImage, 24, sizeof TextsMenuImage},
    {"ArticleHeaderImage", ArticleHeaderImage, 7, sizeof ArticleHeaderImage},
    {"ViewsMenuImage", ViewsMenuImage, 25, sizeof ViewsMenuImage},
    {"GalleryMenuImage", GalleryMenuImage, 24, sizeof GalleryMenuImage},
    {"TopTenImage", TopTenImage, 23, sizeof TopTenImage},
    {"TopFiveImage", TopFiveImage, 23, sizeof TopFiveImage},
    {"FarewellImage", FarewellImage, 17, sizeof FarewellImage},
};

// Colour numbers as they stand in either half of an attribute byte: the low four bits are the ink,
// the high four the paper.
constexpr uint8_t Black = 0, Blue = 1, Red = 4, Brown = 6;

// Columns and rows count from 1, as on the screens, and a row is 80 cells of two bytes. Column 3
// of row 2 is at 160 + 4 = 164, its attribute at 165. The caller must stay inside the image, as
// nothing is checked.
uint8_t Char(const uint8_t* image, int column, int row) {
    return image[(row - 1) * 160 + (column - 1) * 2];
}
uint8_t Attr(const uint8_t* image, int column, int row) {
    return image[(row - 1) * 160 + (column - 1) * 2 + 1];
}
// Cells follow one another without a gap, so a length that passes column 80 would run on into the
// next row.
std::string Text(const uint8_t* image, int column, int row, int length) {
    std::string s;
    for (int i = 0; i < length; ++i) s += static_cast<char>(Char(image, column + i, row));
    return s;
}

// A cell that shows nothing: a space on black.
bool Blank(const uint8_t* image, int column, int row) {
    // The ink does not matter, since a space shows none: attribute 0x07 passes and 0x17, with its
    // blue paper, does not.
    return Char(image, column, row) == ' ' && (Attr(image, column, row) >> 4) == Black;
}
// A cell that shows only `colour`: a space on it, or a full block in it.
bool Solid(const uint8_t* image, int column, int row, uint8_t colour) {
    // For brown, a space in 0x60 and a full block in 0x06 both pass, because they look the same on
    // the screen.
    const uint8_t ch = Char(image, column, row), a = Attr(image, column, row);
    return (ch == ' ' && (a >> 4) == colour) || (ch == 0xDB && (a & 0x0F) == colour);
}

// Compares each array with its row count at 160 bytes a row. The rows add up to 239, which gives
// the total of 38240 bytes.
TEST(Images, SizesAreTheCatalogs) {
    size_t total = 0;
    for (const Image& image : Catalog) {
        SCOPED_TRACE(image.name);
        EXPECT_EQ(image.bytes, static_cast<size_t>(image.rows) * 160);
        EXPECT_EQ(image.bytes % 160, 0u);
        total += image.bytes;
    }
    EXPECT_EQ(total, 38240u);
    EXPECT_EQ(sizeof IntroImage, 10080u);
    EXPECT_EQ(sizeof FarewellImage, 2720u);
}

TEST(Images, HoldOnlyTheArtsCharactersAndNoBlinkBit) {
    // The characters allowed beyond printable ASCII, as code page 437 bytes: shades, blocks, and a
    // few marks and corners.
    const std::string glyphs = "\xB0\xB1\xB2\xDB\xDC\xDD\xDE\xDF\xFE\xFA\xF9\xF2\xC0\xD9";
    for (const Image& image : Catalog) {
        for (int row = 1; row <= image.rows; ++row) {
            for (int column = 1; column <= 80; ++column) {
                const uint8_t ch = Char(image.cells, column, row);
                // Character 0 is refused too: it is below 0x20, and find does not count the
                // string's terminator.
                const bool allowed = (ch >= 0x20 && ch <= 0x7E) ||
                                     glyphs.find(static_cast<char>(ch)) != std::string::npos;
                EXPECT_TRUE(allowed)
                    << image.name << " column " << column << " row " << row << " holds " << int(ch);
                // With this bit set, a cell would blink or have a bright background, depending on
                // the display's mode.
                EXPECT_EQ(Attr(image.cells, column, row) & 0x80, 0)
                    << image.name << " column " << column << " row " << row;
            }
        }
    }
}

// --- areas the screens write over or need plain ------------------------------------------------

enum class Kind { Blank, SolidBrown, BlueField, Fill };

// A rectangle given by two corners, both included and counted from 1, with the rule its cells must
// keep.
struct Area {
    const char* what;
    const uint8_t* image;
    int column0, row0, column1, row1;
    Kind kind;
};

// GoogleTest finds this by the argument's type and prints the description for a failed case;
// without it the report would show the structure's raw bytes.
void PrintTo(const Area& a, std::ostream* out) {
    *out << a.what;
}

class Areas : public ::testing::TestWithParam<Area> {};

// Checks each cell on its own and carries on after a failure, so one run lists the whole damage
// done by an edit.
TEST_P(Areas, ArePlain) {
    const Area& a = GetParam();
    for (int row = a.row0; row <= a.row1; ++row) {
        for (int column = a.column0; column <= a.column1; ++column) {
            const uint8_t ch = Char(a.image, column, row), at = Attr(a.image, column, row);
            // Stays false unless a rule below accepts the cell, so a new Kind without a case here
            // fails instead of passing unnoticed.
            bool ok = false;
            switch (a.kind) {
            case Kind::Blank:
                ok = Blank(a.image, column, row);
                break;
            case Kind::SolidBrown:
                ok = Solid(a.image, column, row, Brown);
                break;
            case Kind::BlueField:
                // Blue blocks and background, and now and then a light shade on blue.
                ok = Solid(a.image, column, row, Blue) || (ch == 0xB0 && (at >> 4) == Blue);
                break;
            case Kind::Fill:
                // Only the character counts here; the fill may have any colours.
                ok = ch == ':';
                break;
            }
            EXPECT_TRUE(ok) << a.what << ": column " << column << " row " << row << " holds "
                            << int(ch) << " in attribute " << int(at);
        }
    }
}

// A region that is not a rectangle is split into several, as with the main menu's pocket. The top
// five's entries are plain from row 15 only, because rows 10 to 14 hold n/a in columns 60 to 62,
// and the plain part there starts at column 63. Tests are named by index, since the descriptions
// hold spaces and colons, which a test name may not; an area added in the middle renumbers those
// after it.
INSTANTIATE_TEST_SUITE_P(
    Plain, Areas,
    ::testing::Values(
        Area{"intro: rows 1 to 3", IntroImage, 1, 1, 80, 3, Kind::Blank},
        Area{"intro: welcome line margin", IntroImage, 1, 62, 18, 63, Kind::Blank},
        Area{"main menu: pocket", MainMenuImage, 2, 19, 14, 24, Kind::Blank},
        Area{"main menu: pocket, wider on rows 19 and 20", MainMenuImage, 15, 19, 16, 20,
             Kind::Blank},
        Area{"banner: after the first sign", FixedArticleBannerImage, 39, 3, 56, 3,
             Kind::SolidBrown},
        Area{"banner: after the second sign", FixedArticleBannerImage, 42, 4, 56, 4,
             Kind::SolidBrown},
        Area{"texts: row 6", TextsMenuImage, 1, 6, 80, 6, Kind::Blank},
        Area{"texts: row 8", TextsMenuImage, 1, 8, 80, 8, Kind::Fill},
        Area{"texts: row 21", TextsMenuImage, 1, 21, 80, 21, Kind::Fill},
        Area{"texts: row 23", TextsMenuImage, 1, 23, 80, 23, Kind::Blank},
        Area{"header: title run", ArticleHeaderImage, 12, 7, 43, 7, Kind::Blank},
        Area{"header: byline run", ArticleHeaderImage, 51, 7, 69, 7, Kind::Blank},
        Area{"views: the list", ViewsMenuImage, 9, 20, 22, 25, Kind::Blank},
        Area{"gallery: rows 21 to 24", GalleryMenuImage, 1, 21, 59, 24, Kind::Blank},
        Area{"top ten: rows 1 to 4", TopTenImage, 1, 1, 80, 4, Kind::Blank},
        Area{"top ten: left of the labels", TopTenImage, 50, 8, 56, 21, Kind::BlueField},
        Area{"top ten: the entries and Exit", TopTenImage, 61, 9, 80, 21, Kind::BlueField},
        Area{"top ten: after the labels", TopTenImage, 60, 9, 60, 21, Kind::BlueField},
        Area{"top ten: heading's row", TopTenImage, 69, 8, 80, 8, Kind::BlueField},
        Area{"top five: rows 1 to 4", TopFiveImage, 1, 1, 80, 4, Kind::Blank},
        Area{"top five: left of the labels", TopFiveImage, 50, 8, 56, 21, Kind::BlueField},
        Area{"top five: the entries and Exitz", TopFiveImage, 61, 15, 80, 21, Kind::BlueField},
        Area{"top five: after n/a", TopFiveImage, 63, 9, 80, 14, Kind::BlueField},
        Area{"farewell: row 1", FarewellImage, 1, 1, 80, 1, Kind::Blank},
        Area{"farewell: row 17", FarewellImage, 1, 17, 80, 17, Kind::Blank},
        Area{"farewell: margin of the thanks", FarewellImage, 1, 12, 7, 16, Kind::Blank}),
    [](const ::testing::TestParamInfo<Area>& info) { return std::to_string(info.index); });

// --- fixed labels --------------------------------------------------------------------------

struct Label {
    const char* what;
    const uint8_t* image;
    int column, row;
    // Compared byte for byte with the image's characters, so anything outside ASCII is written as
    // its code page 437 value.
    std::string text;
    int attribute; // -1: any
};

void PrintTo(const Label& l, std::ostream* out) {
    *out << l.what;
}

class Labels : public ::testing::TestWithParam<Label> {};

TEST_P(Labels, StandWhereTheScreensExpectThem) {
    const Label& l = GetParam();
    // The length read is the label's own, so what follows the label on its row is not checked
    // here. Areas covers the places where that matters.
    EXPECT_EQ(Text(l.image, l.column, l.row, static_cast<int>(l.text.size())), l.text) << l.what;
    // An attribute is compared for each character, so a label that changes colour halfway fails at
    // the character where it does.
    if (l.attribute >= 0) {
        for (size_t i = 0; i < l.text.size(); ++i) {
            EXPECT_EQ(Attr(l.image, l.column + static_cast<int>(i), l.row), l.attribute)
                << l.what << " character " << i + 1;
        }
    }
}

// Builds the labels of a ranking screen: the heading, then digits and a colon for ten places, with
// n/a after places 6 to 10 when only five are ranked. Both headings passed in are twelve
// characters long, so they take up columns 57 to 68 of row 8.
std::vector<Label> RankedLabels(const uint8_t* image, const char* heading, bool five) {
    std::vector<Label> labels = {{"heading", image, 57, 8, heading, -1}};
    for (int place = 1; place <= 10; ++place) {
        // The list runs upwards: place 1 stands on row 19 and place 10 on row 10.
        const int row = 20 - place;
        // Two digits for each place, 01 to 10, keep the colon in column 59.
        const std::string digits = (place < 10 ? "0" : "") + std::to_string(place);
        // Light green on blue for the digits; the colon after them is light cyan on the same blue.
        labels.push_back({"place digits", image, 57, row, digits, 0x1A});
        labels.push_back({"place colon", image, 59, row, ":", 0x1B});
        if (five && place > 5) labels.push_back({"no entry", image, 60, row, "n/a", -1});
    }
    return labels;
}

// Gathers the fixed labels and both rankings into one list for the test suite. The fields of a row
// join up: the exit field opens in column 2, Exit fills 3 to 6, and the fill with its bracket ends
// in column 13, where the rows above close their first field too.
std::vector<Label> AllLabels() {
    std::vector<Label> labels = {
        {"intro: the name", IntroImage, 30, 57, "Z i R K O", -1},
        {"banner: first label", FixedArticleBannerImage, 29, 3, "the shit", 0x60},
        {"banner: first sign", FixedArticleBannerImage, 38, 3, "\xF2", -1},
        {"banner: second label", FixedArticleBannerImage, 32, 4, "the jerk", 0x60},
        {"banner: second sign", FixedArticleBannerImage, 41, 4, "\xF2", -1},
        {"texts: heading 1", TextsMenuImage, 2, 7, "Short Name", 0x0F},
        {"texts: heading 2", TextsMenuImage, 16, 7, "Description", 0x0F},
        {"texts: heading 3", TextsMenuImage, 68, 7, "Author", 0x0F},
        {"texts: exit field", TextsMenuImage, 2, 22, "[", -1},
        {"texts: exit", TextsMenuImage, 3, 22, "Exit", 0x0F},
        {"texts: exit fill", TextsMenuImage, 7, 22, "::::::]", -1},
        {"header: left corner", ArticleHeaderImage, 1, 6, "\xC0", -1},
        {"header: dashes", ArticleHeaderImage, 2, 6, std::string(78, '-'), -1},
        {"header: right corner", ArticleHeaderImage, 80, 6, "\xD9", -1},
    };
    // These come after the 14 labels above, so the top ten's heading is the case with index 14.
    for (const Label& l : RankedLabels(TopTenImage, "Top 10 Fonts", false)) labels.push_back(l);
    for (const Label& l : RankedLabels(TopFiveImage, "Top 05 Pics ", true)) labels.push_back(l);
    return labels;
}

// ValuesIn copies the list, so the temporary vector may go; the descriptions and images the labels
// point to last for the whole program.
INSTANTIATE_TEST_SUITE_P(Fixed, Labels, ::testing::ValuesIn(AllLabels()),
                         [](const ::testing::TestParamInfo<Label>& info) {
                             return std::to_string(info.index);
                         });

// The issue's text articles as the texts list draws them, in index order.
struct ListedText {
    const char* description;
    const char* author;
};
// The position decides the row: the first entry belongs on row 9 and the twelfth on row 20. A
// change of order or number here has to go with the art and with the loop that reads this table.
const ListedText IssueTexts[] = {
    {"Words from the editor on issue five", "kRuSh"},
    {"How palette fades work, port by port", "lowbyte"},
    {"Blink bit or bright background: a history", "quintessa"},
    {"Who is drawing what, and where, this season", "kRuSh"},
    {"Boards worth the long distance bill", "n0rthstar"},
    {"Ten questions for Vexel, our cover artist", "mauve"},
    {"Drawing light with the four shade blocks", "vexel"},
    {"Twice the rows: half blocks done right", "halftone"},
    {"Block letter logos from sketch to final", "bitfrost"},
    {"Four art packs from last month, rated", "ctrlfreak"},
    {"On rippers, and why credit matters", "kRuSh"},
    {"Hellos to friends, groups and boards", "kRuSh"},
};

// Each row has three bracketed fields: columns 3 to 12, 17 to 64 and 69 to 78. The brackets of all
// three are checked, but the contents only of the last two, the description and the author.
TEST(TextsMenuImage, RowsNineToTwentyHoldTheFormOfEachText) {
    for (int i = 0; i < 12; ++i) {
        const int row = 9 + i;
        SCOPED_TRACE("row " + std::to_string(row));
        for (int column : {2, 16, 68}) EXPECT_EQ(Char(TextsMenuImage, column, row), '[');
        for (int column : {13, 65, 79}) EXPECT_EQ(Char(TextsMenuImage, column, row), ']');
        std::string description = IssueTexts[i].description;
        // Pads the text with the fill character to the field's 48 columns, as the art does. The
        // author is treated alike at 10, so kRuSh becomes kRuSh and five colons.
        description.resize(48, ':');
        std::string author = IssueTexts[i].author;
        author.resize(10, ':');
        EXPECT_EQ(Text(TextsMenuImage, 17, row, 48), description);
        EXPECT_EQ(Text(TextsMenuImage, 69, row, 10), author);
    }
}

TEST(TextsMenuImage, TitleLineNamesTheMagazineAndIssue) {
    // The whole row is searched, so the words may move along it but must not leave it.
    const std::string line = Text(TextsMenuImage, 1, 5, 80);
    EXPECT_NE(line.find("ZiRKO"), std::string::npos) << line;
    EXPECT_NE(line.find("issue 5"), std::string::npos) << line;
    EXPECT_NE(line.find("kRuSh"), std::string::npos) << line;
}

TEST(GalleryMenuImage, BoxHoldsTheNameAndIssue) {
    std::string box;
    // Columns 58 to 80 of each row. The line break between rows keeps a name from being found
    // across the end of one and the start of the next, and makes the failure message readable.
    for (int row = 20; row <= 24; ++row) box += Text(GalleryMenuImage, 58, row, 23) + "\n";
    EXPECT_NE(box.find("Z i R K O"), std::string::npos) << box;
    EXPECT_NE(box.find('5'), std::string::npos) << box;
}

// Together with the blank margin in columns 1 to 7, checked by Areas, this fixes the start of
// these rows at exactly column 8. Row 15 is left out and may have a space there.
TEST(FarewellImage, TextRowsStartAtColumnEight) {
    for (int row : {12, 13, 14, 16}) {
        EXPECT_NE(Char(FarewellImage, 8, row), ' ') << "row " << row;
    }
    const std::string name = Text(FarewellImage, 1, 9, 80);
    EXPECT_NE(name.find("Z i R K O"), std::string::npos) << name;
    EXPECT_NE(name.find('5'), std::string::npos) << name;
    EXPECT_NE(Text(FarewellImage, 1, 16, 80).find("kRuSh"), std::string::npos);
}

// Areas requires columns 1 to 18 of these rows to be blank, so a character in column 19 is the
// first on its line.
TEST(IntroImage, WelcomeAndCreditLinesStartAtColumn19) {
    for (int row : {62, 63}) EXPECT_NE(Char(IntroImage, 19, row), ' ') << "row " << row;
}

TEST(FixedArticleBannerImage, EndsShowOnlyCyanAndRed) {
    for (int row = 2; row <= 7; ++row) {
        for (int column = 1; column <= 80; ++column) {
            // Skips columns 27 to 56, where the signs and their labels stand, leaving the left
            // end, 1 to 26, and the right end, 57 to 80.
            if (column > 26 && column < 57) continue;
            const uint8_t ch = Char(FixedArticleBannerImage, column, row);
            const uint8_t a = Attr(FixedArticleBannerImage, column, row);
            // The colours the cell shows: its paper for a space, its ink for a full block.
            std::vector<uint8_t> shown;
            // A shade or half block shows both of its colours, so both are collected. A full block
            // in 0x64 counts only as red, and a space in 0x34 only as cyan.
            if (ch != 0xDB) shown.push_back(a >> 4);
            if (ch != ' ') shown.push_back(a & 0x0F);
            for (uint8_t colour : shown) {
                // 3 is cyan and 11 light cyan, so either brightness is accepted, but red only in
                // its dark form.
                EXPECT_TRUE(colour == Red || colour == 3 || colour == 11)
                    << "column " << column << " row " << row << " shows colour " << int(colour);
            }
        }
    }
}

} // namespace
