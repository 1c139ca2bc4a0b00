// An issue's own face on the virtual PC (textzine-sim): its ten images on their screens with the
// reader's items and labels over them, its texts, and the built-in face wherever a face record
// cannot be used, with the reason in the trace.
#include "articles/IssueFace.h"
#include "articles/IssueLayout.h"
#include "tests/support/ArticleFile.h"
#include "tests/support/FaceFixture.h"
#include "tests/support/SimRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Every script made with Keys takes this value, so changing it shifts the timing of all the walks
// below together.
constexpr int Settle = 300;

// Takes key names separated by spaces, such as "Down Enter", and returns script text that can be
// joined directly to other steps.
std::string Keys(const std::string& keys) {
    return TapKeys(keys, Settle);
}
// The newline ends the command, so a shot can stand between any two steps. The same name is later
// passed to Text, Char and Attr to pick the screen to read.
std::string Shot(const std::string& name) {
    return "shot " + name + "\n";
}

// Each call makes its own run directory, so one test can run two issues without their files
// meeting. The bytes are written unchanged, which lets a test hand over a damaged file. The
// directory outlives the call because the checks still read from it; the caller ends with Remove.
SimResult RunFaceIssue(const std::string& bytes, const std::string& script,
                       const std::string& arguments = "") {
    const fs::path dir = MakeRunDir();
    WriteBytes(dir / "ARTICLES.DAT", bytes);
    return RunSim(dir, script, "", arguments);
}

// After any failed check in the current test the directory stays, so that its files can be looked
// at. A test with two runs then keeps both.
void Remove(const SimResult& run) {
    if (!testing::Test::HasFailure()) fs::remove_all(run.dir);
}

// Screen row `screenRow` shows image `id`'s row `imageRow` from `firstColumn` to `lastColumn`.
testing::AssertionResult ShowsFaceRow(const SimResult& run, const std::string& shot, int screenRow,
                                      int id, int imageRow, int firstColumn = 1,
                                      int lastColumn = 80) {
    // The letter depends on the image and the attribute on the row within it, so a cell passes
    // only if both match. Rows and columns count from 1, and the first cell that differs ends the
    // check and is named in the message.
    for (int c = firstColumn; c <= lastColumn; ++c) {
        if (run.Char(c, screenRow, shot) != FaceLetter(id) ||
            run.Attr(c, screenRow, shot) != FaceRowAttr(imageRow)) {
            return testing::AssertionFailure()
                   << shot << ": row " << screenRow << " column " << c << " does not show row "
                   << imageRow << " of face image " << FaceImages[id].key;
        }
    }
    return testing::AssertionSuccess();
}

// The frames let the intro come up and Enter leaves it. Walk spells out the same steps itself
// because it takes a shot between them.
const std::string ToMainMenu = "frames 200\n" + Keys("Enter");

// Every screen of the reader in one walk, a shot of each.
const std::string Walk =
    Shot("start") + "frames 200\n" + Shot("intro") + Keys("Enter") + Shot("main") + Keys("Enter") +
    Shot("news") + Keys("Esc") + Keys("Down Enter") + Shot("texts") + Keys("Enter") + Shot("text") +
    Keys("Esc") + Keys("Esc") + Keys("Down Enter") + Shot("views") + Keys("Enter") +
    Shot("picture") + Keys("Esc") + Keys("Esc") + Keys("Down Enter") + Shot("gallery") +
    Keys("Enter") + Shot("topTen") + Keys("Esc") + Keys("Right Enter") + Shot("topFive") +
    Keys("Esc") + Keys("Esc") + Keys("Esc") + Shot("leaving") + Keys("Enter") + Shot("farewell") +
    Keys("Enter");

// The walk relies on the main menu keeping its selection when a screen is left: one Down after
// each return reaches the next item, from the news to the texts, the views and the gallery. Adding
// or moving a step changes what every later shot holds.
TEST(Face, EveryScreenShowsTheIssuesImageWithTheItemsOverIt) {
    const SimResult run = RunFaceIssue(IssueBytes(IssueWithFace()), Walk, "--png");
    EXPECT_EQ(run.status, 0) << run.stderrText;
    // The DOS prompt the reader starts from names the issue.
    EXPECT_EQ(run.Text(1, 2, 19, "start"), "C:\\>cd \\zines\\acme1");
    // The file name is padded to 16 columns: nine characters and seven spaces put FILE_ID.DIZ at
    // column 65.
    EXPECT_EQ(run.Text(49, 9, 27, "start"), "ACME1.EXE       FILE_ID.DIZ");
    EXPECT_EQ(run.Text(1, 13, 20, "start"), "C:\\ZINES\\ACME1>acme1");
    // The intro's first 18 rows in screen rows 4 to 21.
    for (int row = 4; row <= 21; ++row)
        EXPECT_TRUE(ShowsFaceRow(run, "intro", row, FaceIntro, row - 3));
    // Rows the image does not cover hold character 0, not spaces, so the comparison is with 80
    // zero bytes.
    EXPECT_EQ(run.Text(1, 1, 80, "intro"), std::string(80, '\0'));
    // Backdrops from the top of the screen, the items over their reserved cells.
    EXPECT_TRUE(ShowsFaceRow(run, "main", 1, FaceMainMenu, 1));
    // The item's twelve characters start at column 3 and end at column 14, so the image is checked
    // from column 15.
    EXPECT_TRUE(ShowsFaceRow(run, "main", 19, FaceMainMenu, 19, 15, 80));
    EXPECT_EQ(run.Text(3, 19, 12, "main"), " The News   ");
    EXPECT_TRUE(ShowsFaceRow(run, "main", 25, FaceMainMenu, 25));
    for (int row = 1; row <= 8; ++row) {
        // Labels cover part of two banner rows: "intro" takes columns 40 to 44 of row 3 and "Zed"
        // columns 43 to 45 of row 4. The image is checked from the column after each, 45 and 46;
        // the other rows are checked in full.
        const int first = row == 3 ? 45 : row == 4 ? 46 : 1;
        EXPECT_TRUE(ShowsFaceRow(run, "news", row, FaceBanner, row, first, 80));
    }
    EXPECT_EQ(run.Text(40, 3, 5, "news"), "intro");
    EXPECT_EQ(run.Text(43, 4, 3, "news"), "Zed");
    EXPECT_EQ(run.Text(1, 9, 1, "news"), "N");
    // The farewell article uses the same banner as the news, with another label in row 3 and the
    // same writer in row 4.
    EXPECT_TRUE(ShowsFaceRow(run, "leaving", 2, FaceBanner, 2));
    EXPECT_EQ(run.Text(40, 3, 8, "leaving"), "uhmmmmmm");
    EXPECT_EQ(run.Text(43, 4, 3, "leaving"), "Zed");
    EXPECT_TRUE(ShowsFaceRow(run, "texts", 1, FaceTextsMenu, 1));
    EXPECT_EQ(run.Text(3, 9, 10, "texts"), "First     ");
    // The exit stands one row clear of the list: two texts from row 9 fill rows 9 and 10, and the
    // exit comes on row 12.
    EXPECT_EQ(run.Text(3, 12, 5, "texts"), "Exit ");
    EXPECT_TRUE(ShowsFaceRow(run, "texts", 24, FaceTextsMenu, 24));
    // The texts menu image ends at row 24, so the last screen row stays empty.
    EXPECT_EQ(run.Text(1, 25, 80, "texts"), std::string(80, '\0'));
    EXPECT_TRUE(ShowsFaceRow(run, "text", 6, FaceArticleHeader, 6));
    // Only columns 1 to 13 are image here, as the title starts at column 14.
    EXPECT_TRUE(ShowsFaceRow(run, "text", 7, FaceArticleHeader, 7, 1, 13));
    EXPECT_EQ(run.Text(14, 7, 5, "text"), "First");
    EXPECT_EQ(run.Text(53, 7, 6, "text"), "by one");
    EXPECT_EQ(run.Text(1, 9, 1, "text"), "T");
    EXPECT_TRUE(ShowsFaceRow(run, "views", 19, FaceViewsMenu, 19));
    EXPECT_EQ(run.Text(12, 20, 3, "views"), "Pic");
    EXPECT_EQ(run.Text(12, 21, 5, "views"), "SexIT");
    // The exit item takes columns 12 to 16, so the image shows again from column 17.
    EXPECT_TRUE(ShowsFaceRow(run, "views", 21, FaceViewsMenu, 21, 17, 80));
    EXPECT_EQ(run.Text(1, 1, 1, "picture"), "P");
    EXPECT_TRUE(ShowsFaceRow(run, "gallery", 21, FaceGalleryMenu, 21));
    EXPECT_EQ(run.Text(9, 22, 24, "gallery"), " Top 10 Logos and Fonts ");
    // Places count upwards from the exit on row 20: place 1 is on row 19 and place 10 on row 10.
    // Labels start at column 61, so the image is checked up to column 60.
    for (int p = 1; p <= TopTenPlaces; ++p) {
        const std::string label = "Ten" + std::to_string(p);
        EXPECT_EQ(run.Text(61, 20 - p, static_cast<int>(label.size()), "topTen"), label);
        EXPECT_TRUE(ShowsFaceRow(run, "topTen", 20 - p, FaceTopTen, 20 - p, 1, 60));
    }
    EXPECT_EQ(run.Text(61, 20, 4, "topTen"), "Exit");
    EXPECT_TRUE(ShowsFaceRow(run, "topTen", 23, FaceTopTen, 23));
    for (int p = 1; p <= TopFivePlaces; ++p) {
        const std::string label = "Five" + std::to_string(p);
        EXPECT_EQ(run.Text(61, 20 - p, static_cast<int>(label.size()), "topFive"), label);
    }
    // This row lies above the labels, so it is checked over its full width.
    EXPECT_TRUE(ShowsFaceRow(run, "topFive", 10, FaceTopFive, 10));
    for (int row = 1; row <= 17; ++row)
        EXPECT_TRUE(ShowsFaceRow(run, "farewell", row, FaceFarewell, row));
    EXPECT_EQ(run.Text(1, 18, 80, "farewell"), std::string(80, '\0'));
    // The farewell line: "Bye " in yellow, "now" in green.
    EXPECT_EQ(run.Text(1, 1, 7), "Bye now");
    // The first word and its space fill columns 1 to 4, so column 5 is the first cell of the
    // second colour. Column 8 holds character 0: nothing follows the seven characters.
    EXPECT_EQ(run.Attr(1, 1), 14);
    EXPECT_EQ(run.Attr(5, 1), 2);
    EXPECT_EQ(run.Char(8, 1), 0);
    // One shot for each of the ten face images; "start", "picture" and "leaving" are left out. The
    // files exist because the run was given --png.
    for (const char* shot : {"intro", "main", "news", "texts", "text", "views", "gallery", "topTen",
                             "topFive", "farewell"}) {
        EXPECT_TRUE(fs::exists(run.dir / "out" / (std::string(shot) + ".png"))) << shot;
    }
    // A refused face record leaves a note in the trace, so none may appear for an intact face.
    EXPECT_EQ(run.trace.find("note:"), std::string::npos) << run.trace;
    Remove(run);
}

TEST(Face, TheFaceRecordsAreListedNowhereAndFoundByNoLookUp) {
    // The face's records after the articles change no list: the same two texts and one picture
    // as without a face, the same exit rows.
    const std::string script = ToMainMenu + Keys("Down Enter") + Shot("texts") + Keys("Esc") +
                               Keys("Down Enter") + Shot("views") + Keys("Esc") + Keys("Esc") +
                               Keys("Enter Enter");
    const SimResult with = RunFaceIssue(IssueBytes(IssueWithFace()), script);
    const SimResult without = RunFaceIssue(IssueBytes(Articles()), script);
    // Equal rows alone would also pass if both runs were wrong in the same way, so the exit rows
    // are checked against fixed text further down.
    for (int row = 9; row <= 10; ++row)
        EXPECT_EQ(with.Text(3, row, 10, "texts"), without.Text(3, row, 10, "texts")) << row;
    EXPECT_EQ(with.Text(12, 20, 3, "views"), without.Text(12, 20, 3, "views"));
    EXPECT_EQ(with.Text(12, 21, 5, "views"), without.Text(12, 21, 5, "views"));
    // Row 13 is directly below the exit. A face record counted as a text would push the exit down
    // and cover image rows like this one.
    EXPECT_TRUE(ShowsFaceRow(with, "texts", 13, FaceTextsMenu, 13));
    EXPECT_TRUE(ShowsFaceRow(with, "views", 22, FaceViewsMenu, 22));
    EXPECT_EQ(with.Text(3, 12, 5, "texts"), "Exit ");
    EXPECT_EQ(without.Text(3, 12, 5, "texts"), "Exit ");
    EXPECT_EQ(with.Text(12, 21, 5, "views"), "SexIT");
    Remove(with);
    Remove(without);
}

// What a damaged record is, and the note the trace gives for it.
struct DamagedFace {
    // Becomes part of the test's name, so it must be unique and hold only letters and digits.
    const char* name;
    int32_t lengthChange; // added to the main menu image's body length
    bool pastEnd;         // the main menu image's body placed past the end of the file
    // CategoryFace leaves this byte right, so that the case fails for its length or offset alone.
    uint8_t category;
    // Searched for within the trace, so the start of a reason is enough: "its body at offset"
    // leaves out the number that follows.
    const char* note;
};

class DamagedFaceRecord : public testing::TestWithParam<DamagedFace> {};

TEST_P(DamagedFaceRecord, ShowsTheBuiltInImageAndSaysWhyInTheTrace) {
    const DamagedFace& damage = GetParam();
    std::vector<FixtureArticle> issue = IssueWithFace();
    std::string bytes = IssueBytes(issue);
    // The main menu image's record, after the articles.
    const size_t record = (Articles().size() + FaceMainMenu) * RecordSize;
    // Face records follow the articles in the order of the image ids, which gives the record's
    // place. Within it, byte 75 is the category, 76 the body offset and 80 the body length; the
    // finished file is patched so that everything else stays intact.
    bytes[record + 75] = static_cast<char>(damage.category);
    // The intact length is 25 rows of 160 bytes, 4000. A change of -160 gives 3840, a whole row
    // less, and 1 gives 4001, which is no whole number of cells.
    int32_t length = FaceImages[FaceMainMenu].rows * RowBytes + damage.lengthChange;
    PutLittle32(bytes, record + 80, length);
    // The body starts 100 bytes before the end of the file, so 3900 of its 4000 bytes would lie
    // beyond it. Its length stays right, and only the range can be refused.
    if (damage.pastEnd) PutLittle32(bytes, record + 76, static_cast<int32_t>(bytes.size()) - 100);
    const SimResult run =
        RunFaceIssue(bytes, ToMainMenu + Shot("main") + Keys("Enter") + Shot("news") +
                                Keys("Esc Esc") + Keys("Enter Enter"));
    EXPECT_EQ(run.status, 0) << run.stdoutBytes;
    EXPECT_EQ(run.stdoutBytes, "");
    // The built-in main menu: no letter of the test's image on it; the rest of the face stays.
    EXPECT_NE(run.Char(1, 1, "main"), FaceLetter(FaceMainMenu));
    EXPECT_EQ(run.Text(3, 19, 12, "main"), " The News   ");
    // One bad record costs only its own image; the banner still comes from the issue.
    EXPECT_TRUE(ShowsFaceRow(run, "news", 1, FaceBanner, 1));
    EXPECT_NE(run.trace.find(std::string("note: face: ~FACE~ MAIN MENU not used: ") + damage.note),
              std::string::npos)
        << run.trace;
    Remove(run);
}

INSTANTIATE_TEST_SUITE_P(
    Face, DamagedFaceRecord,
    testing::Values(
        DamagedFace{"short", -160, false, CategoryFace, "its body is 3840 bytes, not 4000"},
        DamagedFace{"long", 1, false, CategoryFace, "its body is 4001 bytes, not 4000"},
        DamagedFace{"pastTheEnd", 0, true, CategoryFace, "its body at offset"},
        DamagedFace{"listedCategory", 0, false, CategoryText, "category 1, not the face's"}),
    [](const testing::TestParamInfo<DamagedFace>& info) { return std::string(info.param.name); });

// A single character over the limit is enough: the note's 39 characters are the limit of 38 plus
// one.
TEST(Face, TextsTooLongForTheirPlaceAreLeftOut) {
    std::vector<FixtureArticle> issue = IssueWithFace();
    std::vector<std::string> texts = TestTexts();
    texts[FaceWriter] = std::string(FaceWriterLimit + 1, 'w');
    // The texts are the issue's last record, after the ten images, so back() reaches them.
    issue.back().body = FaceTextsBody(texts);
    const SimResult run =
        RunFaceIssue(IssueBytes(issue), ToMainMenu + Keys("Enter") + Shot("news") +
                                            Keys("Esc Esc") + Keys("Enter Enter"));
    EXPECT_EQ(run.status, 0);
    // The built-in writer's name takes the place of the one that is too long.
    EXPECT_EQ(run.Text(43, 4, 5, "news"), "kRuSh");
    // The farewell line reads as it does with texts that all fit.
    EXPECT_EQ(run.Text(1, 1, 7), "Bye now");
    EXPECT_NE(run.trace.find("note: face: ~FACE~ TEXTS not used: text 0 is 39 characters long"),
              std::string::npos)
        << run.trace;
    Remove(run);
}

TEST(Face, ABodyAsLongAsTheFormatAllowsStillLeavesRoomForTheHeader) {
    // The largest text body held with the index and the face's header image: all within the
    // heap, no note.
    std::vector<FixtureArticle> issue = IssueWithFace();
    std::string body;
    // Dividing first drops any part of a row, so the body is whole rows of 80 cells, each a
    // character and an attribute. With 409 rows that makes 32720 cells, or 65440 bytes.
    for (int k = 0; k < MaxBodyLength / RowBytes * 80; ++k) body += "Q\x07";
    // Article 2 is the first of the texts list, after the news and the farewell, and so the one
    // that "Down Enter Enter" opens.
    issue[2].body = body;
    const SimResult run =
        RunFaceIssue(IssueBytes(issue), ToMainMenu + Keys("Down Enter Enter") + Shot("text") +
                                            Keys("Esc Esc Esc") + Keys("Enter Enter"));
    EXPECT_EQ(run.status, 0) << run.stdoutBytes;
    // The header can only show if its image was loaded along with the long body.
    EXPECT_TRUE(ShowsFaceRow(run, "text", 1, FaceArticleHeader, 1));
    EXPECT_EQ(run.Text(1, 9, 1, "text"), "Q");
    EXPECT_EQ(run.trace.find("note:"), std::string::npos) << run.trace;
    Remove(run);
}

TEST(Face, TheBuiltInFaceWrittenOutAndBuiltBackShowsTheSameScreensAsNoFace) {
    const fs::path dir = MakeRunDir();
    // Each command changes to the directory first, so the paths after it can be relative.
    const std::string pack = "cd '" + dir.string() + "' && '" TEXTZINE_PACK "' ";
    std::string output;
    ASSERT_EQ(RunCommand(pack + "face -o face", output, dir), 0) << output;
    // A small issue of plain text articles, built once without a face and once with the [face]
    // table that was written out.
    std::string manifest;
    for (const char* title : {"NEWS", "LEAVING", "First", "Second", "Pic", "#1", "#1 LOGO"}) {
        // The manifest grows with every pass, so its length gives each source a new name, starting
        // with a0.txt. The titles would not do as file names here: some hold '#' or a space.
        const std::string file = std::string("a") + std::to_string(manifest.size()) + ".txt";
        WriteBytes(dir / file, std::string(title) + " is the article's text\n");
        const std::string category = std::string(title) == "First" || std::string(title) == "Second"
                                         ? "\"text\""
                                     : std::string(title) == "Pic" ? "\"picture\""
                                                                   : "2";
        manifest += "[[article]]\ntitle = \"" + std::string(title) + "\"\ncategory = " + category +
                    "\nsource = \"" + file + "\"\n";
    }
    const std::string table = ReadAll(dir / "face" / "face.toml");
    WriteBytes(dir / "plain.toml", manifest);
    // Adding 1 skips the newline that was matched and starts the copy at the [face] heading. The
    // articles come first and are the same in both manifests, so the two issues differ only in the
    // face.
    WriteBytes(dir / "faced.toml", manifest + table.substr(table.find("\n[face]\n") + 1));
    ASSERT_EQ(RunCommand(pack + "build plain.toml -o plain.dat", output, dir), 0) << output;
    // Keeps what was printed before the summary's counts, which differ between the two builds. It
    // has to be copied before the next command reuses output.
    const std::string plainWarnings = output.substr(0, output.find("wrote"));
    ASSERT_EQ(RunCommand(pack + "build faced.toml -o faced.dat", output, dir), 0) << output;
    // The eleven are the ten images and the one record of texts.
    EXPECT_NE(output.find("11 of the face), "), std::string::npos) << output;
    EXPECT_NE(output.find(" bytes; face: all its own, its ten images and its texts\n"),
              std::string::npos)
        << output;
    // The built-in art warns of nothing: its reserved areas are plain.
    EXPECT_EQ(output.substr(0, output.find("wrote")), plainWarnings);
    const SimResult plain = RunFaceIssue(ReadAll(dir / "plain.dat"), Walk);
    const SimResult faced = RunFaceIssue(ReadAll(dir / "faced.dat"), Walk);
    const auto plainShots = plain.Shots(), facedShots = faced.Shots();
    // Checked first because at() below throws for a shot that the other run does not have.
    ASSERT_EQ(plainShots.size(), facedShots.size());
    for (const auto& [name, shot] : plainShots) {
        EXPECT_EQ(shot.text, facedShots.at(name).text) << name;
        EXPECT_EQ(shot.colours, facedShots.at(name).colours) << name;
    }
    // The whole trace must match, so a note about the written-out face would fail here too.
    EXPECT_EQ(faced.trace, plain.trace);
    // Without a face the prompt shows the built-in issue name.
    EXPECT_EQ(plain.Text(1, 13, 22, "start"), "C:\\ZINES\\ZIRKO5>zirko5");
    // The pictures of the areas in the docs are the ones the command makes.
    for (const FaceImageKind& kind : FaceImages) {
        std::string name = kind.file;
        // Swaps the last four characters, the extension with its dot, for the ending of the areas
        // picture.
        name.replace(name.size() - 4, 4, "-areas.png");
        EXPECT_EQ(ReadAll(dir / "face" / name),
                  ReadAll(fs::path(TEXTZINE_SOURCE) / "docs/face" / name))
            << name << " differs from docs/face: copy the new one there";
    }
    Remove(plain);
    Remove(faced);
    // This directory holds the manifests and built files and belongs to neither run, so the two
    // Remove calls do not cover it.
    if (!testing::Test::HasFailure()) fs::remove_all(dir);
}

} // namespace
