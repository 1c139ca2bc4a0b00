// Looking at an issue without the reader: an article as text and as a picture, and the contact
// sheet of the sample issue checked against the article pictures.
#include "tools/pack/PackPictures.h"

#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

namespace {

// Checks the picture and text views of an issue in two ways. Single rows of cells go straight to
// the text conversion, while the sample issue goes through the pack tool as a child process, whose
// files are then read back. The sample is also listed in-process, and its record count and body
// lengths say how many lines, rows and tiles the tool's output must have.
const std::string Sample = TEXTZINE_SAMPLE_DIR "/ARTICLES.DAT";

// Gives one screen row of 160 bytes, character then attribute for 80 columns. Short text is filled
// up with blanks, and text past 80 characters is dropped.
std::vector<uint8_t> Row(const std::string& characters, uint8_t attribute = 0x07) {
    std::vector<uint8_t> row;
    for (int c = 0; c < 80; ++c) {
        row.push_back(c < static_cast<int>(characters.size()) ? static_cast<uint8_t>(characters[c])
                                                              : ' ');
        row.push_back(attribute);
    }
    return row;
}

struct TextCase {
    const char* name;
    std::string row; // the characters of one row, blanks after them
    const char* text;
};
void PrintTo(const TextCase& c, std::ostream* out) {
    *out << c.name;
}

// Rows with a NUL inside are built with an explicit length, because a plain literal would end at
// the NUL: "a\0b" with length 3 keeps its b.
const TextCase TextCases[] = {
    {"TrailingBlanksTrimmed", "ab  ", "ab\n"},
    {"NulAndFFTrimmedAsBlanks", std::string("ab\0\xFF ", 5), "ab\n"},
    {"BlanksInsideKept", "a  b", "a  b\n"},
    {"NulInsideIsASpace", std::string("a\0b", 3), "a b\n"},
    {"BlockAndBoxCharacters", "\xDB\xB0\xC9\xCD",
     "\xE2\x96\x88\xE2\x96\x91\xE2\x95\x94\xE2\x95\x90\n"},
    {"ControlGlyphs", "\x01\x03", "\xE2\x98\xBA\xE2\x99\xA5\n"},
    {"BlankRowIsAnEmptyLine", "", "\n"},
};

class ArticleAsText : public ::testing::TestWithParam<TextCase> {};

TEST_P(ArticleAsText, OneLineARowAsThePcDrawsIt) {
    EXPECT_EQ(ArticleText(Row(GetParam().row), 1), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Pack, ArticleAsText, ::testing::ValuesIn(TextCases),
                         [](const auto& info) { return std::string(info.param.name); });

bool ReadPng(const std::filesystem::path& path, ScreenPicture& picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // The format has to be set before the buffer is sized, since PNG_IMAGE_SIZE multiplies by its
    // channels: RGB gives 3 bytes a pixel, whatever the file itself stores.
    image.format = PNG_FORMAT_RGB;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.pixels.assign(PNG_IMAGE_SIZE(image), 0);
    const bool ok = png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

class SampleViews : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = MakeTempDir("textzine-views");
        std::ifstream in(Sample, std::ios::binary);
        const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
        listing = ListIssue(file);
        ASSERT_FALSE(listing.records.empty()) << Sample;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Returns the tool's exit code, or -1 when it did not exit normally. The arguments go to the
    // shell as they are, so callers put quotes around paths.
    int Pack(const std::string& arguments) {
        const std::string command =
            "'" TEXTZINE_PACK "' " + arguments + " 2>'" + (dir / "stderr.txt").string() + "'";
        const int raw = std::system(command.c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

    std::filesystem::path dir;
    IssueListing listing;
};

TEST_F(SampleViews, TextHasEveryRowAndNoTrailingBlank) {
    const ListedRecord& news = listing.records[0];
    ASSERT_EQ(Pack("extract '" + Sample + "' 0 '" + (dir / "news.txt").string() + "'"), 0);
    std::ifstream in(dir / "news.txt");
    std::string line;
    int lines = 0;
    bool named = false;
    while (std::getline(in, line)) {
        ++lines;
        EXPECT_TRUE(line.empty() || line.back() != ' ') << "line " << lines;
        named |= line.find("ZiRKO") != std::string::npos;
    }
    // A row is 80 cells of 2 bytes, so a body of 4000 bytes must give 25 lines.
    EXPECT_EQ(lines, news.bodyLength / 160);
    EXPECT_TRUE(named);
}

TEST_F(SampleViews, SheetTilesAreTheArticlePicturesAtHalfSize) {
    ASSERT_EQ(Pack("preview '" + Sample + "' -o '" + (dir / "sheet.png").string() + "'"), 0);
    ScreenPicture sheet;
    ASSERT_TRUE(ReadPng(dir / "sheet.png", sheet));
    const int count = static_cast<int>(listing.records.size());
    // Rounds up, so a last row that is only partly filled still counts.
    const int sheetRows = (count + SheetColumns - 1) / SheetColumns;
    // A gap stands on both sides of each tile, hence one gap more than there are tiles across.
    EXPECT_EQ(sheet.width, SheetColumns * TileWidth + (SheetColumns + 1) * TileGap);
    EXPECT_EQ(sheet.height, sheetRows * (TileHeight + LabelRows * 16) + (sheetRows + 1) * TileGap);

    // One text (shorter than 25 rows or not) and one picture, against extract's picture.
    for (const int k : {2, count - 1}) {
        const ListedRecord& record = listing.records[static_cast<size_t>(k)];
        const std::filesystem::path png = dir / ("record" + std::to_string(k) + ".png");
        ASSERT_EQ(Pack("extract '" + Sample + "' " + std::to_string(k) + " '" + png.string() + "'"),
                  0);
        ScreenPicture full;
        ASSERT_TRUE(ReadPng(png, full));
        const int rows = record.bodyLength / 160;
        ASSERT_EQ(full.width, 720);
        ASSERT_EQ(full.height, rows * 16);
        const int x0 = TileGap + (k % SheetColumns) * (TileWidth + TileGap);
        const int y0 = TileGap + (k / SheetColumns) * (TileHeight + LabelRows * 16 + TileGap);
        // Differences are counted and checked once a tile, so a shifted tile gives one failure
        // instead of one for each pixel.
        int differ = 0;
        for (int y = 0; y < TileHeight; ++y) {
            for (int x = 0; x < TileWidth; ++x) {
                for (int c = 0; c < 3; ++c) {
                    // Below the end of a short article the tile must be black, so samples past the
                    // picture's height count as 0.
                    auto at = [&](int px, int py) {
                        return py < full.height
                                   ? full.pixels[(static_cast<size_t>(py) * 720 + px) * 3 + c]
                                   : 0;
                    };
                    // Each tile pixel is the mean of a 2 by 2 block, rounded to nearest by the
                    // added 2: one sample of 170 and three of 0 give 172 / 4 = 43, where plain
                    // division would give 42.
                    const int expected = (at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) +
                                          at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1) + 2) /
                                         4;
                    differ +=
                        sheet
                            .pixels[(static_cast<size_t>(y0 + y) * sheet.width + x0 + x) * 3 + c] !=
                        expected;
                }
            }
        }
        EXPECT_EQ(differ, 0) << "tile " << k;
    }

    // The labels: a fixed title's on blue, another's on black.
    auto labelBackground = [&](int k) {
        // Samples the label's last pixel column, on its second pixel row, where the background is
        // expected to show.
        const int x = TileGap + (k % SheetColumns) * (TileWidth + TileGap) + TileWidth - 1;
        const int y =
            TileGap + (k / SheetColumns) * (TileHeight + LabelRows * 16 + TileGap) + TileHeight + 1;
        const uint8_t* p = sheet.pixels.data() + (static_cast<size_t>(y) * sheet.width + x) * 3;
        return std::vector<int>{p[0], p[1], p[2]};
    };
    // The colours below mean something only if record 0 has a fixed title and record 2 has not, so
    // the sample is checked for that first.
    ASSERT_TRUE(IsFixedTitle(listing.records[0].title));
    ASSERT_FALSE(IsFixedTitle(listing.records[2].title));
    EXPECT_EQ(labelBackground(0), (std::vector<int>{0, 0, 170}));
    EXPECT_EQ(labelBackground(2), (std::vector<int>{0, 0, 0}));
}

TEST(FixedTitles, AsTheReaderLooksThemUp) {
    for (const char* title : {"NEWS", "news", "Leaving", "#1", "#10", "#5 logo"})
        EXPECT_TRUE(IsFixedTitle(title)) << title;
    // Letter case is ignored but nothing else is: a trailing blank, a leading zero, a missing
    // blank before LOGO or a number past 10 (past 5 for a logo) makes another title.
    for (const char* title : {"NEWS ", "#0", "#11", "#01", "#6 LOGO", "#1LOGO", ""})
        EXPECT_FALSE(IsFixedTitle(title)) << title;
}

} // namespace
