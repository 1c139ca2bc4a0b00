// The sample issue in sample/: the committed ARTICLES.DAT is what its manifest and sources
// build, its index holds the records the reader's screens look for, and the reader opens it.
#include "tests/support/SimRun.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string SampleDir = TEXTZINE_SAMPLE_DIR;

struct Record {
    std::string title, byline;
    int category;
    int32_t bodyOffset, bodyLength;
};

// The index as the reader takes it: tagged 84-byte records from the start of the file.
std::vector<Record> ReadIndex(const std::string& file) {
    static const uint8_t tag[9] = {0x54, 0x31, 0x91, 0xEB, 0x94, 0x88, 0xA3, 0x35, 0x56};
    std::vector<Record> records;
    for (size_t at = 0; at + 84 <= file.size() && std::memcmp(file.data() + at, tag, 9) == 0;
         at += 84) {
        const char* r = file.data() + at;
        Record record;
        record.title.assign(r + 10, std::min<size_t>(static_cast<uint8_t>(r[9]), 30));
        record.byline.assign(r + 41, std::min<size_t>(static_cast<uint8_t>(r[40]), 30));
        record.category = static_cast<uint8_t>(r[75]);
        std::memcpy(&record.bodyOffset, r + 76, 4);
        std::memcpy(&record.bodyLength, r + 80, 4);
        records.push_back(record);
    }
    return records;
}

struct Expected {
    const char* title;
    const char* byline;
    int category;
};

// The issue's records in index order: the fixed articles, the texts list, the views list,
// and the gallery's places.
constexpr Expected IssueRecords[] = {
    {"NEWS", "kRuSh", 2},
    {"LEAVING", "kRuSh", 2},
    {"EDITORIAL", "kRuSh", 1},
    {"VGA DAC", "lowbyte", 1},
    {"ICECOLOR", "quintessa", 1},
    {"SCENE MAP", "kRuSh", 1},
    {"BBS LIST", "n0rthstar", 1},
    {"INTERVIEW", "mauve", 1},
    {"SHADING", "vexel", 1},
    {"HALFBLOCK", "halftone", 1},
    {"FONTS", "bitfrost", 1},
    {"REVIEWS", "ctrlfreak", 1},
    {"RANT", "kRuSh", 1},
    {"GREETS", "kRuSh", 1},
    {"Night City", "n0rthstar", 3},
    {"Red Dragon", "vexel", 3},
    {"Lighthouse", "halftone", 3},
    {"Cyber Skull", "ctrlfreak", 3},
    {"Sea Serpent", "mauve", 3},
    {"#1", "kRuSh", 4},
    {"#2", "vexel", 4},
    {"#3", "halftone", 4},
    {"#4", "Multiple Artists", 4},
    {"#5", "quintessa", 4},
    {"#6", "bitfrost", 4},
    {"#7", "n0rthstar", 4},
    {"#8", "mauve", 4},
    {"#9", "lowbyte", 4},
    {"#10", "ctrlfreak", 4},
    {"#1 LOGO", "kRuSh", 4},
    {"#2 LOGO", "vexel", 4},
    {"#3 LOGO", "quintessa", 4},
    {"#4 LOGO", "lowbyte", 4},
    {"#5 LOGO", "bitfrost", 4},
};
constexpr int RecordCount = sizeof IssueRecords / sizeof IssueRecords[0];

class SampleIssue : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = MakeRunDir();
        committed = ReadAll(SampleDir + "/ARTICLES.DAT");
        ASSERT_FALSE(committed.empty()) << "no " << SampleDir << "/ARTICLES.DAT";
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::filesystem::path dir;
    std::string committed;
};

TEST_F(SampleIssue, RebuildsByteForByteFromItsSources) {
    std::string output;
    const std::filesystem::path rebuilt = dir / "ARTICLES.DAT";
    const int status = RunCommand(std::string("'") + TEXTZINE_PACK + "' build '" + SampleDir +
                                      "/issue.toml' -o '" + rebuilt.string() + "'",
                                  output, dir);
    ASSERT_EQ(status, 0) << output;
    // No warnings either: the issue fills every screen the reader has for it. The one line is
    // the summary.
    EXPECT_EQ(output.rfind("textzine-pack: wrote ", 0), 0u) << output;
    EXPECT_EQ(output.find('\n'), output.size() - 1) << output;
    const std::string bytes = ReadAll(rebuilt);
    ASSERT_EQ(bytes.size(), committed.size());
    EXPECT_TRUE(bytes == committed) << "sample/ARTICLES.DAT is not what its sources build";
}

TEST_F(SampleIssue, IndexHoldsEveryArticleInOrder) {
    const std::vector<Record> index = ReadIndex(committed);
    ASSERT_EQ(static_cast<int>(index.size()), RecordCount);
    for (int k = 0; k < RecordCount; ++k) {
        SCOPED_TRACE(IssueRecords[k].title);
        EXPECT_EQ(index[k].title, IssueRecords[k].title);
        EXPECT_EQ(index[k].byline, IssueRecords[k].byline);
        EXPECT_EQ(index[k].category, IssueRecords[k].category);
        ASSERT_GE(index[k].bodyOffset, 84 * RecordCount);
        ASSERT_LE(static_cast<size_t>(index[k].bodyOffset) + index[k].bodyLength, committed.size());
        EXPECT_EQ(index[k].bodyLength % 160, 0);
        // Every cell of a body is drawn: no character 0, and no blinking attribute.
        for (int32_t at = 0; at < index[k].bodyLength; at += 2) {
            const uint8_t ch = static_cast<uint8_t>(committed[index[k].bodyOffset + at]);
            const uint8_t attr = static_cast<uint8_t>(committed[index[k].bodyOffset + at + 1]);
            ASSERT_NE(ch, 0) << "cell " << at / 2;
            ASSERT_EQ(attr & 0x80, 0) << "cell " << at / 2;
        }
    }
}

TEST_F(SampleIssue, LengthsSuitTheWindowsThatShowThem) {
    const std::vector<Record> index = ReadIndex(committed);
    ASSERT_EQ(static_cast<int>(index.size()), RecordCount);
    auto rows = [&](const char* title) {
        for (const Record& r : index) {
            if (r.title == title) return r.bodyLength / 160;
        }
        return -1;
    };
    EXPECT_EQ(rows("GREETS"), 409); // the largest body the format holds
    EXPECT_LT(rows("RANT"), 17);    // shorter than the 17-row window of a text
    int longerThanWindow = 0;
    for (const Record& r : index) {
        SCOPED_TRACE(r.title);
        if (r.category == 1 && r.bodyLength / 160 > 17) ++longerThanWindow;
        // Pictures fill the whole screen at least.
        if (r.category == 3 || r.category == 4) {
            EXPECT_GE(r.bodyLength / 160, 25);
        }
    }
    EXPECT_GE(longerThanWindow, 10);
}

TEST_F(SampleIssue, ListShowsEveryArticle) {
    std::string output;
    const int status = RunCommand(
        std::string("'") + TEXTZINE_PACK + "' list '" + SampleDir + "/ARTICLES.DAT'", output, dir);
    ASSERT_EQ(status, 0) << output;
    std::istringstream lines(output);
    std::string line;
    std::getline(lines, line); // the heading
    for (int k = 0; k < RecordCount; ++k) {
        ASSERT_TRUE(std::getline(lines, line)) << "no line for record " << k;
        std::istringstream fields(line);
        int number = -1;
        fields >> number;
        EXPECT_EQ(number, k) << line;
        EXPECT_NE(line.find(std::string("  ") + IssueRecords[k].title + " "), std::string::npos)
            << line;
        EXPECT_NE(line.find(IssueRecords[k].byline), std::string::npos) << line;
    }
    EXPECT_NE(output.find("34 record(s); nothing lies outside the format."), std::string::npos)
        << output;
}

// The reader on the sample: the texts list, the first article under its header, back out
// through the farewell article to the end.
TEST_F(SampleIssue, ReaderOpensTheTextsListAndAnArticle) {
    std::filesystem::copy_file(SampleDir + "/ARTICLES.DAT", dir / "ARTICLES.DAT");
    const SimResult r = RunSim(dir, "frames 200\ntap Enter\nframes 300\n" // leave the intro
                                    "tap Down\nframes 300\ntap Enter\nframes 300\n" // The Texts
                                    "shot list\n"
                                    "tap Enter\nframes 300\nshot article\n"      // the editorial
                                    "tap Esc\nframes 300\ntap Esc\nframes 300\n" // back to the menu
                                    "tap Esc\nframes 300\n" // leave: the farewell
                                    "tap Enter\nframes 300\ntap Enter\nframes 300\n");
    EXPECT_EQ(r.status, 0) << r.stderrText;
    EXPECT_EQ(r.stdoutBytes, "");
    // The list: the twelve titles, padded to ten characters, from row 9; the exit on row 22.
    for (int k = 0; k < 12; ++k) {
        std::string title = IssueRecords[2 + k].title;
        title.resize(10, ' ');
        EXPECT_EQ(r.Text(3, 9 + k, 10, "list"), title);
    }
    EXPECT_EQ(r.Text(3, 22, 5, "list"), "Exit ");
    // The article: title and byline in the header, the body's first rows in the window.
    EXPECT_EQ(r.Text(14, 7, 9, "article"), "EDITORIAL");
    EXPECT_EQ(r.Text(53, 7, 5, "article"), "kRuSh");
    const Record editorial = ReadIndex(committed)[2];
    const std::string screen = r.Screen("article");
    ASSERT_EQ(screen.size(), 4000u);
    EXPECT_EQ(screen.substr(8 * 160, 17 * 160), committed.substr(editorial.bodyOffset, 17 * 160));
}

} // namespace
