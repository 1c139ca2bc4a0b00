// Whole runs of the reader on the virtual PC (textzine-sim), driven by scripts of keys over
// small issues written by the tests. The checks read what the screen shows at the moments the
// script names: characters, attributes, the displayed colours and the cursor.
#include "app/Reader.h"
#include "hosts/virtual/VirtualHost.h"
#include "tests/support/ArticleFile.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/SimRun.h"
#include "toolkit/RunTime.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// --- issues --------------------------------------------------------------------------------

struct Article {
    std::string title;
    std::string byline;
    uint8_t category;
    int rows;
};

constexpr uint8_t Text = 1, Fixed = 2, Picture = 3, Ranked = 4;

// Every cell of an article's body row r holds the article's own character and the row's own
// attribute, so a screen row tells which article and which of its rows it shows.
uint8_t FillOf(int article) {
    return static_cast<uint8_t>(0x41 + article);
}
uint8_t RowAttr(int row) {
    return static_cast<uint8_t>(row % 255 + 1);
}

// ARTICLES.DAT: the 84-byte records, one blank row that ends the index, then the bodies.
std::string IssueBytes(const std::vector<Article>& articles) {
    std::vector<FixtureArticle> written;
    for (size_t k = 0; k < articles.size(); ++k) {
        const Article& a = articles[k];
        std::string body;
        for (int r = 1; r <= a.rows; ++r) {
            for (int c = 0; c < 80; ++c) {
                body += static_cast<char>(FillOf(static_cast<int>(k)));
                body += static_cast<char>(RowAttr(r));
            }
        }
        written.push_back({a.title, a.byline, a.category, body});
    }
    return IssueBytes(written, std::string(160, '\0'));
}

// The magazine's twelve texts, with the bylines the sample issue gives them.
const std::vector<std::string> TextTitles = {"EDITORIAL", "VGA DAC",   "ICECOLOR", "SCENE MAP",
                                             "BBS LIST",  "INTERVIEW", "SHADING",  "HALFBLOCK",
                                             "FONTS",     "REVIEWS",   "RANT",     "GREETS"};
const std::vector<std::string> TextBylines = {"kRuSh",     "lowbyte",   "quintessa", "kRuSh",
                                              "n0rthstar", "mauve",     "vexel",     "halftone",
                                              "bitfrost",  "ctrlfreak", "kRuSh",     "kRuSh"};
const std::vector<std::string> PictureTitles = {"Night City", "Red Dragon", "Lighthouse",
                                                "Cyber Skull", "Sea Serpent"};

// An issue laid out as the magazine's own: the two fixed articles, twelve texts, five
// pictures, and the gallery's ten and five ranked pictures.
std::vector<Article> FullIssue() {
    std::vector<Article> issue = {{"NEWS", "kRuSh", Fixed, 30}, {"LEAVING", "kRuSh", Fixed, 12}};
    for (size_t k = 0; k < TextTitles.size(); ++k) {
        issue.push_back({TextTitles[k], TextBylines[k], Text, 40});
    }
    for (const std::string& t : PictureTitles) issue.push_back({t, "artist", Picture, 25});
    for (int p = 1; p <= 10; ++p) issue.push_back({"#" + std::to_string(p), "artist", Ranked, 25});
    for (int p = 1; p <= 5; ++p) {
        issue.push_back({"#" + std::to_string(p) + " LOGO", "artist", Ranked, 25});
    }
    return issue;
}

int IndexOf(const std::vector<Article>& issue, const std::string& title) {
    for (size_t k = 0; k < issue.size(); ++k) {
        if (issue[k].title == title) return static_cast<int>(k);
    }
    return -1;
}

// --- runs ------------------------------------------------------------------------------------

using Screen = SimShot;

struct RunResult {
    int exitCode = -1;
    std::string stdoutBytes;
    std::map<std::string, Screen> shots;
};

// Runs textzine-sim in a fresh directory holding `issue` (or no ARTICLES.DAT when null); the
// directory stays for a look when the test has failed.
RunResult RunReader(const std::string& issueBytes, bool withIssue, const std::string& script) {
    const fs::path dir = MakeRunDir();
    if (withIssue) WriteBytes(dir / "ARTICLES.DAT", issueBytes);
    const SimResult run = RunSim(dir, script);
    RunResult result;
    result.exitCode = run.status;
    result.stdoutBytes = run.stdoutBytes;
    result.shots = run.Shots();
    if (!testing::Test::HasFailure()) fs::remove_all(dir);
    return result;
}

RunResult RunReader(const std::vector<Article>& issue, const std::string& script) {
    return RunReader(IssueBytes(issue), true, script);
}

// --- scripts -----------------------------------------------------------------------------------

// Time enough for a screen to fade out, the next to be drawn and faded in (two fade-outs and a
// fade-in before a text article), with room to spare.
constexpr int Settle = 300;

std::string Keys(const std::string& keys) {
    return TapKeys(keys, Settle);
}

std::string Shot(const std::string& name) {
    return "shot " + name + "\n";
}

// From power on to the main menu: the intro is left with Enter.
const std::string ToMainMenu = "frames 200\n" + Keys("Enter");
// From the main menu to the end: Esc, the farewell article, the farewell screen's key.
const std::string LeaveReader = Keys("Esc Enter Enter");

// --- screen checks
// ---------------------------------------------------------------------------------

std::string TextAt(const Screen& s, int column, int row, int length) {
    std::string text;
    for (int k = 0; k < length; ++k) text += s.text.at(((row - 1) * 80 + column - 1 + k) * 2);
    return text;
}

int AttrAt(const Screen& s, int column, int row) {
    return static_cast<uint8_t>(s.text.at(((row - 1) * 80 + column - 1) * 2 + 1));
}

// The text at the position, every cell in one attribute; "" plus a note otherwise.
::testing::AssertionResult Shows(const Screen& s, int column, int row, const std::string& text,
                                 int attr) {
    const std::string found = TextAt(s, column, row, static_cast<int>(text.size()));
    if (found != text) {
        return ::testing::AssertionFailure() << "row " << row << " column " << column << " shows \""
                                             << found << "\", not \"" << text << "\"";
    }
    for (size_t k = 0; k < text.size(); ++k) {
        const int a = AttrAt(s, column + static_cast<int>(k), row);
        if (a != attr) {
            return ::testing::AssertionFailure() << "row " << row << " column " << column + k
                                                 << " has attribute " << a << ", not " << attr;
        }
    }
    return ::testing::AssertionSuccess();
}

// Screen row `screenRow` holds body row `bodyRow` of article `article`.
::testing::AssertionResult ShowsBodyRow(const Screen& s, int screenRow, int article, int bodyRow) {
    return Shows(s, 1, screenRow, std::string(80, static_cast<char>(FillOf(article))),
                 RowAttr(bodyRow));
}

bool Lit(const Screen& s) {
    for (int v : s.colours) {
        if (v != 0) return true;
    }
    return false;
}

bool Black(const Screen& s) {
    return !s.colours.empty() && !Lit(s);
}

// The adapter's default colours after a mode set, as the attribute controller shows them.
bool DefaultColours(const Screen& s) {
    static const int Defaults[48] = {0,  0,  0,  0,  0,  42, 0,  42, 0,  0,  42, 42,
                                     42, 0,  0,  42, 0,  42, 42, 21, 0,  42, 42, 42,
                                     21, 21, 21, 21, 21, 63, 21, 63, 21, 21, 63, 63,
                                     63, 21, 21, 63, 21, 63, 63, 63, 21, 63, 63, 63};
    return s.colours == std::vector<int>(Defaults, Defaults + 48);
}

const Screen& ShotOf(const RunResult& run, const std::string& name) {
    static const Screen none;
    const auto found = run.shots.find(name);
    EXPECT_NE(found, run.shots.end()) << "no shot " << name;
    return found == run.shots.end() ? none : found->second;
}

// The main menu's five bars, with item `current` highlighted.
void ExpectMainMenu(const Screen& s, int current) {
    const char* texts[5] = {" The News   ", " The Texts  ", " The Views  ", " The ANSi!  ",
                            " The End.   "};
    for (int k = 1; k <= 5; ++k) {
        EXPECT_TRUE(Shows(s, 3, 18 + k, texts[k - 1], k == current ? 79 : 4)) << "item " << k;
    }
}

void ExpectFarewell(const RunResult& run) {
    EXPECT_EQ(run.exitCode, 0);
    const Screen& s = ShotOf(run, "final");
    EXPECT_TRUE(Shows(s, 1, 1, "So", 1));
    EXPECT_TRUE(Shows(s, 36, 1, "ND ZiRKO 5! ", 5));
}

// The cells of an error line: "-- " in light grey and the rest in white, nothing after it.
void ExpectErrorScreen(const Screen& s, const std::string& title) {
    const std::string rest = "error!  unable to find article titled \"" + title + "\", press a key";
    EXPECT_TRUE(Shows(s, 1, 1, "-- ", 7));
    EXPECT_TRUE(Shows(s, 4, 1, rest, 15));
    const int end = 4 + static_cast<int>(rest.size());
    EXPECT_EQ(end - 1, title == "NEWS" ? 60 : 63);
    EXPECT_EQ(TextAt(s, end, 1, 81 - end), std::string(81 - end, ' '));
    for (int row = 2; row <= 25; ++row) EXPECT_EQ(TextAt(s, 1, row, 80), std::string(80, ' '));
    EXPECT_TRUE(DefaultColours(s));
    EXPECT_FALSE(s.cursorVisible);
}

// --- the main menu and the fixed articles
// ------------------------------------------------------------

TEST(MainMenu, OpensOnTheNewsAndComesBackOnTheItemLeft) {
    const std::vector<Article> issue = FullIssue();
    const std::string script = ToMainMenu + Shot("first") + Keys("Down Down Enter") + Keys("Esc") +
                               Shot("afterViews") + Keys("Up Enter") + Keys("Esc") +
                               Shot("afterTexts") + Keys("Down Down Enter") + Keys("Esc") +
                               Shot("afterGallery") + LeaveReader;
    const RunResult run = RunReader(issue, script);
    ExpectMainMenu(ShotOf(run, "first"), 1);
    EXPECT_TRUE(Lit(ShotOf(run, "first")));
    EXPECT_FALSE(ShotOf(run, "first").cursorVisible);
    ExpectMainMenu(ShotOf(run, "afterViews"), 3);
    ExpectMainMenu(ShotOf(run, "afterTexts"), 2);
    ExpectMainMenu(ShotOf(run, "afterGallery"), 4);
    ExpectFarewell(run);
}

TEST(MainMenu, TheEndAndEscBothShowTheFarewellArticle) {
    const std::vector<Article> issue = FullIssue();
    const int leaving = IndexOf(issue, "LEAVING");
    for (const std::string& leave : {std::string("Up Enter"), std::string("Esc")}) {
        const RunResult run =
            RunReader(issue, ToMainMenu + Keys(leave) + Shot("leaving") + Keys("Enter Enter"));
        const Screen& s = ShotOf(run, "leaving");
        EXPECT_TRUE(Shows(s, 40, 3, "uhmmmmmm", 110)) << leave;
        EXPECT_TRUE(Shows(s, 43, 4, "kRuSh", 110)) << leave;
        for (int row = 9; row <= 20; ++row) EXPECT_TRUE(ShowsBodyRow(s, row, leaving, row - 8));
        // The article's 12 rows fill the window's top; the rest of it is black.
        EXPECT_TRUE(Shows(s, 1, 21, std::string(80, '\0'), 0));
        EXPECT_TRUE(Lit(s));
        ExpectFarewell(run);
    }
}

TEST(MainMenu, TheNewsUnderItsBannerScrollsAndReturns) {
    const std::vector<Article> issue = FullIssue();
    const int news = IndexOf(issue, "NEWS");
    const RunResult run =
        RunReader(issue, ToMainMenu + Keys("Enter") + Shot("news") + Keys("PgDn") +
                             Shot("scrolled") + Keys("Esc") + Shot("back") + LeaveReader);
    const Screen& s = ShotOf(run, "news");
    EXPECT_TRUE(Shows(s, 40, 3, "intro", 110));
    EXPECT_TRUE(Shows(s, 43, 4, "kRuSh", 110));
    for (int row = 9; row <= 25; ++row) EXPECT_TRUE(ShowsBodyRow(s, row, news, row - 8));
    // 30 rows in a 17-row window: PgDn shows the last full window, rows 14 to 30.
    EXPECT_TRUE(ShowsBodyRow(ShotOf(run, "scrolled"), 9, news, 14));
    EXPECT_TRUE(ShowsBodyRow(ShotOf(run, "scrolled"), 25, news, 30));
    EXPECT_TRUE(Shows(ShotOf(run, "scrolled"), 40, 3, "intro", 110));
    ExpectMainMenu(ShotOf(run, "back"), 1);
    ExpectFarewell(run);
}

TEST(MainMenu, TitlesAreFoundWhateverTheirCase) {
    std::vector<Article> issue = FullIssue();
    issue[IndexOf(issue, "NEWS")].title = "news";
    issue[IndexOf(issue, "LEAVING")].title = "Leaving";
    const RunResult run =
        RunReader(issue, ToMainMenu + Keys("Enter") + Shot("news") + Keys("Enter") + Keys("Esc") +
                             Shot("leaving") + Keys("Enter Enter"));
    EXPECT_TRUE(ShowsBodyRow(ShotOf(run, "news"), 9, 0, 1));
    EXPECT_TRUE(ShowsBodyRow(ShotOf(run, "leaving"), 9, 1, 1));
    ExpectFarewell(run);
}

TEST(MainMenu, MissingNewsShowsItsErrorLineAndReturns) {
    std::vector<Article> issue = FullIssue();
    issue[IndexOf(issue, "NEWS")].title = "NEWS ";
    const RunResult run = RunReader(issue, ToMainMenu + Keys("Enter") + Shot("error") +
                                               Keys("Space") + Shot("back") + LeaveReader);
    ExpectErrorScreen(ShotOf(run, "error"), "NEWS");
    ExpectMainMenu(ShotOf(run, "back"), 1);
    EXPECT_TRUE(Lit(ShotOf(run, "back")));
    ExpectFarewell(run);
}

TEST(MainMenu, MissingLeavingShowsItsErrorLineThenTheExitScreens) {
    std::vector<Article> issue = FullIssue();
    issue.erase(issue.begin() + IndexOf(issue, "LEAVING"));
    const RunResult run =
        RunReader(issue, ToMainMenu + Keys("Esc") + Shot("error") + Keys("Space") +
                             Shot("farewellScreen") + Keys("Enter"));
    ExpectErrorScreen(ShotOf(run, "error"), "LEAVING");
    // The exit handler's farewell screen replaces the line without a fade.
    EXPECT_TRUE(Lit(ShotOf(run, "farewellScreen")));
    ExpectFarewell(run);
    EXPECT_EQ(run.stdoutBytes, "");
}

// --- the texts and views lists
// -------------------------------------------------------------------------

TEST(TextsList, ListsTheTextsAndShowsAnArticleUnderItsHeader) {
    const std::vector<Article> issue = FullIssue();
    const int third = IndexOf(issue, "ICECOLOR");
    const RunResult run =
        RunReader(issue, ToMainMenu + Keys("Down Enter") + Shot("list") + Keys("Down Down") +
                             "tap Enter\nframes 100\n" + Shot("between") + "frames 200\n" +
                             Shot("article") + Keys("Down") + Shot("scrolled") + Keys("Enter") +
                             Shot("back") + Keys("Esc") + Shot("main") + LeaveReader);
    const Screen& list = ShotOf(run, "list");
    for (size_t k = 0; k < TextTitles.size(); ++k) {
        std::string bar = TextTitles[k];
        bar.resize(10, ' ');
        EXPECT_TRUE(Shows(list, 3, 9 + static_cast<int>(k), bar, k == 0 ? 15 : 7)) << bar;
    }
    EXPECT_TRUE(Shows(list, 3, 22, "Exit ", 7));
    // Between the list and the article the screen stays dark for two fades.
    EXPECT_TRUE(Black(ShotOf(run, "between")));
    const Screen& article = ShotOf(run, "article");
    EXPECT_TRUE(Lit(article));
    EXPECT_TRUE(Shows(article, 14, 7, "ICECOLOR", 7));
    EXPECT_TRUE(Shows(article, 53, 7, "quintessa", 7));
    for (int row = 9; row <= 25; ++row) EXPECT_TRUE(ShowsBodyRow(article, row, third, row - 8));
    EXPECT_TRUE(ShowsBodyRow(ShotOf(run, "scrolled"), 9, third, 2));
    EXPECT_TRUE(Shows(ShotOf(run, "scrolled"), 14, 7, "ICECOLOR", 7));
    const Screen& back = ShotOf(run, "back");
    EXPECT_TRUE(Shows(back, 3, 9, "EDITORIAL ", 7));
    EXPECT_TRUE(Shows(back, 3, 11, "ICECOLOR  ", 15));
    ExpectMainMenu(ShotOf(run, "main"), 2);
    ExpectFarewell(run);
}

TEST(TextsList, TitlesAreCutOrPaddedAndOtherCategoriesLeftOut) {
    const std::vector<Article> issue = {
        {"NEWS", "kRuSh", Fixed, 1},
        {"A TITLE OF 14", "someone", Text, 3},
        {"FOUR", "a byline of exactly thirty ch.", Text, 3},
        {"#1", "artist", Ranked, 25},
        {"LEAVING", "kRuSh", Fixed, 1},
    };
    const RunResult run =
        RunReader(issue, ToMainMenu + Keys("Down Enter") + Shot("list") + Keys("Down Enter") +
                             Shot("article") + Keys("Enter Down") + Shot("exitItem") +
                             Keys("Enter") + LeaveReader);
    const Screen& list = ShotOf(run, "list");
    EXPECT_TRUE(Shows(list, 3, 9, "A TITLE OF", 15));
    EXPECT_TRUE(Shows(list, 3, 10, "FOUR      ", 7));
    EXPECT_TRUE(Shows(list, 3, 12, "Exit ", 7));
    // Row 11 holds no item: Down from the second title reaches the exit item on row 12.
    EXPECT_TRUE(Shows(ShotOf(run, "exitItem"), 3, 12, "Exit ", 15));
    EXPECT_TRUE(Shows(ShotOf(run, "exitItem"), 3, 10, "FOUR      ", 7));
    // A byline of 30 characters from column 53 runs on into row 8.
    const Screen& article = ShotOf(run, "article");
    EXPECT_TRUE(Shows(article, 53, 7, "a byline of exactly thirty c", 7));
    EXPECT_TRUE(Shows(article, 1, 8, "h.", 7));
    for (int row = 9; row <= 11; ++row) EXPECT_TRUE(ShowsBodyRow(article, row, 2, row - 8));
    EXPECT_TRUE(Shows(article, 1, 12, std::string(80, '\0'), 0));
    ExpectFarewell(run);
}

// A list with more items than its screen holds keeps its exit item on the last row: what the
// list shows on opening, where Up from the first item goes, and the main menu it leads back to.
struct ListedItem {
    int row;
    const char* text;
};
struct OverfullList {
    const char* name;
    Article item; // every item, its title numbered from 1
    int count;
    int menuItem; // the main menu's item that opens the list
    int column;
    int highlighted, plain; // the attributes of the current item and of the others
    ListedItem first, last; // the first item is current as the list opens
    const char* exit;       // on row 25
};

const OverfullList OverfullLists[] = {
    {"Texts", {"T", "w", Text, 1}, 20, 2, 3, 15, 7, {9, "T1        "}, {23, "T15       "}, "Exit "},
    // Up from the first picture wraps to the exit item, the sixth.
    {"Views", {"P", "a", Picture, 25}, 8, 3, 12, 6, 8, {20, "P1"}, {24, "P5"}, "SexIT"},
};

// The list's name where the parameter is printed.
void PrintTo(const OverfullList& list, std::ostream* out) {
    *out << list.name;
}

class ExitOnTheLastRow : public ::testing::TestWithParam<OverfullList> {};

TEST_P(ExitOnTheLastRow, WhenMoreItemsThanTheScreenHolds) {
    const OverfullList& list = GetParam();
    std::vector<Article> issue;
    for (int k = 1; k <= list.count; ++k) {
        issue.push_back(list.item);
        issue.back().title += std::to_string(k);
    }
    std::string open;
    for (int k = 1; k < list.menuItem; ++k) open += "Down ";
    const RunResult run =
        RunReader(issue, ToMainMenu + Keys(open + "Enter") + Shot("list") + Keys("Up") +
                             Shot("exitItem") + Keys("Enter") + Shot("main") + LeaveReader);
    const Screen& shown = ShotOf(run, "list");
    EXPECT_TRUE(Shows(shown, list.column, list.first.row, list.first.text, list.highlighted));
    EXPECT_TRUE(Shows(shown, list.column, list.last.row, list.last.text, list.plain));
    EXPECT_TRUE(Shows(shown, list.column, 25, list.exit, list.plain));
    EXPECT_TRUE(Shows(ShotOf(run, "exitItem"), list.column, 25, list.exit, list.highlighted));
    ExpectMainMenu(ShotOf(run, "main"), list.menuItem);
    EXPECT_EQ(run.exitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(Lists, ExitOnTheLastRow, ::testing::ValuesIn(OverfullLists),
                         [](const ::testing::TestParamInfo<OverfullList>& info) {
                             return std::string(info.param.name);
                         });

TEST(ViewsList, ListsThePicturesAndShowsOneOnTheWholeScreen) {
    const std::vector<Article> issue = FullIssue();
    const int second = IndexOf(issue, "Red Dragon");
    const RunResult run =
        RunReader(issue, ToMainMenu + Keys("Down Down Enter") + Shot("list") + Keys("Down Enter") +
                             Shot("picture") + Keys("Esc") + Shot("back") + Keys("Up Up Enter") +
                             Shot("main") + LeaveReader);
    const Screen& list = ShotOf(run, "list");
    for (size_t k = 0; k < PictureTitles.size(); ++k) {
        EXPECT_TRUE(Shows(list, 12, 20 + static_cast<int>(k), PictureTitles[k], k == 0 ? 6 : 8));
    }
    EXPECT_TRUE(Shows(list, 12, 25, "SexIT", 8));
    const Screen& picture = ShotOf(run, "picture");
    for (int row = 1; row <= 25; ++row) EXPECT_TRUE(ShowsBodyRow(picture, row, second, row));
    EXPECT_TRUE(Lit(picture));
    EXPECT_TRUE(Shows(ShotOf(run, "back"), 12, 21, "Red Dragon", 6));
    // Up from the first picture wraps to "SexIT", which leaves the list.
    ExpectMainMenu(ShotOf(run, "main"), 3);
    ExpectFarewell(run);
}

TEST(Lists, AnEmptyIndexListsOnlyTheExitItems) {
    const std::string notAnIndex(200, 'x');
    const RunResult run = RunReader(
        notAnIndex, true,
        ToMainMenu + Keys("Down Enter Down") + Shot("texts") + Keys("Enter") + Shot("main1") +
            Keys("Down Enter") + Shot("views") + Keys("Esc") + Shot("main2") +
            Keys("Down Enter Enter") + Shot("topTen") + Keys("Enter") + Shot("topTenAgain") +
            Keys("Up Enter Right Enter") + Shot("topFive") + Keys("Enter") + Shot("topFiveAgain") +
            Keys("Esc Esc") + Shot("main3") + Keys("Up Up Up Enter") + Shot("newsError") +
            Keys("Space") + Keys("Esc") + Shot("leavingError") + Keys("Space Enter"));
    const Screen& texts = ShotOf(run, "texts");
    // The exit item is the only item: it stays highlighted after Down.
    EXPECT_TRUE(Shows(texts, 3, 10, "Exit ", 15));
    ExpectMainMenu(ShotOf(run, "main1"), 2);
    EXPECT_TRUE(Shows(ShotOf(run, "views"), 12, 20, "SexIT", 6));
    ExpectMainMenu(ShotOf(run, "main2"), 3);
    // A ranked entry with no picture behind it does nothing: the list comes back.
    EXPECT_TRUE(Shows(ShotOf(run, "topTen"), 61, 10, "Ctrl Freak", 26));
    EXPECT_TRUE(Shows(ShotOf(run, "topTenAgain"), 61, 10, "Ctrl Freak", 26));
    EXPECT_TRUE(Shows(ShotOf(run, "topFive"), 61, 15, "Bitfrost", 26));
    EXPECT_TRUE(Shows(ShotOf(run, "topFiveAgain"), 61, 15, "Bitfrost", 26));
    ExpectMainMenu(ShotOf(run, "main3"), 4);
    ExpectErrorScreen(ShotOf(run, "newsError"), "NEWS");
    ExpectErrorScreen(ShotOf(run, "leavingError"), "LEAVING");
    ExpectFarewell(run);
}

// --- the gallery
// ------------------------------------------------------------------------------------

const char* const TopTenLabels[10] = {
    "SUPRISE!!!!!!!", "Vexel",     "Dr. Halftone", "Multiple Artists", "Quintessa",
    "Bitfrost",       "n0rthstar", "Mauve Mantis", "Lowbyte",          "Ctrl Freak"};
const char* const TopFiveLabels[5] = {"SUPRISE!!!!!!!", "Vexel", "Quintessa", "Lowbyte",
                                      "Bitfrost"};

void ExpectRankedList(const Screen& s, const char* const* labels, int places, int current,
                      const char* exitText) {
    for (int p = 1; p <= places; ++p) {
        EXPECT_TRUE(Shows(s, 61, 20 - p, labels[p - 1], p == current ? 26 : 31)) << "place " << p;
    }
    EXPECT_TRUE(Shows(s, 61, 20, exitText, current == places + 1 ? 16 : 19));
}

void ExpectGalleryMenu(const Screen& s, int current) {
    EXPECT_TRUE(Shows(s, 9, 22, " Top 10 Logos and Fonts ", current == 1 ? 80 : 5));
    EXPECT_TRUE(Shows(s, 34, 22, " Top 05 Pics and Shit ", current == 2 ? 80 : 5));
    EXPECT_TRUE(Shows(s, 57, 22, "x", current == 3 ? 80 : 5));
}

TEST(Gallery, TopTenOpensOnItsTopmostEntryAndRemembersTheChoice) {
    const std::vector<Article> issue = FullIssue();
    const RunResult run = RunReader(
        issue, ToMainMenu + Keys("Down Down Down Enter") + Shot("gallery") + Keys("Enter") +
                   Shot("list") + Keys("Enter") + Shot("ten") + Keys("Enter") + Shot("again") +
                   Keys("Down Down Down Down Down Down Down Down Down") + Shot("placeOne") +
                   Keys("Enter") + Shot("one") + Keys("Enter Down") + Shot("exitItem") +
                   Keys("Down") + Shot("wrapped") + Keys("Up") + Shot("upToExit") + Keys("Enter") +
                   Shot("galleryBack") + Keys("Enter") + Shot("newVisit") + Keys("Esc") +
                   Keys("Left") + Shot("onX") + Keys("Enter") + Shot("main") + LeaveReader);
    ExpectGalleryMenu(ShotOf(run, "gallery"), 1);
    ExpectRankedList(ShotOf(run, "list"), TopTenLabels, 10, 10, "Exit");
    const int ten = IndexOf(issue, "#10"), one = IndexOf(issue, "#1");
    for (int row = 1; row <= 25; ++row)
        EXPECT_TRUE(ShowsBodyRow(ShotOf(run, "ten"), row, ten, row));
    ExpectRankedList(ShotOf(run, "again"), TopTenLabels, 10, 10, "Exit");
    ExpectRankedList(ShotOf(run, "placeOne"), TopTenLabels, 10, 1, "Exit");
    EXPECT_TRUE(ShowsBodyRow(ShotOf(run, "one"), 1, one, 1));
    // Down from place 1 (row 19) reaches the exit on row 20, and Down from there the topmost
    // entry; Up from the topmost entry reaches the exit again.
    ExpectRankedList(ShotOf(run, "exitItem"), TopTenLabels, 10, 11, "Exit");
    ExpectRankedList(ShotOf(run, "wrapped"), TopTenLabels, 10, 10, "Exit");
    ExpectRankedList(ShotOf(run, "upToExit"), TopTenLabels, 10, 11, "Exit");
    ExpectGalleryMenu(ShotOf(run, "galleryBack"), 1);
    ExpectRankedList(ShotOf(run, "newVisit"), TopTenLabels, 10, 10, "Exit");
    // Left from the first gallery item wraps to "x", which leaves the gallery.
    ExpectGalleryMenu(ShotOf(run, "onX"), 3);
    ExpectMainMenu(ShotOf(run, "main"), 4);
    ExpectFarewell(run);
}

TEST(Gallery, TopFiveWithLookUpsThatDifferInCase) {
    std::vector<Article> issue = FullIssue();
    issue[IndexOf(issue, "#1 LOGO")].title = "#1 logo";
    issue[IndexOf(issue, "#5 LOGO")].title = "#5 Logo";
    const int first = IndexOf(issue, "#1 logo"), fifth = IndexOf(issue, "#5 Logo");
    const RunResult run = RunReader(
        issue, ToMainMenu + Keys("Down Down Down Enter Right Enter") + Shot("list") +
                   Keys("Enter") + Shot("five") + Keys("Enter Down Down Down Down Enter") +
                   Shot("one") + Keys("Enter Down") + Shot("exitItem") + Keys("Enter") +
                   Shot("gallery") + Keys("Esc") + LeaveReader);
    ExpectRankedList(ShotOf(run, "list"), TopFiveLabels, 5, 5, "Exitz");
    EXPECT_TRUE(ShowsBodyRow(ShotOf(run, "five"), 25, fifth, 25));
    EXPECT_TRUE(ShowsBodyRow(ShotOf(run, "one"), 1, first, 1));
    ExpectRankedList(ShotOf(run, "exitItem"), TopFiveLabels, 5, 6, "Exitz");
    // The gallery menu remembers the list that was left.
    ExpectGalleryMenu(ShotOf(run, "gallery"), 2);
    ExpectFarewell(run);
}

TEST(Gallery, AMissingPlaceMovesTheLaterPicturesDown) {
    std::vector<Article> issue = FullIssue();
    issue.erase(issue.begin() + IndexOf(issue, "#3"));
    // Entry on row 17 (place 3) shows "#4"; the topmost entry, beyond the nine found, shows
    // the index's first record.
    const RunResult run = RunReader(
        issue, ToMainMenu + Keys("Down Down Down Enter Enter") + Keys("Enter") + Shot("top") +
                   Keys("Enter Down Down Down Down Down Down Down") + Shot("placeThree") +
                   Keys("Enter") + Shot("three") + Keys("Enter Esc Esc") + LeaveReader);
    EXPECT_TRUE(ShowsBodyRow(ShotOf(run, "top"), 1, 0, 1)); // record 0, "NEWS"
    ExpectRankedList(ShotOf(run, "placeThree"), TopTenLabels, 10, 3, "Exit");
    EXPECT_TRUE(ShowsBodyRow(ShotOf(run, "three"), 1, IndexOf(issue, "#4"), 1));
    ExpectFarewell(run);
}

// --- the whole issue
// ------------------------------------------------------------------------------

// The shots that the whole-issue script (WholeIssueScript, below) takes of the articles it opens,
// and the title each one shows: "" for a picture.
struct OpenedArticle {
    std::string shot;
    std::string title;
};

std::vector<OpenedArticle> OpenedArticles() {
    std::vector<OpenedArticle> opened = {{"news", "NEWS"}};
    for (int k = 1; k <= 12; ++k) {
        opened.push_back({(k < 10 ? "text0" : "text") + std::to_string(k), TextTitles[k - 1]});
    }
    for (int k = 1; k <= 5; ++k)
        opened.push_back({"picture" + std::to_string(k), PictureTitles[k - 1]});
    for (int p = 10; p >= 1; --p) {
        opened.push_back(
            {(p < 10 ? "topTen0" : "topTen") + std::to_string(p), "#" + std::to_string(p)});
    }
    for (int p = 5; p >= 1; --p) {
        opened.push_back({"topFive" + std::to_string(p), "#" + std::to_string(p) + " LOGO"});
    }
    opened.push_back({"leaving", "LEAVING"});
    return opened;
}

// Each text article shows its title and byline in its header, and the screen is lit.
void ExpectTextHeaders(const RunResult& run) {
    for (int k = 1; k <= 12; ++k) {
        const Screen& s = ShotOf(run, (k < 10 ? "text0" : "text") + std::to_string(k));
        EXPECT_TRUE(Shows(s, 14, 7, TextTitles[k - 1], 7));
        EXPECT_TRUE(Shows(s, 53, 7, TextBylines[k - 1], 7));
    }
    for (const OpenedArticle& a : OpenedArticles()) EXPECT_TRUE(Lit(ShotOf(run, a.shot))) << a.shot;
}

std::string Upper(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

// Each shot of the whole-issue script shows the first rows of its article's body, read from
// the article file itself: the texts and the fixed articles from row 9 under their headers,
// the pictures from row 1, and black rows below a body shorter than its window.
void ExpectArticleBodies(const RunResult& run, const std::string& file) {
    for (const OpenedArticle& a : OpenedArticles()) {
        size_t at = std::string::npos;
        for (size_t k = 0; (k + 1) * 84 <= file.size() && file[k * 84] == 0x54; ++k) {
            const std::string title =
                file.substr(k * 84 + 10, static_cast<uint8_t>(file[k * 84 + 9]));
            if (Upper(title) == Upper(a.title)) {
                at = k * 84;
                break;
            }
        }
        ASSERT_NE(at, std::string::npos) << a.title;
        int32_t offset = 0, length = 0;
        std::memcpy(&offset, file.data() + at + 76, 4);
        std::memcpy(&length, file.data() + at + 80, 4);
        const uint8_t category = static_cast<uint8_t>(file[at + 75]);
        const int top = category == Picture || category == Ranked ? 1 : 9;
        const Screen& s = ShotOf(run, a.shot);
        for (int row = top; row <= 25; ++row) {
            const int64_t from = offset + int64_t{row - top} * 160;
            const std::string expected = from + 160 <= int64_t{offset} + length
                                             ? file.substr(static_cast<size_t>(from), 160)
                                             : std::string(160, '\0');
            ASSERT_EQ(s.text.substr(static_cast<size_t>(row - 1) * 160, 160), expected)
                << a.shot << " row " << row;
        }
    }
}

// Opens each item of a list from the one highlighted first, down to the last: Enter opens it,
// a shot is taken, Enter closes it, Down goes on; the list's exit item ends it.
std::string EveryItem(const std::vector<std::string>& shots) {
    std::string script;
    for (const std::string& shot : shots) script += Keys("Enter") + Shot(shot) + Keys("Enter Down");
    return script + Keys("Enter");
}

std::vector<std::string> Numbered(const char* prefix, int from, int to, int width) {
    std::vector<std::string> names;
    for (int k = from; from <= to ? k <= to : k >= to; k += from <= to ? 1 : -1) {
        std::string number = std::to_string(k);
        number.insert(0, static_cast<size_t>(width) - number.size(), '0');
        names.push_back(prefix + number);
    }
    return names;
}

// Reads a whole issue: the news, each of the twelve texts and five pictures, every entry of
// both ranked lists (each opens on its topmost entry, place 10 or 5; Down goes one place
// lower, and from place 1 on to the exit item), then leaves through the farewell article.
// A shot is taken of every article opened.
std::string WholeIssueScript() {
    return ToMainMenu + Keys("Enter") + Shot("news") + Keys("Enter") +          // the news
           Keys("Down Enter") + EveryItem(Numbered("text", 1, 12, 2)) +         // the texts
           Keys("Down Enter") + EveryItem(Numbered("picture", 1, 5, 1)) +       // the views
           Keys("Down Enter Enter") + EveryItem(Numbered("topTen", 10, 1, 2)) + // the gallery
           Keys("Right Enter") + EveryItem(Numbered("topFive", 5, 1, 1)) + Keys("Esc") +
           Keys("Esc") + Shot("leaving") + Keys("Enter Enter"); // the farewell article, its key
}

TEST(WholeIssue, EveryArticleOfAnIssueLikeTheMagazineOpens) {
    const std::vector<Article> issue = FullIssue();
    const RunResult run = RunReader(issue, WholeIssueScript());
    ExpectArticleBodies(run, IssueBytes(issue));
    ExpectTextHeaders(run);
    ExpectFarewell(run);
    EXPECT_EQ(run.stdoutBytes, "");
}

// The script that takes the README's pictures shows what they are named after.
TEST(WholeIssue, TheReadmePicturesShowTheirScreens) {
    const RunResult run = RunReader(FullIssue(), ReadAll(TEXTZINE_SCENARIOS "/readme-shots.txt"));
    ExpectMainMenu(ShotOf(run, "main-menu"), 1);
    EXPECT_TRUE(Shows(ShotOf(run, "text-article"), 14, 7, "VGA DAC", 7));
    ExpectRankedList(ShotOf(run, "ranked-list"), TopTenLabels, 10, 10, "Exit");
    ExpectFarewell(run);
}

// The same reading, run in this process: by the end every heap block that a menu, a body,
// the index or the saved screen took has been released.
TEST(WholeIssue, EveryHeapBlockIsReleasedByTheEnd) {
    const ScratchDir scratch("textzine-scenario-heap");
    const fs::path& dir = scratch.path;
    std::ofstream(dir / "ARTICLES.DAT", std::ios::binary) << IssueBytes(FullIssue());
    const fs::path previous = fs::current_path();
    fs::current_path(dir);
    VirtualHostStart();
    std::string error, stopReason;
    ASSERT_TRUE(VirtualHostLoadScript(WholeIssueScript(), error)) << error;
    const uint32_t before = HeapInUse();
    const int exitCode = VirtualHostRun(&ReaderEntry, &stopReason);
    fs::current_path(previous);
    EXPECT_EQ(exitCode, 0) << stopReason;
    EXPECT_EQ(HeapInUse(), before);
}

TEST(WholeIssue, TheSampleIssueReadsToTheEnd) {
    std::string sample;
    for (const char* path :
         {TEXTZINE_BINARY "/sample/ARTICLES.DAT", TEXTZINE_SOURCE "/sample/ARTICLES.DAT"}) {
        if (fs::exists(path)) {
            sample = path;
            break;
        }
    }
    if (sample.empty()) GTEST_SKIP() << "no sample/ARTICLES.DAT built";
    const std::string file = ReadAll(sample);
    const RunResult run = RunReader(file, true, WholeIssueScript());
    ExpectArticleBodies(run, file);
    ExpectTextHeaders(run);
    ExpectFarewell(run);
    EXPECT_EQ(run.stdoutBytes, "");
}

} // namespace
