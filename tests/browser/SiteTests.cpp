// textzine-pack site: what it writes, and that a failure leaves no site behind.
#include "articles/ArticleFormat.h"
#include "tests/support/ScratchDir.h"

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

class SiteCommand : public ::testing::Test {
  protected:
    void SetUp() override { dir = MakeTempDir("textzine-site"); }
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

// A folder that holds files of the user's own is never written into; one that holds a site
// written here is, and the files replaced are named. Every name is looked at first: a link
// among them stops the run before anything is written.
TEST_F(SiteCommand, WritesOnlyIntoANewOrEmptyFolderOrOverItsOwnSite) {
    const std::string issue = Read(TEXTZINE_SAMPLE_ISSUE);
    Write("zine.dat", issue);
    struct Case {
        const char* name;
        const char* setup; // shell commands in the test's folder
        int status;
        const char* message; // on standard error (status 1) or output (status 0)
    };
    const Case cases[] = {
        {"the user's page", "mkdir out && echo mine > out/index.html", 1,
         "will not write the site into out: it holds files (index.html) and no site"},
        {"the user's issue", "mkdir out && echo mine > out/ARTICLES.DAT", 1, "(ARTICLES.DAT)"},
        {"a folder of other things", "mkdir out && echo a > out/photo.jpg && echo b > out/z", 1,
         "(photo.jpg, z)"},
        {"an empty folder", "mkdir out", 0, ""},
        {"its own site", "true", 0,
         "replaced in out: index.html, textzine.js, textzine.wasm, default8x16.psf, "
         "FONT-COPYRIGHT.txt, GPL-2.txt, ARTICLES.DAT"},
        {"its own site with a link among its names",
         "rm out/GPL-2.txt && ln -s ../victim out/GPL-2.txt", 1,
         "will not write out/GPL-2.txt: it is a symbolic link"},
        {"a folder every user may write into", "rm -rf out && mkdir -m 777 out", 1,
         "every user may write into it"},
    };
    Write("victim", "precious");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string setup = "cd '" + dir.string() + "' && " + c.setup;
        ASSERT_EQ(std::system(setup.c_str()), 0);
        const std::string before = Read("out/index.html");
        EXPECT_EQ(Run("zine.dat -o out"), c.status) << err;
        const std::string said = c.status == 0 ? Read("stdout.txt") : err;
        EXPECT_NE(said.find(c.message), std::string::npos) << said;
        if (c.status != 0) {
            // Nothing was written.
            EXPECT_EQ(Read("out/index.html"), before);
            EXPECT_EQ(Read("victim"), "precious");
            if (std::string(c.name) != "its own site with a link among its names") {
                const std::string cleanup = "cd '" + dir.string() + "' && rm -rf out";
                ASSERT_EQ(std::system(cleanup.c_str()), 0);
            }
        } else {
            EXPECT_EQ(Read("out/ARTICLES.DAT"), issue);
        }
    }
}

// An issue needs no more than 255 records and their bodies without gaps: a larger file (a
// sparse one costs no room to make) is not copied into a site, where it would take its whole
// size on the disk and be fetched whole by the page.
TEST_F(SiteCommand, RefusesAnIssueLargerThanItsRecordsAndBodiesNeed) {
    const uint64_t largest = (MaxRecords + 1) * RecordSize + uint64_t(MaxRecords) * MaxBodyLength;
    std::ofstream(dir / "huge.dat").close();
    std::filesystem::resize_file(dir / "huge.dat", largest + 1);
    EXPECT_EQ(Run("huge.dat -o out"), 1);
    EXPECT_NE(err.find("will not put huge.dat on a site: it is " + std::to_string(largest + 1) +
                       " bytes long, more than 255 records and their bodies laid out without "
                       "gaps take (" +
                       std::to_string(largest) + " bytes)"),
              std::string::npos)
        << err;
    EXPECT_FALSE(std::filesystem::exists(dir / "out"));
}

} // namespace
