// The issue builder: its rules, its layout, its reports, and its command line.
#include "tools/pack/Pack.h"

#include "articles/ArticleFormat.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Tests the issue builder from the inside and from the outside. The first half calls its functions
// on articles, manifests and record bytes made in memory, and looks at the returned bytes and
// collected messages. The second half runs the command in a scratch folder of its own and looks at
// exit codes, both output streams and the files left behind. Many tests are tables of cases, where
// an empty expected message means that the input must be accepted. Bodies are made of 160-byte
// rows, character and attribute in turn, with characters that repeat every three cells.
std::vector<uint8_t> Rows(int rows, uint8_t fill = 'a') {
    std::vector<uint8_t> body;
    for (int i = 0; i < rows * 80; ++i) {
        body.push_back(static_cast<uint8_t>(fill + i % 3));
        body.push_back(0x1E);
    }
    return body;
}

// Fills in the place text as well, because the rule tests look for "issue.toml: article" in the
// errors. The byline is always the same five characters, which the layout test relies on when it
// expects 5 in the length byte.
IssueArticle Article(const std::string& title, uint8_t category, std::vector<uint8_t> body) {
    IssueArticle a;
    a.where = "issue.toml: article \"" + title + "\"";
    a.title = title;
    a.byline = "kRuSh";
    a.category = category;
    a.body = std::move(body);
    return a;
}

// Reads a 32-bit little-endian field. The top byte is widened to unsigned before the shift so that
// it can reach the sign bit: four bytes of FF come back as -1, and 54 00 00 00 as 84.
int32_t Field32(const std::vector<uint8_t>& file, size_t at) {
    return static_cast<int32_t>(file[at] | (file[at + 1] << 8) | (file[at + 2] << 16) |
                                (static_cast<uint32_t>(file[at + 3]) << 24));
}

// True when at least one message holds the part. An empty part matches any message, yet an empty
// list still gives false.
bool Contains(const std::vector<std::string>& messages, const std::string& part) {
    for (const std::string& m : messages) {
        if (m.find(part) != std::string::npos) return true;
    }
    return false;
}

std::string Joined(const std::vector<std::string>& messages) {
    std::string all;
    for (const std::string& m : messages) all += m + "\n";
    return all;
}

// --- layout -------------------------------------------------------------------------------------

TEST(PackLayout, IndexThenBodiesInIndexOrderWithZerosInUnusedBytes) {
    PackMessages messages;
    // The three bodies start from different letters, so no two are equal. Equal bodies would be
    // stored once, and the running offset below would no longer fit.
    const std::vector<IssueArticle> articles = {Article("NEWS", 2, Rows(2)),
                                                Article("Night City", 3, Rows(25, 'x')),
                                                Article("EDITORIAL", 1, Rows(1, 'e'))};
    const std::vector<uint8_t> file = PackIssue(articles, messages);
    ASSERT_TRUE(messages.errors.empty()) << Joined(messages.errors);
    const size_t index = 3 * RecordSize;
    // The index takes 3 * 84 = 252 bytes and the bodies 28 * 160 = 4480, so the file is 4732 bytes
    // long.
    ASSERT_EQ(file.size(), index + (2 + 25 + 1) * 160u);
    size_t offset = index;
    for (size_t k = 0; k < 3; ++k) {
        // Layout of a record after its tag: title length at byte 9 and its text from 10 to 39,
        // byline length at 40 and its text from 41 to 70, four reserved bytes, the category at 75,
        // then the body's offset at 76 and its length at 80.
        const uint8_t* r = file.data() + k * RecordSize;
        EXPECT_TRUE(HasRecordTag(r));
        EXPECT_EQ(r[9], articles[k].title.size());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(r + 10), r[9]), articles[k].title);
        // The bytes after a short title must be 0, not left-over memory, or the same issue could
        // give different files.
        for (int i = 10 + r[9]; i < 40; ++i) EXPECT_EQ(r[i], 0) << "title byte " << i;
        EXPECT_EQ(r[40], 5);
        for (int i = 41 + 5; i < 71; ++i) EXPECT_EQ(r[i], 0) << "byline byte " << i;
        for (int i = 71; i < 75; ++i) EXPECT_EQ(r[i], 0) << "reserved byte " << i;
        EXPECT_EQ(r[75], articles[k].category);
        EXPECT_EQ(Field32(file, k * RecordSize + 76), static_cast<int32_t>(offset));
        EXPECT_EQ(Field32(file, k * RecordSize + 80),
                  static_cast<int32_t>(articles[k].body.size()));
        EXPECT_TRUE(std::equal(articles[k].body.begin(), articles[k].body.end(),
                               file.begin() + static_cast<long>(offset)));
        // The bodies follow each other without gaps: the offsets run 252, 572 and 4572, and the
        // last body ends at 4732, the end of the file.
        offset += articles[k].body.size();
    }
    // The listing is a second reader of the same bytes, so what the builder writes must also lie
    // within the format as the listing judges it.
    const IssueListing listing = ListIssue(file);
    EXPECT_EQ(listing.taggedRecords, 3);
    EXPECT_TRUE(listing.findings.empty()) << Joined(listing.findings);
}

TEST(PackLayout, IdenticalBodiesAreSharedAndEmptyOnesTakeNoBytes) {
    PackMessages messages;
    const std::vector<uint8_t> file = PackIssue(
        {Article("A", 1, Rows(2)), Article("B", 0, {}), Article("C", 3, Rows(2))}, messages);
    ASSERT_TRUE(messages.errors.empty());
    // Two bodies of 320 bytes are given but only one is stored: 252 + 320 = 572 bytes, not 892.
    EXPECT_EQ(file.size(), 3 * RecordSize + 320u);
    EXPECT_EQ(Field32(file, 76), Field32(file, 2 * RecordSize + 76));
    EXPECT_EQ(Field32(file, RecordSize + 80), 0);
    // The offset of an empty body is not fixed to one value, but it must not point past the end of
    // the file.
    EXPECT_LE(Field32(file, RecordSize + 76), static_cast<int32_t>(file.size()));
}

TEST(PackLayout, FirstBodyThatBeginsWithTheTagIsKeptApartFromTheIndex) {
    // A body that starts with the tag looks like one more record when it stands right behind the
    // index. The listing must still count 2 records here, not 3.
    std::vector<uint8_t> tagged = Rows(1);
    std::copy(std::begin(RecordTag), std::end(RecordTag), tagged.begin());
    PackMessages messages;
    const std::vector<uint8_t> file =
        PackIssue({Article("A", 1, tagged), Article("B", 1, Rows(1))}, messages);
    ASSERT_TRUE(messages.errors.empty());
    // A block of 84 zeros follows the index, and the bodies after it.
    EXPECT_EQ(file.size(), 2 * RecordSize + RecordSize + 320u);
    // Without the block of zeros the first body would start at 168; with it, at 252.
    EXPECT_EQ(Field32(file, 76), 3 * RecordSize);
    const IssueListing listing = ListIssue(file);
    EXPECT_EQ(listing.taggedRecords, 2);
    EXPECT_TRUE(listing.findings.empty()) << Joined(listing.findings);
}

TEST(PackLayout, OnlyEmptyBodiesEndTheFileAtTheIndex) {
    PackMessages messages;
    const std::vector<uint8_t> file =
        PackIssue({Article("A", 1, {}), Article("B", 1, {})}, messages);
    EXPECT_EQ(file.size(), 2u * RecordSize);
    // With no body bytes to store, the offset is the file's own size, 168, and no separating block
    // is added.
    EXPECT_EQ(Field32(file, 76), 2 * RecordSize);
}

// --- the rules a builder keeps ------------------------------------------------------------------

struct RuleCase {
    // Also becomes the last part of the test's name, where GoogleTest takes only letters, digits
    // and underscores.
    const char* name;
    std::vector<IssueArticle> articles;
    const char* error; // a part of the message; empty when the issue is accepted
};
// GoogleTest finds this overload through the argument's type, so it has to stand in the same
// namespace as the struct. Failures then show the case's name instead of its raw contents.
void PrintTo(const RuleCase& c, std::ostream* out) {
    *out << c.name;
}

// The titles are numbered from T0 and so differ from each other. The number of records is then the
// one rule that such an issue can break.
std::vector<IssueArticle> Many(int count) {
    std::vector<IssueArticle> articles;
    for (int k = 0; k < count; ++k) articles.push_back(Article("T" + std::to_string(k), 0, {}));
    return articles;
}

// Works on its own copy, so it can wrap a call to Article within a table entry.
IssueArticle WithByline(IssueArticle a, const std::string& byline) {
    a.byline = byline;
    return a;
}

// Most limits are tried on both sides. 409 rows are 65440 bytes and fit below 65528, while 410
// rows are 65600 and do not. "A[" and "a{" must stay different titles: [ and { lie 32 apart in
// ASCII just as A and a do, so folding case by that bit alone, without asking for a letter, would
// make them equal.
const RuleCase RuleCases[] = {
    {"255RecordsFit", Many(255), ""},
    {"256RecordsAreRefused", Many(256), "at most 255 records"},
    {"Title30Fits", {Article(std::string(30, 'T'), 1, {})}, ""},
    {"Title31IsRefused", {Article(std::string(31, 'T'), 1, {})}, "at most 30"},
    {"Byline31IsRefused", {WithByline(Article("A", 1, {}), std::string(31, 'b'))}, "at most 30"},
    {"TitlesEqualIgnoringCase",
     {Article("News", 1, {}), Article("NEWS", 2, {})},
     "equals that of issue.toml: article \"News\""},
    {"TitlesThatDifferBeyondAToZ", {Article("A[", 1, {}), Article("a{", 1, {})}, ""},
    {"Body409RowsFits", {Article("GREETS", 1, Rows(409))}, ""},
    {"Body410RowsIsRefused", {Article("GREETS", 1, Rows(410))}, "at most 65528 bytes (409 rows)"},
    {"BodyOfPartRowsIsRefused",
     {Article("ODD", 1, std::vector<uint8_t>(161, 1))},
     "whole 160-byte rows"},
};

class PackRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(PackRules, RefusedWithTheEntryAndTheRule) {
    const RuleCase& c = GetParam();
    PackMessages messages;
    const std::vector<uint8_t> file = PackIssue(c.articles, messages);
    if (std::string(c.error).empty()) {
        EXPECT_TRUE(messages.errors.empty()) << Joined(messages.errors);
        // Only a lower bound is checked, since the size of the bodies differs from case to case;
        // the index alone takes 84 bytes a record.
        EXPECT_EQ(file.size() >= c.articles.size() * RecordSize, true);
    } else {
        // A refused issue gives no bytes at all, so a caller cannot write half an issue by
        // mistake.
        EXPECT_TRUE(file.empty());
        EXPECT_TRUE(Contains(messages.errors, c.error)) << Joined(messages.errors);
        // The rule alone is not enough: an error must also say which entry broke it.
        EXPECT_TRUE(Contains(messages.errors, "issue.toml: article")) << Joined(messages.errors);
    }
}

INSTANTIATE_TEST_SUITE_P(Pack, PackRules, ::testing::ValuesIn(RuleCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- what the reader's screens can show ---------------------------------------------------------

std::vector<IssueArticle> ShowableIssue() {
    // An issue that draws no warning, with fixed positions that the cases below index: 0 NEWS, 1
    // LEAVING, 2 to 13 the twelve texts, 14 to 18 the five pictures, 19 to 28 the numbers #1 to
    // #10, and 29 to 33 the logos. That makes 34 records, so the first one appended is record 34.
    // Changing the order here shifts what the cases edit.
    std::vector<IssueArticle> a = {Article("NEWS", 2, {}), Article("LEAVING", 2, {})};
    for (int k = 1; k <= 12; ++k) a.push_back(Article("TEXT" + std::to_string(k), 1, {}));
    for (int k = 1; k <= 5; ++k) a.push_back(Article("PIC" + std::to_string(k), 3, {}));
    for (int k = 1; k <= 10; ++k) a.push_back(Article("#" + std::to_string(k), 4, {}));
    for (int k = 1; k <= 5; ++k) a.push_back(Article("#" + std::to_string(k) + " logo", 4, {}));
    return a;
}

struct ScreenCase {
    const char* name;
    // Edits the showable issue in place, so a case states only how it departs from an issue
    // without warnings.
    std::function<void(std::vector<IssueArticle>&)> change;
    const char* warning;
};
void PrintTo(const ScreenCase& c, std::ostream* out) {
    *out << c.name;
}

const ScreenCase ScreenCases[] = {
    {"AllThereNoWarning", [](auto&) {}, ""},
    {"SixteenTexts",
     [](auto& a) {
         // Four more texts bring the twelve to 16, one more than the list holds, so the last one
         // is the one left out. Its label is quoted as it is given here; the number in it is not
         // worked out from the position.
         for (int k = 13; k <= 16; ++k) a.push_back(Article("T" + std::to_string(k), 1, {}));
         a.back().label = "record 34 \"T16\" (t16.txt)";
     },
     "16 text articles: the texts list holds the first 15, all the screen has room for; reached "
     "nowhere: record 34 \"T16\" (t16.txt)"},
    {"FifteenTexts",
     [](auto& a) {
         // Three more texts make 15, which the list still holds, though the art has rows for 12
         // only. The items then run on over rows 21 to 23.
         for (int k = 13; k <= 15; ++k) a.push_back(Article("T" + std::to_string(k), 1, {}));
     },
     "15 text articles, where the texts list art has rows for 12: the items past the 12th fall "
     "on screen rows 21 to 23, below the art's list (over its fill row, exit field and signature "
     "as far as they reach), beside no description, and the exit item on row 25"},
    {"ElevenTexts", [](auto& a) { a[2].category = 0; },
     "11 text article(s), where the texts list art has rows for 12: the items fill screen rows 9 "
     "to 19, the exit item falls on row 21, and the art's row(s) 20 still show the short names, "
     "descriptions and authors drawn in it, which no item stands for; the art's own exit field "
     "on row 22 stays as drawn"},
    {"SevenTexts",
     [](auto& a) {
         // Takes five of the twelve texts out by category, which leaves 7. They fill rows 9 to 15
         // and the exit item takes row 17, so of the art's rows 9 to 20 it is 16 and 18 to 20 that
         // still show.
         for (int k = 2; k < 7; ++k) a[k].category = 0;
     },
     "7 text article(s), where the texts list art has rows for 12: the items fill screen rows 9 "
     "to 15, the exit item falls on row 17, and the art's row(s) 16 and 18 to 20 still show"},
    {"NoTexts",
     [](auto& a) {
         // Takes out all twelve texts. The exit item is then on row 10, and the rest of rows 9 to
         // 20 still show the art.
         for (int k = 2; k < 14; ++k) a[k].category = 0;
     },
     "0 text article(s), where the texts list art has rows for 12: the exit item falls on row "
     "10, and the art's row(s) 9 and 11 to 20 still show"},
    {"SevenPictures",
     [](auto& a) {
         // Two more pictures make 7 where 5 fit. The first of them carries a fixed title and can
         // still be reached by it, while the second cannot be reached at all, and the warning has
         // to keep the two apart.
         a.push_back(Article("#3 logo", 3, {}));
         a.back().label = "record 34 \"#3 logo\" (three.ans)";
         a.push_back(Article("PIC7", 3, {}));
         a.back().label = "record 35 \"PIC7\" (seven.xb)";
     },
     "7 pictures: the views list holds the first 5, all the screen has room for; reached only by "
     "its fixed title: record 34 \"#3 logo\" (three.ans); reached nowhere: record 35 \"PIC7\" "
     "(seven.xb)"},
    {"NoNews", [](auto& a) { a[0].title = "NEWSX"; }, "\"NEWS\""},
    {"NoLeaving", [](auto& a) { a[1].title = "LEAVE"; }, "\"LEAVING\""},
    {"NoTenth", [](auto& a) { a[28].title = "#010"; }, "\"#10\""},
    {"NoFifthLogo", [](auto& a) { a.pop_back(); }, "\"#5 LOGO\""},
};

class PackScreens : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(PackScreens, WarnsWhereTheReaderCannotShowTheIssueWell) {
    std::vector<IssueArticle> articles = ShowableIssue();
    GetParam().change(articles);
    PackMessages messages;
    CheckReaderScreens(articles, messages);
    // What the screens cannot show well is a matter for warnings only; an error here would stop a
    // build that the format allows.
    EXPECT_TRUE(messages.errors.empty());
    if (std::string(GetParam().warning).empty()) {
        // The list must be quite empty, so a case without a warning also proves that ShowableIssue
        // itself draws none.
        EXPECT_TRUE(messages.warnings.empty()) << Joined(messages.warnings);
    } else {
        EXPECT_TRUE(Contains(messages.warnings, GetParam().warning)) << Joined(messages.warnings);
    }
}

INSTANTIATE_TEST_SUITE_P(Pack, PackScreens, ::testing::ValuesIn(ScreenCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the manifest --------------------------------------------------------------------------------

struct ManifestCase {
    const char* name;
    // A string and not a pointer, since many cases are joined together from Good and a few more
    // lines.
    std::string text;
    const char* error; // empty: accepted
};
void PrintTo(const ManifestCase& c, std::ostream* out) {
    *out << c.name;
}

const std::string Good =
    "[[article]]\ntitle = \"NEWS\"\nbyline = \"kRuSh\"\ncategory = 2\nsource = \"news.ans\"\n";

// The sources named here are not created by the tests, so an entry is accepted or refused by its
// text alone: keys, types, ranges and the ending of the source's name. The endings count in either
// case, as b.BIN and a.NFO show. A record is numbered from 0, so the entry after Good is record 1.
const ManifestCase ManifestCases[] = {
    {"Accepted", Good, ""},
    {"CategoryWords",
     "[[article]]\ntitle = \"A\"\ncategory = \"text\"\nsource = \"a.txt\"\nattribute = 0x1F\n"
     "[[article]]\ntitle = \"B\"\ncategory = \"picture\"\nsource = \"b.BIN\"\n",
     ""},
    {"TitleInCp437", "[[article]]\ntitle = \"Caf\xC3\xA9\"\ncategory = 1\nsource = \"a.ans\"\n",
     ""},
    {"SyntaxError", Good + "title = \n", "issue.toml:6"},
    {"NoArticles", "title = \"x\"\n", "unknown key \"title\""},
    {"NoTitle", "[[article]]\ncategory = 1\nsource = \"a.ans\"\n", "record 0 (a.ans): no title"},
    {"UnknownKey", Good + "[[article]]\ntitel = \"X\"\ncategory = 1\nsource = \"a.ans\"\n",
     "record 1 (a.ans): unknown key \"titel\""},
    {"UnknownCategory", "[[article]]\ntitle = \"A\"\ncategory = \"poem\"\nsource = \"a.ans\"\n",
     "category \"poem\""},
    {"CategoryOutOfRange", "[[article]]\ntitle = \"A\"\ncategory = 256\nsource = \"a.ans\"\n",
     "outside 0 to 255"},
    {"NoCategory", "[[article]]\ntitle = \"A\"\nsource = \"a.ans\"\n", "no category"},
    {"UnknownSourceType", "[[article]]\ntitle = \"A\"\ncategory = 1\nsource = \"a.png\"\n",
     "none of .ans"},
    {"AttributeForAnsi", Good + "attribute = 7\n", "attribute is for plain text sources only"},
    {"EveryKindOfSource",
     "[[article]]\ntitle = \"A\"\ncategory = 1\nsource = \"a.NFO\"\nattribute = 0x1F\n"
     "[[article]]\ntitle = \"B\"\ncategory = 1\nsource = \"b.asc\"\nencoding = \"utf-8\"\n"
     "[[article]]\ntitle = \"C\"\ncategory = 1\nsource = \"file_id.diz\"\n"
     "[[article]]\ntitle = \"D\"\ncategory = 3\nsource = \"d.xb\"\nrows = [2, 30]\n",
     ""},
    {"EncodingWords", Good + "encoding = \"cp437\"\n", ""},
    {"UnknownEncoding", Good + "encoding = \"latin1\"\n",
     "encoding must be \"cp437\" or \"utf-8\""},
    {"EncodingForCells",
     "[[article]]\ntitle = \"A\"\ncategory = 1\nsource = \"a.xb\"\nencoding = \"cp437\"\n",
     "encoding is for ANSI art and plain text"},
    {"RowsCount", Good + "rows = 409\n", ""},
    {"RowsBackwards", Good + "rows = [5, 4]\n",
     "rows must be a number of rows from 1, or [FIRST, "
     "LAST] with 1 <= FIRST <= LAST"},
    {"RowsZero", Good + "rows = 0\n", "rows must be"},
    {"RowsWord", Good + "rows = \"all\"\n", "rows must be"},
    {"RowsThree", Good + "rows = [1, 2, 3]\n", "rows must be"},
    {"AttributeOutOfRange",
     "[[article]]\ntitle = \"A\"\ncategory = 1\nsource = \"a.txt\"\nattribute = 300\n",
     "attribute must be"},
    {"TitleNotInCp437", "[[article]]\ntitle = \"\xE2\x82\xAC\"\ncategory = 1\nsource = \"a.ans\"\n",
     "code page 437"},
    {"TitleTooLong",
     "[[article]]\ntitle = \"" + std::string(31, 'x') + "\"\ncategory = 1\nsource = \"a.ans\"\n",
     "31 characters"},
};

class Manifest : public ::testing::TestWithParam<ManifestCase> {};

TEST_P(Manifest, EntriesAreCheckedAndNamed) {
    std::vector<ManifestArticle> articles;
    PackMessages messages;
    // The third argument only stands for the manifest's folder, to which relative sources are
    // joined.
    const bool accepted =
        ParseManifest(GetParam().text, "issue.toml", "/issue", articles, messages);
    if (std::string(GetParam().error).empty()) {
        EXPECT_TRUE(accepted) << Joined(messages.errors);
    } else {
        // The return value and the messages must agree: a refusal returns false and also says why.
        EXPECT_FALSE(accepted);
        EXPECT_TRUE(Contains(messages.errors, GetParam().error)) << Joined(messages.errors);
    }
}

INSTANTIATE_TEST_SUITE_P(Pack, Manifest, ::testing::ValuesIn(ManifestCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ManifestFields, TakenAsGiven) {
    std::vector<ManifestArticle> articles;
    PackMessages messages;
    ASSERT_TRUE(ParseManifest(
        "[[article]]\ntitle = \"Caf\xC3\xA9\"\nbyline = \"mauve\"\ncategory = \"text\"\n"
        "source = \"texts/a.txt\"\nattribute = 31\n",
        "issue.toml", "/issue", articles, messages));
    ASSERT_EQ(articles.size(), 1u);
    // The manifest is UTF-8 but the title is kept in code page 437, one byte a character: the two
    // bytes C3 A9 become the single byte 82. Length limits therefore count characters and not
    // UTF-8 bytes.
    EXPECT_EQ(articles[0].title, "Caf\x82");
    EXPECT_EQ(articles[0].byline, "mauve");
    EXPECT_EQ(articles[0].category, 1);
    // The source is joined to the folder that was passed in, not to the working directory.
    EXPECT_EQ(articles[0].sourcePath, "/issue/texts/a.txt");
    EXPECT_EQ(articles[0].attribute, 31);
}

// --- list: what lies outside the format ---------------------------------------------------------

std::vector<uint8_t> RecordWith(const std::string& title, int32_t offset, int32_t length,
                                int titleLength = -1) {
    std::vector<uint8_t> r(RecordSize, 0);
    std::copy(std::begin(RecordTag), std::end(RecordTag), r.begin());
    // A length given by the caller replaces the true one without touching the text, which lets a
    // three-letter title claim 40 characters. Any negative value, such as the default, means the
    // title's own size.
    r[9] = static_cast<uint8_t>(titleLength >= 0 ? titleLength : static_cast<int>(title.size()));
    // Copied without a check, so callers must keep titles within the field's 30 bytes; a longer
    // one would run into the byline.
    std::copy(title.begin(), title.end(), r.begin() + 10);
    for (int i = 0; i < 4; ++i) {
        // Written low byte first. The cast to unsigned keeps the bit pattern of negative values,
        // so an offset of -1 is stored as four bytes of FF.
        r[76 + i] = static_cast<uint8_t>(static_cast<uint32_t>(offset) >> (8 * i));
        r[80 + i] = static_cast<uint8_t>(static_cast<uint32_t>(length) >> (8 * i));
    }
    return r;
}

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct ListCase {
    const char* name;
    std::vector<uint8_t> file;
    const char* finding; // empty: nothing outside the format
};
void PrintTo(const ListCase& c, std::ostream* out) {
    *out << c.name;
}

// The titles differ and the bodies are empty, so apart from their number these records give the
// listing nothing to report.
std::vector<uint8_t> ManyRecords(int n) {
    std::vector<uint8_t> out;
    for (int k = 0; k < n; ++k) {
        const auto r = RecordWith("R" + std::to_string(k), 0, 0);
        out.insert(out.end(), r.begin(), r.end());
    }
    return out;
}

// One record takes 84 bytes, so a body behind it has offset 84. The other values sit just past a
// limit: 65529 is one more than the longest body, 161 is one row and a single byte that no row can
// show, and a length of 320 asks for two rows where only one is there. The short tail is three
// whole records and 50 bytes, less than a fourth.
const ListCase ListCases[] = {
    {"InFormat", Join({RecordWith("A", 84, 160), Rows(1)}), ""},
    {"Empty", {}, "the file is empty"},
    {"FirstRecordUntagged", std::vector<uint8_t>(200, 'x'), "does not begin with the tag"},
    {"ShortTail", Join({ManyRecords(3), std::vector<uint8_t>(50, 0)}), "50 bytes before the end"},
    {"MoreThan255", ManyRecords(300), "300 tagged records"},
    {"LongTitleByte", Join({RecordWith("ABC", 0, 0, 40)}), "title length byte 40"},
    {"NegativeLength", Join({RecordWith("A", 84, -5), Rows(1)}), "body length -5"},
    {"OversizedLength", Join({RecordWith("A", 84, 65529), Rows(1)}), "body length 65529"},
    {"NegativeOffset", Join({RecordWith("A", -1, 160), Rows(1)}), "body offset -1"},
    {"BodyPastTheEnd", Join({RecordWith("A", 84, 320), Rows(1)}), "runs past the end"},
    {"PartRow", Join({RecordWith("A", 84, 161), Rows(2)}), "last 1 bytes are never shown"},
    {"SameTitles", Join({RecordWith("News", 0, 0), RecordWith("NEWS", 0, 0)}),
     "look-ups find record 0"},
};

class ListReport : public ::testing::TestWithParam<ListCase> {};

TEST_P(ListReport, NamesWhatLiesOutsideTheFormat) {
    const IssueListing listing = ListIssue(GetParam().file);
    if (std::string(GetParam().finding).empty()) {
        EXPECT_TRUE(listing.findings.empty()) << Joined(listing.findings);
    } else {
        EXPECT_TRUE(Contains(listing.findings, GetParam().finding)) << Joined(listing.findings);
    }
    // Holds for the 300-record file too: the finding gives the full count, while the records
    // handed back stop at 255.
    EXPECT_LE(listing.records.size(), 255u);
}

INSTANTIATE_TEST_SUITE_P(Pack, ListReport, ::testing::ValuesIn(ListCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Extract, RecordBackOutAsArt) {
    PackMessages messages;
    const std::vector<uint8_t> body = Rows(3);
    const std::vector<uint8_t> file =
        PackIssue({Article("A", 1, {}), Article("Night City", 3, body)}, messages);
    AnsiArt art;
    std::string error;
    // Records are counted from 0, so 1 is the second article; the empty one before it must not
    // shift the count.
    ASSERT_TRUE(ExtractArticle(file, 1, art, error)) << error;
    EXPECT_EQ(art.cells, body);
    // The record's title and byline travel along as the title and author of the art's SAUCE
    // record, so they are not lost when the article leaves the issue.
    EXPECT_EQ(art.sauce.title, "Night City");
    EXPECT_EQ(art.sauce.author, "kRuSh");
    AnsiArt back;
    // Writes the art as an ANSI stream and reads it again. The cells must come back byte for byte,
    // or extracting and rebuilding would change an article.
    ASSERT_TRUE(ReadAnsiArt(WriteAnsiArt(art), back, error));
    EXPECT_EQ(back.cells, body);
    // One past the last record: two records are numbered 0 and 1.
    EXPECT_FALSE(ExtractArticle(file, 2, art, error));
    EXPECT_NE(error.find("no record 2"), std::string::npos) << error;
}

// --- the command line ---------------------------------------------------------------------------

class PackCommand : public ::testing::Test {
  protected:
    void SetUp() override { dir = MakeTempDir("textzine-pack"); }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Runs the tool from within the scratch folder, so the arguments can use short relative names.
    // Each call replaces out and err, so a test has to look at them before its next run. The
    // result is the exit code, or -1 when the shell did not exit normally.
    int Run(const std::string& arguments) {
        // The redirections bind to the last command only. When the arguments hold a second command
        // after &&, the output of the first is not captured.
        const std::string command = "cd '" + dir.string() + "' && '" TEXTZINE_PACK "' " +
                                    arguments + " > stdout.txt 2> stderr.txt";
        const int raw = std::system(command.c_str());
        out = Read("stdout.txt");
        err = Read("stderr.txt");
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    // Reads in binary so that issue files compare byte for byte. A file that is missing gives an
    // empty string, not a failure.
    std::string Read(const std::string& name) {
        std::ifstream in(dir / name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void Write(const std::string& name, const std::string& bytes) {
        // Creates the folders of a nested name such as src/news.ans first, because opening a
        // stream does not.
        std::filesystem::create_directories((dir / name).parent_path());
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }
    // Writes one source of each basic kind: ANSI art, raw cells and plain text. Two articles have
    // category 2 and one is a picture, so the issue has no texts, and the tests on warnings and on
    // the summary count on that.
    void WriteSources() {
        Write("src/news.ans", "\x1B[1;33mZiRKO\x1B[0m news\r\n\x1B[44mblue row");
        const std::vector<uint8_t> picture = Rows(2);
        Write("src/pic.bin", std::string(picture.begin(), picture.end()));
        Write("src/leaving.txt", "So long.\n\tSee you in issue six.\n");
        Write("src/issue.toml", "[[article]]\ntitle = \"NEWS\"\nbyline = \"kRuSh\"\ncategory = "
                                "2\nsource = \"news.ans\"\n"
                                "[[article]]\ntitle = \"Night City\"\nbyline = \"vexel\"\ncategory "
                                "= \"picture\"\nsource = \"pic.bin\"\n"
                                "[[article]]\ntitle = \"LEAVING\"\nbyline = \"kRuSh\"\ncategory = "
                                "2\nsource = \"leaving.txt\"\nattribute = 0x1E\n");
    }

    std::filesystem::path dir;
    std::string out, err;
};

TEST_F(PackCommand, UsageAndExitCodes) {
    EXPECT_EQ(Run("--help"), 0);
    EXPECT_NE(out.find("usage: textzine-pack build"), std::string::npos);
    // Exit code 2 stands for a command line that cannot be understood, and 1 for a proper command
    // whose work failed, such as a missing file.
    EXPECT_EQ(Run(""), 2);
    EXPECT_EQ(Run("frobnicate"), 2);
    EXPECT_NE(err.find("unknown command frobnicate"), std::string::npos) << err;
    EXPECT_EQ(Run("build issue.toml"), 2);
    EXPECT_EQ(Run("build issue.toml -o"), 2);
    // The output's ending chooses the format, so an unknown one is already a usage error and A.DAT
    // need not exist.
    EXPECT_EQ(Run("extract A.DAT 0 out.gif"), 2);
    EXPECT_EQ(Run("extract A.DAT x out.bin"), 2);
    EXPECT_EQ(Run("list"), 2);
    EXPECT_EQ(Run("list missing.dat"), 1);
    EXPECT_NE(err.find("cannot read missing.dat"), std::string::npos) << err;
    EXPECT_EQ(Run("build missing.toml -o A.DAT"), 1);
    // The failed build must not leave an empty or partial issue behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "A.DAT"));
}

TEST_F(PackCommand, BuildListExtractAndRebuildGiveTheSameBytes) {
    WriteSources();
    ASSERT_EQ(Run("build src/issue.toml -o ARTICLES.DAT"), 0) << err;
    const std::string first = Read("ARTICLES.DAT");
    ASSERT_EQ(Run("build src/issue.toml -o AGAIN.DAT"), 0) << err;
    EXPECT_EQ(Read("AGAIN.DAT"), first); // the same inputs give the same bytes
    // The build succeeds with a warning: neither NEWS nor LEAVING, both of category 2, counts as a
    // text.
    EXPECT_NE(err.find("warning: 0 text article(s)"), std::string::npos) << err;

    ASSERT_EQ(Run("list ARTICLES.DAT"), 0) << out;
    EXPECT_NE(out.find("NEWS"), std::string::npos) << out;
    EXPECT_NE(out.find("Night City"), std::string::npos) << out;
    EXPECT_NE(out.find("3 picture"), std::string::npos) << out;
    EXPECT_NE(out.find("3 record(s); nothing lies outside the format."), std::string::npos) << out;

    // Each article back out, and built again from what came out.
    std::filesystem::create_directory(dir / "back");
    ASSERT_EQ(Run("extract ARTICLES.DAT 0 back/news.ans"), 0) << err;
    ASSERT_EQ(Run("extract ARTICLES.DAT 1 back/pic.bin"), 0) << err;
    // The text article comes back as ANSI art, and the manifest below gives no attribute for it.
    // Its colour, 0x1E, therefore has to be carried by the art itself for the rebuilt issue to
    // match.
    ASSERT_EQ(Run("extract ARTICLES.DAT 2 back/leaving.ans"), 0) << err;
    Write("back/issue.toml",
          "[[article]]\ntitle = \"NEWS\"\nbyline = \"kRuSh\"\ncategory = 2\nsource = \"news.ans\"\n"
          "[[article]]\ntitle = \"Night City\"\nbyline = \"vexel\"\ncategory = 3\nsource = "
          "\"pic.bin\"\n"
          "[[article]]\ntitle = \"LEAVING\"\nbyline = \"kRuSh\"\ncategory = 2\nsource = "
          "\"leaving.ans\"\n");
    ASSERT_EQ(Run("build back/issue.toml -o REBUILT.DAT"), 0) << err;
    // The strictest check of the round trip: index, offsets, padding and bodies must all be as
    // they were in the first build.
    EXPECT_EQ(Read("REBUILT.DAT"), first);
}

TEST_F(PackCommand, RefusalNamesTheEntryAndTheRuleAndWritesNothing) {
    WriteSources();
    Write("src/bad.toml", "[[article]]\ntitle = \"NEWS\"\ncategory = 2\nsource = \"news.ans\"\n"
                          "[[article]]\ntitle = \"news\"\ncategory = 2\nsource = \"leaving.txt\"\n"
                          "[[article]]\ntitle = \"WIDE\"\ncategory = 1\nsource = \"wide.ans\"\n");
    // One character, the end-of-file mark, then a 128-byte SAUCE record: 7 bytes of identifier and
    // version, 83 blanks, 4 zeros, two type bytes, the width's low byte 64 hex, which is 100, and
    // 31 zeros.
    std::string wide = "x";
    wide += "\x1A"
            "SAUCE00" +
            std::string(83, ' ') + std::string(4, '\0') + "\x01\x01" + "\x64" +
            std::string(31, '\0');
    Write("src/wide.ans", wide);
    EXPECT_EQ(Run("build src/bad.toml -o OUT.DAT"), 1);
    EXPECT_NE(err.find("src/bad.toml:5: record 1 \"news\" (leaving.txt): the title equals that of "
                       "src/bad.toml:1: record 0 \"NEWS\" (news.ans)"),
              std::string::npos)
        << err;
    // Found in the same run as the clash of titles, so the builder must go on to later entries
    // after the first refusal and report them together.
    EXPECT_NE(
        err.find("record 2 \"WIDE\" (wide.ans): the SAUCE record gives a width of 100 columns"),
        std::string::npos)
        << err;
    EXPECT_NE(err.find("OUT.DAT not written"), std::string::npos) << err;
    EXPECT_FALSE(std::filesystem::exists(dir / "OUT.DAT"));
}

TEST_F(PackCommand, ListReportsAShortIndexAndFails) {
    std::vector<uint8_t> file = ManyRecords(3);
    // Adds 50 bytes, too few for a fourth record, so reading the index would stop short in the
    // middle of one.
    file.resize(file.size() + 50, 0);
    Write("BAD.DAT", std::string(file.begin(), file.end()));
    EXPECT_EQ(Run("list BAD.DAT"), 1);
    EXPECT_NE(out.find("run-time error 100"), std::string::npos) << out;
}

// --- hostile files: what is read, what is written -------------------------------------------

// Each case prepares the folder with a shell command, writes a manifest of one article (when
// `manifest` is set) naming `source`, runs `command`, and checks the exit status, a part of the
// message, and that `check` (a shell command) then holds.
struct HostileCase {
    // The fields follow the order in which the test uses them: prepare, write the manifest, run,
    // then compare.
    const char* name;
    const char* setup;
    const char* manifest; // "" for none
    std::string source;
    const char* command;
    int exitCode;
    const char* message; // a part of standard error
    const char* check;   // "" for none
};
void PrintTo(const HostileCase& c, std::ostream* out) {
    *out << c.name;
}

// The big files are made by truncate, which sets a length without writing the data. 2147549176 is
// one more than 2147483647 + 65528, the largest offset and the longest body together, and 8388609
// is one byte over 8 MiB. The source under another name is a hard link, so comparing paths would
// not show that output and source are one file. The checks with grep prove that an existing file
// kept its contents.
const HostileCase HostileCases[] = {
    // Only regular files are read; links to them are followed.
    {"ListADirectory", "mkdir A.DAT", "", "", "list A.DAT", 1, "A.DAT: it is a directory", ""},
    {"ExtractFromADirectory", "mkdir A.DAT", "", "", "extract A.DAT 0 out.bin", 1,
     "it is a directory", "test ! -e out.bin"},
    {"ListALinkToADevice", "ln -s /dev/zero A.DAT", "", "", "list A.DAT", 1, "it is a device", ""},
    {"ListAPipeWithoutWaiting", "mkfifo A.DAT", "", "", "list A.DAT", 1, "it is a pipe", ""},
    {"ListAFileLargerThanTheFormatReaches", "truncate -s 2147549176 A.DAT", "", "", "list A.DAT", 1,
     "2147549176 bytes long, more than", ""},
    {"ManifestThatIsADirectory", "mkdir issue.toml", "", "", "build issue.toml -o A.DAT", 1,
     "issue.toml: it is a directory", "test ! -e A.DAT"},
    {"SourceThatIsADirectory", "mkdir art.ans", "issue.toml", "art.ans",
     "build issue.toml -o A.DAT", 1, "it is a directory", "test ! -e A.DAT"},
    {"SourceThatLinksToADevice", "ln -s /dev/zero zero.bin", "issue.toml", "zero.bin",
     "build --any-source issue.toml -o A.DAT", 1, "\"zero.bin\": it is a device",
     "test ! -e A.DAT"},
    {"SourceLargerThanASourceCanBe", "truncate -s 8388609 big.bin", "issue.toml", "big.bin",
     "build issue.toml -o A.DAT", 1, "8388609 bytes long", "test ! -e A.DAT"},
    // The output: a new file of its own, renamed over a regular file or nothing.
    {"LinkPlantedAtTheOldTemporaryName", "echo keep > victim && ln -s victim A.DAT.tmp",
     "issue.toml", "news.txt", "build issue.toml -o A.DAT", 0, "", "grep -qx keep victim"},
    {"OutputThatIsAPipe", "mkfifo A.DAT", "issue.toml", "news.txt", "build issue.toml -o A.DAT", 1,
     "A.DAT: it is a pipe", "test -p A.DAT"},
    {"OutputThatIsALink", "echo keep > victim && ln -s victim A.DAT", "issue.toml", "news.txt",
     "build issue.toml -o A.DAT", 1, "A.DAT: it is a symbolic link",
     "test -L A.DAT && grep -qx keep victim"},
    {"OutputThatIsADirectory", "mkdir A.DAT", "issue.toml", "news.txt", "build issue.toml -o A.DAT",
     1, "A.DAT: it is a directory", "test -d A.DAT"},
    {"OutputThatIsTheManifest", "", "issue.toml", "news.txt", "build issue.toml -o issue.toml", 1,
     "one of the files read", "grep -q news.txt issue.toml"},
    {"OutputThatIsASourceByAnotherName", "ln news.txt other.txt", "issue.toml", "news.txt",
     "build issue.toml -o other.txt", 1, "one of the files read", "grep -qx hello other.txt"},
    {"ExtractOverItsOwnInput", "", "issue.toml", "news.txt",
     "build issue.toml -o A.bin && '" TEXTZINE_PACK "' extract A.bin 0 A.bin", 1,
     "one of the files read", "'" TEXTZINE_PACK "' list A.bin"},
    // Sources inside the manifest's folder once links are followed, unless allowed.
    {"SourceInTheFolderAbove", "mkdir -p sub && cp news.txt key.txt", "sub/issue.toml",
     "../key.txt", "build sub/issue.toml -o A.DAT", 1,
     "\"../key.txt\" lies outside the manifest's folder", "test ! -e A.DAT"},
    {"SourceByAnAbsolutePath", "", "issue.toml", "/etc/hostname.txt", "build issue.toml -o A.DAT",
     1, "", "test ! -e A.DAT"},
    {"SourceLinkedOutOfTheFolder", "mkdir -p sub && ln -s ../news.txt sub/art.txt",
     "sub/issue.toml", "art.txt", "build sub/issue.toml -o A.DAT", 1, "\"art.txt\" lies outside",
     "test ! -e A.DAT"},
    {"SourceLinkedInsideTheFolder", "ln -s news.txt art.txt", "issue.toml", "art.txt",
     "build issue.toml -o A.DAT", 0, "", "test -f A.DAT"},
    {"SourceOutsideAllowedByTheOption", "mkdir -p sub && cp news.txt key.txt", "sub/issue.toml",
     "../key.txt", "build --any-source sub/issue.toml -o A.DAT", 0, "", "test -f A.DAT"},
};

// Takes the parameter through WithParamInterface because PackCommand is already a test fixture;
// TestWithParam would bring in a second Test base.
class PackHostile : public PackCommand, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(PackHostile, RefusedWithAMessageAndNothingElseTouched) {
    const HostileCase& c = GetParam();
    // Comes before the setup commands, since several of them copy or link news.txt.
    Write("news.txt", "hello\n");
    if (*c.manifest) {
        // Written before the setup too, and creates the folder for sub/issue.toml. The mkdir -p in
        // those cases then finds it there and still succeeds.
        Write(c.manifest,
              "[[article]]\ntitle = \"NEWS\"\ncategory = 1\nsource = \"" + c.source + "\"\n");
    }
    if (*c.setup) {
        // Has to stop the test on failure: without the pipe, link or folder in place, the command
        // would be tried on something else than the case names.
        ASSERT_EQ(std::system(("cd '" + dir.string() + "' && " + c.setup).c_str()), 0) << c.setup;
    }
    EXPECT_EQ(Run(c.command), c.exitCode) << err;
    // An empty message is found at position 0 of any text, so cases that expect success pass here.
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    if (*c.check) {
        // Looks at the folder after the command: what stood there must be as before, and an output
        // that was refused must not exist.
        EXPECT_EQ(std::system(("cd '" + dir.string() + "' && " + c.check + " >/dev/null").c_str()),
                  0)
            << c.check;
    }
}

INSTANTIATE_TEST_SUITE_P(Pack, PackHostile, ::testing::ValuesIn(HostileCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Messages, QuoteAtMostFortyCharactersOfAField) {
    const std::string title(100, 'T');
    std::vector<ManifestArticle> articles;
    PackMessages messages;
    // The result is not looked at, because a title of 100 characters is refused anyway; only the
    // wording of the errors matters here.
    ParseManifest("[[article]]\ntitle = \"" + title + "\"\ncategory = 1\nsource = \"a.txt\"\n",
                  "issue.toml", ".", articles, messages);
    ASSERT_FALSE(messages.errors.empty());
    for (const std::string& message : messages.errors) {
        EXPECT_NE(message.find("\"" + std::string(40, 'T') + "...\""), std::string::npos)
            << message;
        // Forty characters are followed by dots and no run of 41 may appear, so the title is not
        // quoted in full anywhere else in the message.
        EXPECT_EQ(message.find(std::string(41, 'T')), std::string::npos) << message;
    }
    // The escape character is shown as a question mark, so quoting a field cannot send a control
    // sequence to the terminal.
    EXPECT_EQ(QuotedField("\x1B[2J"), "\"?[2J\"");
    // A source named so is shown so too, whether it is missing or cannot be read.
    for (const bool anySource : {false, true}) {
        ManifestArticle entry;
        entry.where = "issue.toml:1: article 1";
        // The file does not exist, so loading has to fail and quote the name. Its four characters
        // from the escape to the J, and 36 of the x's, make up the forty that are shown.
        entry.source = entry.sourcePath = "\x1B[2J" + std::string(100, 'x') + ".txt";
        entry.directory = ".";
        IssueArticle article;
        PackMessages sourceMessages;
        BuildOptions options;
        options.anySource = anySource;
        EXPECT_FALSE(LoadSource(entry, article, sourceMessages, options));
        // Exactly one error whether sources outside the folder are allowed or not, so the option
        // must not add a second message for the same missing file.
        ASSERT_EQ(sourceMessages.errors.size(), 1u);
        const std::string& message = sourceMessages.errors[0];
        EXPECT_NE(message.find("\"?[2J" + std::string(36, 'x') + "...\""), std::string::npos)
            << message;
        EXPECT_EQ(message.find('\x1B'), std::string::npos) << message;
        EXPECT_EQ(message.find(std::string(37, 'x')), std::string::npos) << message;
    }
    // Exactly forty characters are quoted whole, without the dots.
    EXPECT_EQ(QuotedField(std::string(40, 'x')), "\"" + std::string(40, 'x') + "\"");
    // Characters, not bytes: forty-one two-byte letters keep forty whole.
    std::string wide;
    for (int i = 0; i < 41; ++i) wide += "\xC3\xA9";
    // Forty letters of two bytes are 80 bytes. A cut after 40 bytes would show only twenty of
    // them.
    EXPECT_EQ(QuotedField(wide), "\"" + wide.substr(0, 80) + "...\"");
}

// --- what a build says -------------------------------------------------------------------------

// A SAUCE record for ANSI art of `width` columns and `lines` lines, after the EOF mark.
std::string AnsiSauce(int width, int lines) {
    // After the mark come 128 bytes: 7 + 83 + 4 + 2 here, 4 for the two sizes and 28 zeros at the
    // end.
    std::string record = "\x1ASAUCE00" + std::string(83, ' ') + std::string(4, '\0') + "\x01\x01";
    // Both sizes are stored low byte first: 410 lines are 19A hex, so 9A and then 01.
    record += static_cast<char>(width & 0xFF);
    record += static_cast<char>(width >> 8);
    record += static_cast<char>(lines & 0xFF);
    record += static_cast<char>(lines >> 8);
    return record + std::string(28, '\0');
}

struct MessageCase {
    const char* name;
    std::string title;
    const char* source; // file name; its bytes are `bytes`
    std::string bytes;
    const char* extra; // more manifest lines for the entry
    int exitCode;
    const char* message; // a part of standard error
    // Guards against a message that should not come up, such as a warning that an option is meant
    // to silence.
    const char* absent;  // a part that must not be there ("" for none)
};
void PrintTo(const MessageCase& c, std::ostream* out) {
    *out << c.name;
}

// Lost rows are added up over the clears: one row, then two, gives 3, and three rows, then one,
// gives 4. A clear with nothing drawn since the last one is not counted. For the face, 18 line
// ends and four blanks put a mark at row 19, column 5, under the menu items, while 14 blanks put
// it in column 15, just past their last column, 14. The body limit counts 160 bytes a row, so 410
// rows are 65600.
const MessageCase MessageCases[] = {
    {"ScreensClearedOverWhatWasDrawn", "A", "a.ans", "one\x1B[2Jtwo\r\nthree\x1B[2Jfour", "", 0,
     "clears the screen 2 time(s) over what it drew (ESC[2J), and 3 row(s) drawn before the "
     "last clear are lost",
     ""},
    {"AShortScreenAfterATallOneLosesOnlyItsOwnRows", "A", "a.ans",
     "one\r\ntwo\r\nthree\x1B[2Jfour\x1B[2Jfive", "", 0,
     "clears the screen 2 time(s) over what it drew (ESC[2J), and 4 row(s) drawn", ""},
    {"AClearStraightAfterAClearLosesNothingMore", "A", "a.ans", "one\x1B[2J\x1B[2Jtwo", "", 0,
     "clears the screen 1 time(s) over what it drew (ESC[2J), and 1 row(s) drawn", ""},
    {"AClearBeforeAnythingIsDrawnLosesNothing", "A", "a.ans", "\x1B[2Jone", "", 0, "",
     "clears the screen"},
    {"EveryScreenKeptWhenAsked", "A", "a.ans", "one\x1B[2Jtwo", "keep_screens = true\n", 0, "",
     "clears the screen"},
    {"KeepScreensForArtOnly", "A", "a.txt", "one", "keep_screens = true\n", 1,
     "keep_screens is for .ans sources only", ""},
    {"BodyPaddedByTheSauceHeight", "A", "a.ans", "x" + AnsiSauce(80, 410), "", 1,
     "(a.ans): the body is 410 rows, 65600 bytes; a body holds at most 65528 bytes (409 rows): "
     "SAUCE says 410 lines; the art has 1",
     ""},
    {"BodyDrawnTooLong", "A", "a.ans", std::string(410, '\n') + "x", "", 1,
     "(a.ans): the body is 411 rows", "SAUCE says"},
    {"OneLongSourceLineIsOneLine", "A", "a.txt", "ok\n" + std::string(170, 'w') + "\n", "", 0,
     "1 source line(s) are wider than 80 columns and were wrapped: line 2", ""},
    {"EmptySource", "A", "a.txt", "", "", 0, "(a.txt): is empty", ""},
    {"BinaryJunkAsArt", "A", "a.ans", std::string(24, '\x01') + std::string(8, '\x02'), "", 0,
     "does not look like ANSI art: 32 of its 32 bytes are control characters", ""},
    {"ArtWithAFewControlGlyphs", "A", "a.ans", "\x03 hearts \x03 and \x04 diamonds \x04", "", 0, "",
     "does not look like"},
    {"EmptyTitle", "", "a.txt", "x", "", 0, "the title is empty", ""},
    {"XBinBuilds", "A", "a.xb",
     std::string("XBIN\x1A\x01\x00\x01\x00\x10\x00"
                 "a\x07",
                 13),
     "", 0, "", "a.xb"},
    {"XBinPaletteOfItsOwn", "A", "a.xb",
     std::string("XBIN\x1A\x01\x00\x01\x00\x10\x01", 11) + std::string(48, '\x3F') + "a\x07", "", 0,
     "(a.xb): carries a palette of its own (15 of its 16 colours differ from the PC's)", ""},
    {"XBinDamaged", "A", "a.xb",
     std::string("XBIN\x1A\x02\x00\x01\x00\x10\x00"
                 "a",
                 12),
     "", 1, "(a.xb): the XBin's image ends after 0 of its 2 cells", ""},
    {"NfoIsText", "A", "a.nfo", "\xDB\xB2 hi \xB0", "", 0, "", "a.nfo"},
    {"AscIsText", "A", "a.ASC", "  /\\_/\\\n ( o.o )\n", "", 0, "", "a.ASC"},
    {"DizIsText", "A", "file_id.diz", "A short one.\r\n", "", 0, "", "file_id.diz"},
    {"Utf8ArtReadAsUtf8", "A", "a.ans", "\x1B[31m\xE2\x96\x88\xE2\x96\x91", "", 0,
     "(a.ans): read as UTF-8: all its bytes are well-formed UTF-8, 2 character(s) beyond ASCII; "
     "encoding = \"cp437\" reads its bytes as code page 437",
     ""},
    {"Utf8GuessOverridden", "A", "a.ans", "\xE2\x96\x88", "encoding = \"cp437\"\n", 0, "",
     "read as UTF-8"},
    {"ControlStringsSkipped", "A", "a.ans", "\x1B]8;;http://x/\x07link\x1B]8;;\x07", "", 0,
     "(a.ans): skipped 2 control string(s)", ""},
    {"OverLongBodyNamesTheRowsKey", "A", "a.ans", std::string(410, '\n') + "x", "", 1,
     "(409 rows); rows = 409 in its entry keeps the first 409, rows = [FIRST, LAST] another run",
     ""},
    {"RowsCutAnOverLongBody", "A", "a.ans", std::string(410, '\n') + "x", "rows = [3, 411]\n", 0,
     "", "error"},
    {"RowsPastTheEndOfTheSource", "A", "a.txt", "a\nb\n", "rows = [1, 5]\n", 0,
     "(a.txt): rows = 5 reaches past the 2 rows the source has: rows 1 to 2 are kept", ""},
    {"RowsStartPastTheEndOfTheSource", "A", "a.txt", "a\n", "rows = [3, 4]\n", 1,
     "(a.txt): rows = [3, 4] starts past the 1 rows the source has", ""},
    {"TrueColourShowsTheNearestPcColour", "A", "a.ans", "\x1B[31m\x1B[38;2;255;0;0mx\x1B[1;9;9;9t",
     "", 0, "1 256-colour or 24-bit colour(s) (SGR 38 and 48) shown as the nearest", "skipped"},
    // The face: each image of exactly its rows, art that leaves plain what the reader writes
    // over, its texts within their places, and titles of its own.
    {"FaceImageOfTheWrongSize", "A", "a.txt", "x\n", "[face]\nmain_menu = \"a.txt\"\n", 1,
     "issue.toml:6: face main_menu (a.txt): 1 rows, where the image of the main menu needs "
     "exactly 25 rows of 80 columns",
     ""},
    {"FaceArtUnderTheMenuItems", "A", "a.txt",
     std::string(18, '\n') + "    #\n" + std::string(6, '\n'), "[face]\nmain_menu = \"a.txt\"\n", 0,
     "face main_menu (a.txt): the reader writes the five menu items on rows 19 to 23, columns 3 "
     "to 14, where the art is not plain in 1 cell(s), the first at row 19, column 5: the "
     "reader's text covers them",
     ""},
    {"FaceArtBesideTheMenuItems", "A", "a.txt",
     std::string(18, '\n') + "              #\xDB\n" + std::string(6, '\n'),
     "[face]\nmain_menu = \"a.txt\"\n", 0, "", "the reader writes"},
    {"FaceSampleNamesInTheTextsList", "A", "a.txt",
     std::string(8, '\n') + " [EDITORIAL]\n" + std::string(15, '\n'),
     "[face]\ntexts_menu = \"a.txt\"\n", 0, "", "the reader writes"},
    {"FaceBlocksInTheTextsList", "A", "a.txt",
     std::string(8, '\n') + " [\xB1\xB1]\n" + std::string(15, '\n'),
     "[face]\ntexts_menu = \"a.txt\"\n", 0,
     "the reader writes the text articles' titles, one a row on rows 9 to 20, columns 3 to 12, "
     "where the art is not plain in 2 cell(s), the first at row 9, column 3",
     ""},
    {"FaceBlinkBit", "A", "a.ans", "\x1B[5mx" + AnsiSauce(80, 8), "[face]\nbanner = \"a.ans\"\n", 0,
     "face banner (a.ans): uses attribute bit 7, which the reader shows blinking", ""},
    {"ArticleTitleInTheFacesPart", "~face~ intro", "a.txt", "x", "", 1,
     "titles beginning with ~FACE~ are the face's own; the [face] table gives the face", ""},
    {"FaceUnknownKey", "A", "a.txt", "x", "[face]\nlogo = \"a.txt\"\n", 1,
     "issue.toml:6: face logo: unknown key (known: intro, main_menu, banner,", ""},
    {"FaceNotATable", "A", "a.txt", "x", "[[face]]\n", 1, "\"face\" must be a table", ""},
    {"FaceCreditsOfTheWrongCount", "A", "a.txt", "x", "[face]\ntop_ten_credits = [\"a\"]\n", 1,
     "face top_ten_credits must be an array of 10 strings, place 1 first", ""},
    {"FaceCreditTooLong", "A", "a.txt", "x",
     "[face]\ntop_five_credits = [\"a\", \"b\", \"c\", \"d\", \"eeeeeeeeeeeeeeeeeeeee\"]\n", 1,
     "face top_five_credits place 5 is 21 characters long; it takes 1 to 20", ""},
    {"FaceCreditPastTheField", "A", "a.txt", "x",
     "[face]\ntop_five_credits = [\"a\", \"b\", \"c\", \"d\", \"eeeeeeeeeeeeeeeee\"]\n", 0,
     "face top_five_credits place 5 is 17 characters long: past 16 it reaches past column 76", ""},
    {"FaceWriterPastThePlate", "A", "a.txt", "x", "[face]\nwriter = \"fifteen letters\"\n", 0,
     "face writer is 15 characters long: past 14 it runs off the banner's plate", ""},
    {"FaceFarewellLineOfTwoRows", "A", "a.txt", "x",
     "[face]\nfarewell_line = \"|14"
     "fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff\"\n",
     0,
     "face farewell_line draws 81 characters (its colour codes aside): past 80 they run onto row 2",
     ""},
    {"FaceDosNameNotAFileName", "A", "a.txt", "x", "[face]\ndos_name = \"my zine\"\n", 1,
     "face dos_name must be a DOS file name", ""},
    {"MissingFixedTitlesInOneWarning", "A", "a.txt", "x", "", 0,
     "17 fixed title(s) missing, \"NEWS\", \"LEAVING\", \"#1\" to \"#10\", \"#1 LOGO\" to "
     "\"#5 LOGO\": the reader shows its not-found line there",
     ""},
};

class BuildMessages : public PackCommand, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(BuildMessages, SayWhatHappened) {
    const MessageCase& c = GetParam();
    Write(c.source, c.bytes);
    // The title goes in without escaping, so a case must not use a quote or a backslash in it.
    Write("issue.toml", "[[article]]\ntitle = \"" + c.title + "\"\ncategory = 1\nsource = \"" +
                            c.source + "\"\n" + c.extra);
    EXPECT_EQ(Run("build issue.toml -o A.DAT"), c.exitCode) << err;
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    // The test for an empty string is needed here: an empty part would be found at position 0 and
    // fail each case that has none.
    if (*c.absent) {
        EXPECT_EQ(err.find(c.absent), std::string::npos) << err;
    }
}

INSTANTIATE_TEST_SUITE_P(Pack, BuildMessages, ::testing::ValuesIn(MessageCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PackCommand, RowsKeepsTheRowsAsked) {
    Write("a.txt", "one\ntwo\nthree\nfour\n");
    Write("issue.toml", "[[article]]\ntitle = \"A\"\ncategory = 1\nsource = \"a.txt\"\n"
                        "rows = [2, 3]\n");
    ASSERT_EQ(Run("build issue.toml -o A.DAT"), 0) << err;
    const std::string file = Read("A.DAT");
    AnsiArt art;
    std::string error;
    ASSERT_TRUE(ExtractArticle(std::vector<uint8_t>(file.begin(), file.end()), 0, art, error))
        << error;
    ASSERT_EQ(art.rows, 2);
    // Cells are two bytes, so indexes 0 and 2 are the first two characters of the first kept row,
    // "tw" of two. Index 4 of the next row is its third character, the r of three. The w tells row
    // 2 from row 3, as both begin with t.
    EXPECT_EQ(art.cells[0], 't');
    EXPECT_EQ(art.cells[2], 'w');
    EXPECT_EQ(art.cells[ArtRowBytes + 4], 'r');
}

// Each entry's errors before those of the entries after it, whatever rule they break.
TEST_F(PackCommand, ErrorsComeInTheOrderOfTheManifest) {
    Write("long.ans", std::string(410, '\n') + "x");
    // The entries break three different rules: a body too long, a source that is missing, and a
    // title equal to the first one but for case. The last has rows = 20, so its own body fits and
    // the title is what is wrong with it.
    Write("issue.toml", "[[article]]\ntitle = \"A\"\ncategory = 1\nsource = \"long.ans\"\n"
                        "[[article]]\ntitle = \"B\"\ncategory = 1\nsource = \"gone.txt\"\n"
                        "[[article]]\ntitle = \"a\"\ncategory = 1\nsource = \"long.ans\"\n"
                        "rows = 20\n");
    EXPECT_EQ(Run("build issue.toml -o A.DAT"), 1);
    const size_t first = err.find("record 0 \"A\" (long.ans): the body is 411 rows");
    const size_t second = err.find("record 1 \"B\" (gone.txt): cannot read");
    const size_t third = err.find("record 2 \"a\" (long.ans): the title equals that of");
    // Checked before the order, because a message that is not found has the largest possible
    // position and would pass as coming later.
    ASSERT_NE(first, std::string::npos) << err;
    ASSERT_NE(second, std::string::npos) << err;
    ASSERT_NE(third, std::string::npos) << err;
    EXPECT_LT(first, second) << err;
    EXPECT_LT(second, third) << err;
}

TEST_F(PackCommand, SuccessSaysWhatWasWrittenInOneLine) {
    WriteSources();
    ASSERT_EQ(Run("build src/issue.toml -o A.DAT"), 0) << err;
    // The two records of category 2 are the ones found by title only. The size is taken from the
    // file on disk, so the line must agree with what was really written.
    EXPECT_EQ(out, "textzine-pack: wrote A.DAT: 3 records (0 texts, 1 pictures, 2 found by title "
                   "only), " +
                       std::to_string(std::filesystem::file_size(dir / "A.DAT")) + " bytes\n");
}

TEST_F(PackCommand, TheSummaryNamesTheFaceAndTheFaceWritesItsFilesOnce) {
    WriteSources();
    // Appends a [face] table to the manifest just written. The writer's name takes a record of its
    // own, so the summary must say 4 records where the same sources gave 3.
    Write("src/issue.toml", Read("src/issue.toml") + "[face]\nwriter = \"Zed\"\n");
    ASSERT_EQ(Run("build src/issue.toml -o A.DAT"), 0) << err;
    EXPECT_NE(out.find("4 records (0 texts, 1 pictures, 2 found by title only, 1 of the face), "),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(" bytes; face: its own writer; the rest built in\n"), std::string::npos)
        << out;
    ASSERT_EQ(Run("face -o face"), 0) << err;
    EXPECT_TRUE(std::filesystem::exists(dir / "face" / "top-five.ans"));
    EXPECT_TRUE(std::filesystem::exists(dir / "face" / "top-five-areas.png"));
    // Over its own face again; never into a folder of other files.
    ASSERT_EQ(Run("face -o face"), 0) << err;
    EXPECT_NE(out.find("files replaced"), std::string::npos) << out;
    // A file that is not part of the face makes the folder off limits, and the refusal must name
    // it.
    Write("other/mine.txt", "mine");
    EXPECT_EQ(Run("face -o other"), 1);
    EXPECT_NE(err.find("will not write the face into other: it holds files (mine.txt)"),
              std::string::npos)
        << err;
    // The refusal has to come before the first file is written, not halfway through.
    EXPECT_FALSE(std::filesystem::exists(dir / "other" / "face.toml"));
    EXPECT_EQ(Run("face"), 2);
    // A folder whose name holds a quote and a line break: the manifest's paths stay strings.
    ASSERT_EQ(Run("face -o 'a\"b\nc'"), 0) << err;
    const std::string table = Read("a\"b\nc/face.toml");
    EXPECT_NE(table.find("\"a\\\"b\\u000ac/intro.ans\""), std::string::npos) << table;
}

TEST_F(PackCommand, UsageErrorIsOneLineAndTheHelpHasTheLimits) {
    EXPECT_EQ(Run("build issue.toml"), 2);
    // The whole stream is compared, so a usage error may not print the full help or anything else
    // besides this line.
    EXPECT_EQ(err, "textzine-pack: build needs MANIFEST and -o OUT (textzine-pack --help tells "
                   "more)\n");
    EXPECT_EQ(out, "");
    ASSERT_EQ(Run("--help"), 0);
    for (const char* limit :
         {"255 records", "30 characters", "65,528 bytes", "409 rows", "equal in upper case clash",
          "ESC[K", "nearest of the PC's 16 colours"}) {
        EXPECT_NE(out.find(limit), std::string::npos) << limit;
    }
}

// --- init: a first manifest from a folder ------------------------------------------------------

// A SAUCE record with a title and an author, for ANSI art.
std::string TitledSauce(const std::string& title, const std::string& author) {
    // Appending blanks and then cutting gives exactly 35 bytes of title and 20 of author for any
    // length. With the 7 bytes before them and 28 blanks behind, that is 90, and the remaining 4 +
    // 2 + 8 + 2 + 22 bytes make 128.
    std::string record = "\x1ASAUCE00" + (title + std::string(35, ' ')).substr(0, 35) +
                         (author + std::string(20, ' ')).substr(0, 20) + std::string(28, ' ');
    record += std::string(4, '\0') + "\x01\x01" + std::string(8, '\0');
    return record + std::string(2, '\0') + std::string(22, '\0');
}

TEST_F(PackCommand, InitDraftsAManifestThatBuilds) {
    // The title is 34 characters long: it fits the SAUCE field whole but not a record's 30, so the
    // draft has to cut it.
    const std::string longTitle = "A very long title for a picture of"; // SAUCE holds 35
    Write("art/b-art.ans", "\x1B[34mnight" + TitledSauce(longTitle, "vexel"));
    Write("art/a.txt", "hello\n");
    Write("art/c.BIN", std::string(160, '\x07'));
    // NEWS.txt and news.ans would both give the title NEWS, ignoring case. The first keeps its
    // name and the second must become "news 2", or the draft would not build.
    Write("art/NEWS.txt", "news\n");
    Write("art/news.ans", "more news");
    // This file and the next two are the ones to leave out, one for each reason: a hidden name, an
    // unknown ending and a subfolder. That leaves nine entries of the twelve files.
    Write("art/.hidden.ans", "x");
    Write("art/notes.md", "x");
    Write("art/sub/d.ans", "x");
    Write("art/e.xb", std::string("XBIN\x1A\x01\x00\x01\x00\x10\x00"
                                  "a\x07",
                                  13));
    Write("art/f.nfo", "release\n");
    Write("art/file_id.diz", "a file\n");
    Write("art/g.asc", " /\\ \n");
    ASSERT_EQ(Run("init art -o art/issue.toml"), 0) << err;
    EXPECT_EQ(out, "textzine-pack: wrote art/issue.toml: 9 entries to check and order\n");
    // What is left out is named, with why.
    for (const char* left :
         {"warning: left out 1 file(s) of no kind build reads (.ans, .bin, .xb, .txt, .asc, .nfo "
          "or .diz): \"notes.md\"\n",
          "warning: left out 1 folder(s): init drafts from the files of DIR itself; a source in a "
          "folder is named with its path in the manifest: \"sub\"\n",
          "warning: left out 1 hidden file(s), whose names begin with \".\": \".hidden.ans\"\n"}) {
        EXPECT_NE(err.find(left), std::string::npos) << left << "\n" << err;
    }
    const std::string draft = Read("art/issue.toml");

    std::vector<ManifestArticle> articles;
    PackMessages messages;
    ASSERT_TRUE(ParseManifest(draft, "issue.toml", dir / "art", articles, messages))
        << Joined(messages.errors) << draft;
    // Listed in the order the draft must have, by the bytes of the names, so the capitals of
    // NEWS.txt sort before a.txt.
    struct Expected {
        const char* source;
        std::string title;
        const char* byline;
        int category;
    };
    const Expected expected[] = {
        {"NEWS.txt", "NEWS", "", CategoryText},
        {"a.txt", "a", "", CategoryText},
        {"b-art.ans", longTitle.substr(0, 30), "vexel", CategoryPicture},
        {"c.BIN", "c", "", CategoryPicture},
        {"e.xb", "e", "", CategoryPicture},
        {"f.nfo", "f", "", CategoryText},
        {"file_id.diz", "file_id", "", CategoryText},
        {"g.asc", "g", "", CategoryPicture},         // ASCII art
        {"news.ans", "news 2", "", CategoryPicture}, // kept apart from NEWS
    };
    // Stops the test when the counts differ, since the loop uses one index for both lists.
    ASSERT_EQ(articles.size(), std::size(expected)) << draft;
    for (size_t k = 0; k < articles.size(); ++k) {
        EXPECT_EQ(articles[k].source, expected[k].source) << k;
        EXPECT_EQ(articles[k].title, expected[k].title) << k;
        EXPECT_EQ(articles[k].byline, expected[k].byline) << k;
        EXPECT_EQ(articles[k].category, expected[k].category) << k;
    }
    EXPECT_NE(draft.find("# the SAUCE title \"" + longTitle + "\" cut to 30 characters\n"),
              std::string::npos)
        << draft;
    // The fixed titles still to give, commented out; NEWS has its entry.
    EXPECT_NE(draft.find("# title = \"LEAVING\""), std::string::npos) << draft;
    EXPECT_NE(draft.find("# title = \"#5 LOGO\""), std::string::npos) << draft;
    // An article has the title NEWS already. Offering it again among the commented entries would
    // lead to a clash once someone filled it in.
    EXPECT_EQ(draft.find("# title = \"NEWS\""), std::string::npos) << draft;

    EXPECT_EQ(Run("build art/issue.toml -o A.DAT"), 0) << err;
    // Never over an existing file, nor through a link planted at its name.
    Write("art/other.toml", "mine");
    EXPECT_EQ(Run("init art -o art/other.toml"), 1);
    EXPECT_NE(err.find("it exists already; init never replaces a file"), std::string::npos) << err;
    EXPECT_EQ(Read("art/other.toml"), "mine");
    // The target is relative to the link's own folder, so the link points at art/other.toml, whose
    // text must still be "mine" after the refused init.
    std::filesystem::create_symlink("other.toml", dir / "art" / "link.toml");
    EXPECT_EQ(Run("init art -o art/link.toml"), 1);
    EXPECT_EQ(Read("art/other.toml"), "mine");
    std::filesystem::create_directory(dir / "empty");
    EXPECT_EQ(Run("init empty -o empty/issue.toml"), 1);
    EXPECT_NE(err.find("empty holds no .ans, .bin, .xb, .txt, .asc, .nfo or .diz file"),
              std::string::npos)
        << err;
    // A folder without usable sources must not leave a manifest without entries behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "empty" / "issue.toml"));
}

// Names a manifest cannot hold (not UTF-8, control characters) are left out of the draft, said
// in it and in a warning, escaped; the draft names its own file escaped too, and it builds.
TEST_F(PackCommand, InitLeavesOutNamesAManifestCannotHoldAndTheDraftBuilds) {
    Write("art/ok.txt", "fine\n");
    Write("art/caf\xc3\xa9.txt", "utf-8\n"); // taken
    // The last name is well-formed UTF-8, but C2 9B encodes a control character, so checking the
    // encoding alone would let it through. Its literal is split because the 2 after the escape
    // would otherwise be read as another hex digit.
    const struct {
        const char* name;
        const char* shown;
    } hostile[] = {
        {"caf\xe9.txt", "caf\\xE9.txt"},
        {"new\nline.txt", "new\\x0Aline.txt"},
        {"esc\x1b]0;PWNED\a.ans", "esc\\x1B]0;PWNED\\x07.ans"},
        {"csi\xc2\x9b"
         "2J.bin",
         "csi\\xC2\\x9B2J.bin"},
    };
    for (const auto& h : hostile) Write(std::string("art/") + h.name, std::string(160, 'x'));
    const std::string manifest = "art/is\nsue \"1\".toml";
    // The shell's printf turns \n into a real line break, and the double quotes around the
    // substitution keep the name in one piece. The file is the one that manifest names above.
    ASSERT_EQ(Run("init art -o \"$(printf 'art/is\\nsue \"1\".toml')\""), 0) << err;
    const std::string draft = Read(manifest);
    // The draft quotes its own build command in a comment. A raw line break in the name would end
    // that comment and leave the rest as broken TOML.
    EXPECT_NE(draft.find("#   textzine-pack build art/is\\x0Asue \"1\".toml -o ARTICLES.DAT\n"),
              std::string::npos)
        << draft;
    for (const auto& h : hostile) {
        EXPECT_NE(draft.find(std::string("# left out: ") + h.shown + "\n"), std::string::npos)
            << h.shown << "\n"
            << draft;
        EXPECT_NE(err.find(std::string("warning: ") + h.shown +
                           ": left out: its name is not "
                           "UTF-8 text or holds control"),
                  std::string::npos)
            << err;
    }
    // Nothing in the messages acts on the terminal.
    for (const char c : err) EXPECT_TRUE(c == '\n' || static_cast<uint8_t>(c) >= 0x20) << err;
    std::vector<ManifestArticle> articles;
    PackMessages messages;
    ASSERT_TRUE(ParseManifest(draft, "draft", dir / "art", articles, messages))
        << Joined(messages.errors) << draft;
    // Only the two names that a manifest can hold are left, in byte order: the c comes before the
    // o.
    ASSERT_EQ(articles.size(), 2u) << draft;
    EXPECT_EQ(articles[0].source, "caf\xc3\xa9.txt");
    EXPECT_EQ(articles[1].source, "ok.txt");
    EXPECT_EQ(Run("build \"$(printf 'art/is\\nsue \"1\".toml')\" -o A.DAT"), 0) << err;
}

// Paths in messages show their control characters as "?", as the listing does.
TEST_F(PackCommand, MessagesShowNoControlCharacters) {
    WriteSources();
    ASSERT_EQ(Run("build src/issue.toml -o ARTICLES.DAT"), 0) << err;
    // In each command printf makes a real escape character from \033, and each one must fail, so
    // that the name has to appear in an error.
    const char* const commands[] = {
        "extract \"$(printf 'evil\\033]0;PWNED\\a.dat')\" 99 o.bin",
        "list \"$(printf 'evil\\033[2J')\"",
        "extract ARTICLES.DAT 99 \"$(printf 'o\\033[2J.bin')\"",
        "build \"$(printf 'm\\033[2J.toml')\" -o A.DAT",
        "build src/issue.toml -o \"$(printf 'no/such\\033[2J/A.DAT')\"",
        "preview ARTICLES.DAT -o \"$(printf 'no/such\\033[2J/s.png')\"",
        "\"$(printf 'frob\\033[2J')\"",
    };
    for (const char* command : commands) {
        SCOPED_TRACE(command);
        EXPECT_NE(Run(command), 0);
        // Without a message the loops below would have nothing to look at and would pass.
        EXPECT_FALSE(err.empty());
        for (const char c : err) EXPECT_NE(c, '\x1b') << err;
        for (const char c : out) EXPECT_NE(c, '\x1b') << out;
    }
}

// A folder deeper than the longest path the system takes at once: init and build work from the
// manifest's folder, as list and extract do.
TEST_F(PackCommand, InitAndBuildWorkInAFolderDeeperThanThePathLimit) {
    // 25 folders of 200 bytes, 5,000 bytes and more: made a step at a time from inside, as no
    // single name may be so long (nor can a shell's cd keep track of it).
    const std::string part(200, 'd');
    // Works by descriptor from here on, because the full path soon becomes too long to be opened
    // by name.
    int folder = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folder, 0);
    for (int k = 0; k < 25; ++k) {
        // Each step makes one folder and opens it relative to the one before, then closes the
        // outer one, so a single descriptor is held at a time. After 25 steps of 201 bytes,
        // slashes included, the path is more than 5025 bytes long.
        ASSERT_EQ(mkdirat(folder, part.c_str(), 0755), 0);
        const int inner = openat(folder, part.c_str(), O_RDONLY | O_DIRECTORY);
        close(folder);
        folder = inner;
        ASSERT_GE(folder, 0);
    }
    // The log stands in the scratch folder at the top, given by its full path, since the test
    // could not open it by path from the deep folder.
    const std::string log = (dir / "deep.txt").string();
    // The commands are joined by &&, so the status is 0 only if each of them worked, and the
    // braces of the subshell send the output of all of them to one log.
    const std::string commands =
        "(mkdir art && printf 'hello\\n' > art/a.txt && printf '\\033[31mred' > art/b.ans && '" +
        std::string(TEXTZINE_PACK) +
        "' init art -o art/issue.toml && '" TEXTZINE_PACK
        "' build art/issue.toml -o A.DAT && '" TEXTZINE_PACK "' list A.DAT) > '" +
        log + "' 2>&1";
    // Forks instead of calling system, so that the child can enter the folder through its
    // descriptor before the shell starts.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child leaves by _exit in both failures, so it does not run the test program's own
        // exit work a second time. 126 means the folder could not be entered, 127 that the shell
        // could not be started.
        if (fchdir(folder) != 0) _exit(126);
        execl("/bin/sh", "sh", "-c", commands.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // Only the parent gets here. The child has its own copy of the descriptor, so closing this one
    // does not disturb it.
    close(folder);
    int status = 0;
    // Waits for the child to end before the log is read, or the output could still be incomplete.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const std::string output = Read("deep.txt");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << " " << output;
    EXPECT_NE(output.find("wrote art/issue.toml: 2 entries"), std::string::npos) << output;
    EXPECT_NE(output.find("2 record(s); nothing lies outside the format."), std::string::npos)
        << output;
}

} // namespace
