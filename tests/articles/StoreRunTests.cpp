// The article store's ends seen from outside: textzine-sim in a directory holding (or lacking)
// ARTICLES.DAT, with a script that answers the farewell screen's key wait.
#include "tests/support/ArticleFile.h"
#include "tests/support/SimRun.h"

#include <gtest/gtest.h>

#include <regex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Leave the farewell screen: the key comes after its one-second pause.
constexpr const char* AnswerFarewell = "frames 100\ntap Enter\nframes 300\n";
// The drawn characters of the farewell line, colour codes taken out.
constexpr const char* FarewellText = "SomewhAr OvEr DAh RAiNBo YoU WiL FiND ZiRKO 5! ";
const std::regex ErrorLine100("Runtime error 100 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n");

std::string ThreeArticles() {
    const int32_t body = 3 * RecordSize;
    return RecordBytes({"NEWS", "kRuSh", 2, body, 320}) +
           RecordBytes({"LEAVING", "kRuSh", 2, body, 320}) +
           RecordBytes({"EDITORIAL", "kRuSh", 1, body, 320}) + BodyRows(2);
}

// Runs the simulator as an unprivileged user when the tests run as root, so that file
// permissions count.
SimResult RunSimUnprivileged(const std::filesystem::path& dir, const std::string& script) {
    if (geteuid() != 0) return RunSim(dir, script);
    std::filesystem::permissions(dir, std::filesystem::perms::all);
    // The shots go into a folder of that user's own, as the simulator requires.
    std::filesystem::create_directory(dir / "out");
    if (chown((dir / "out").c_str(), 65534, 65534) != 0) {
        SimResult failed;
        failed.status = 127;
        failed.stderrText = "cannot give the output folder to user 65534";
        return failed;
    }
    return RunSim(dir, script, "setpriv --reuid=65534 --regid=65534 --clear-groups");
}

class StoreRun : public ::testing::Test {
  protected:
    void SetUp() override { dir = MakeRunDir(); }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
};

TEST_F(StoreRun, ThreeRecordsAnd50BytesStopAtStartUpWithError100) {
    WriteBytes(dir / "ARTICLES.DAT", TaggedRecords(3) + std::string(50, 'z'));
    const SimResult r = RunSim(dir, AnswerFarewell);
    EXPECT_EQ(r.status, 100) << r.stderrText;
    EXPECT_TRUE(std::regex_match(r.stdoutBytes, ErrorLine100)) << r.stdoutBytes;
    // The exit handler ran, once, before the report: the farewell line is on row 1.
    EXPECT_EQ(r.Text(1, 1, 47), FarewellText);
    EXPECT_EQ(r.Attr(1, 1), 1);
}

TEST_F(StoreRun, DirectoryNamedArticlesDatIsNotFound) {
    std::filesystem::create_directory(dir / "ARTICLES.DAT");
    const SimResult r = RunSim(dir, AnswerFarewell);
    EXPECT_EQ(r.status, 0) << r.stderrText;
    EXPECT_EQ(r.stdoutBytes, "error, articles.dat not found.\r\n");
    EXPECT_EQ(r.Text(1, 1, 47), FarewellText);
}

TEST_F(StoreRun, PipeNamedArticlesDatIsNotFound) {
    ASSERT_EQ(mkfifo((dir / "ARTICLES.DAT").c_str(), 0600), 0);
    const SimResult r = RunSim(dir, AnswerFarewell);
    EXPECT_EQ(r.status, 0) << r.stderrText;
    EXPECT_EQ(r.stdoutBytes, "error, articles.dat not found.\r\n");
    EXPECT_EQ(r.Text(1, 1, 47), FarewellText);
}

TEST_F(StoreRun, ReadOnlyFileOpensAndReads) {
    WriteBytes(dir / "ARTICLES.DAT", ThreeArticles());
    std::filesystem::permissions(dir / "ARTICLES.DAT", std::filesystem::perms::owner_read |
                                                           std::filesystem::perms::group_read |
                                                           std::filesystem::perms::others_read);
    // The reader starts and plays the intro; the run ends when the script has run out.
    const SimResult r = RunSimUnprivileged(dir, "frames 30\n");
    if (r.status == 126 || r.status == 127)
        GTEST_SKIP() << "cannot run the simulator unprivileged: " << r.stderrText;
    EXPECT_EQ(r.status, 125) << r.stderrText;
    EXPECT_EQ(r.stdoutBytes, "");
    EXPECT_NE(r.Text(1, 1, 47), FarewellText);
}

// The open asks for reading only: a file that may not be read is not found, one that may only
// be read opens. (Checks as well that the run above is made without the rights of root.)
TEST_F(StoreRun, UnreadableFileIsNotFound) {
    WriteBytes(dir / "ARTICLES.DAT", ThreeArticles());
    std::filesystem::permissions(dir / "ARTICLES.DAT", std::filesystem::perms::none);
    const SimResult r = RunSimUnprivileged(dir, AnswerFarewell);
    if (r.status == 126 || r.status == 127)
        GTEST_SKIP() << "cannot run the simulator unprivileged: " << r.stderrText;
    EXPECT_EQ(r.status, 0) << r.stderrText;
    EXPECT_EQ(r.stdoutBytes, "error, articles.dat not found.\r\n");
}

TEST_F(StoreRun, NewsBodyPastTheEndStopsWithError100WhenOpened) {
    std::string file = ThreeArticles();
    PutLittle32(file, 80, 480); // NEWS: three rows where the file holds two
    WriteBytes(dir / "ARTICLES.DAT", file);
    // Leave the intro, take the highlighted first item (the news), then the farewell.
    const SimResult r =
        RunSim(dir, std::string("frames 200\ntap Esc\nframes 200\ntap Enter\n") + AnswerFarewell);
    EXPECT_EQ(r.status, 100) << r.stderrText;
    EXPECT_TRUE(std::regex_match(r.stdoutBytes, ErrorLine100)) << r.stdoutBytes;
    EXPECT_EQ(r.Text(1, 1, 47), FarewellText);
}

} // namespace
