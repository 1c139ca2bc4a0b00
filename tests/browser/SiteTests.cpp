// textzine-pack site: what it writes, and that a failure leaves no site behind.
#include "articles/ArticleFormat.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs the real textzine-pack program through the shell in a fresh temporary directory and checks
// its exit status, its messages and the files it leaves. A test puts input files there with Write,
// calls Run with the arguments, and looks at err and at the results through Read. Run replaces err
// each time, so it must be checked before the next call. TearDown removes the directory with
// everything in it.
class SiteCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/textzine-site-XXXXXX";
        dir = mkdtemp(pattern);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    int Run(const std::string& arguments) {
        // The cd makes relative names in the arguments refer to the test's directory, where both
        // output streams are saved too.
        const std::string command = "cd '" + dir.string() + "' && '" TEXTZINE_PACK "' site " +
                                    arguments + " > stdout.txt 2> stderr.txt";
        const int raw = std::system(command.c_str());
        err = Read("stderr.txt");
        // std::system returns a wait status, not an exit code. A command ended by a signal gives
        // -1, which matches no expected status.
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    std::string Read(const std::filesystem::path& path) {
        // Relative names are taken from the test's directory, absolute ones as they are. A file
        // that cannot be opened reads as an empty string, so missing output fails a comparison
        // with real content.
        std::ifstream in(path.is_absolute() ? path : dir / path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void Write(const std::string& name, const std::string& bytes) {
        // The temporary stream closes at the end of this statement, so the bytes are in the file
        // before a command reads it.
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }

    std::filesystem::path dir;
    std::string err;
};

TEST_F(SiteCommand, WritesThePageTheReaderTheFontWithItsNoticeAndTheIssue) {
    const std::string issue = Read(TEXTZINE_SAMPLE_ISSUE);
    Write("zine.dat", issue);
    // Neither web nor web/site exists yet, so the command has to make both levels.
    ASSERT_EQ(Run("zine.dat -o web/site"), 0) << err;
    EXPECT_EQ(Read("web/site/ARTICLES.DAT"), issue);
    EXPECT_EQ(Read("web/site/index.html"), Read(TEXTZINE_PAGE));
    // The length 4 is given because the literal starts with a zero byte and would otherwise end up
    // empty.
    EXPECT_EQ(Read("web/site/textzine.wasm").substr(0, 4), std::string("\0asm", 4));
    EXPECT_NE(Read("web/site/textzine.js").find("TextzineReader"), std::string::npos);
    // A PSF1 font of 256 glyphs of 16 rows, as the page hands it to the reader.
    const std::string font = Read("web/site/default8x16.psf");
    // 4 header bytes and 256 * 16 = 4096 bytes of glyphs make 4100; the last header byte, 10h, is
    // the 16 rows per glyph.
    ASSERT_EQ(font.size(), 4u + 256 * 16);
    EXPECT_EQ(font.substr(0, 4), std::string("\x36\x04\x00\x10", 4));
    EXPECT_NE(Read("web/site/FONT-COPYRIGHT.txt").find("GPL-2.txt"), std::string::npos);
    EXPECT_NE(Read("web/site/GPL-2.txt").find("GNU GENERAL PUBLIC LICENSE"), std::string::npos);
    // Written again over itself: the same site.
    ASSERT_EQ(Run("zine.dat -o web/site"), 0) << err;
    EXPECT_EQ(Read("web/site/ARTICLES.DAT"), issue);
    // Made in the issue's own folder, the site keeps the issue where it is.
    std::filesystem::create_directory(dir / "here");
    Write("here/ARTICLES.DAT", issue);
    // Source and target are the same file here, so opening the target for writing before the issue
    // is read would lose it.
    ASSERT_EQ(Run("here/ARTICLES.DAT -o here"), 0) << err;
    EXPECT_EQ(Read("here/ARTICLES.DAT"), issue);
    EXPECT_EQ(Read("here/index.html"), Read(TEXTZINE_PAGE));
}

TEST_F(SiteCommand, RefusesWhatItCannotUseAndWritesNothing) {
    Write("zine.dat", Read(TEXTZINE_SAMPLE_ISSUE));
    Write("a-file", "not a directory");
    std::filesystem::create_directory(dir / "a-directory");
    struct Case {
        const char* arguments;
        int status;
        const char* message;
    };
    // Status 1 stands for files or directories that cannot be used, 2 for a wrong command line.
    const Case cases[] = {
        {"missing.dat -o out", 1, "cannot read missing.dat"},
        {"a-directory -o out", 1, "a-directory: it is a directory"},
        {"zine.dat -o a-file", 1, "cannot make the directory a-file"},
        {"zine.dat", 2, "site needs ARTICLES.DAT and -o DIR"},
        {"zine.dat -o", 2, "-o needs a directory"},
        {"zine.dat other.dat -o out", 2, "one issue file only"},
        {"--font x zine.dat -o out", 2, "unknown option --font"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        EXPECT_EQ(Run(c.arguments), c.status);
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        // The cases share one directory, so an "out" left by one of them would fail the later ones
        // too.
        EXPECT_FALSE(std::filesystem::exists(dir / "out"));
    }
    // The refused target must keep its contents, not be replaced by a directory.
    EXPECT_EQ(Read("a-file"), "not a directory");
}

TEST_F(SiteCommand, WarnsOfWhatTheIssueHoldsOutsideTheFormatAndStillWritesIt) {
    // One record whose body lies past the end of the file.
    ArticleRecord entry{};
    std::memcpy(entry.tag, RecordTag, sizeof entry.tag);
    entry.category = CategoryText;
    // The body would start at 84, exactly where this 84-byte file ends, and run on for 10 rows.
    entry.bodyOffset = RecordSize;
    entry.bodyLength = 10 * RowBytes;
    const std::string record(reinterpret_cast<const char*>(&entry), sizeof entry);
    Write("odd.dat", record);
    // A warning leaves the exit status at 0, and the record is copied unchanged.
    ASSERT_EQ(Run("odd.dat -o out"), 0) << err;
    EXPECT_NE(err.find("warning: odd.dat: "), std::string::npos) << err;
    EXPECT_EQ(Read("out/ARTICLES.DAT"), record);
}

} // namespace
