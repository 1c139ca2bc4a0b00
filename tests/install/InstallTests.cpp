// The programs' --help and --version, and the installation into a fresh prefix: the programs,
// the sample issue with its sources, the manual pages as man reads them, the licences.
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;

struct ShellRun {
    int status = -1;
    std::string out;
    std::string err;
};

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs a shell command with no terminal of its own, its output kept.
ShellRun Shell(const std::string& command) {
    static const ScratchDir scratch("textzine-install");
    const fs::path& dir = scratch.path;
    const std::string full = "setsid -w sh -c '" + command + "' < /dev/null > '" +
                             (dir / "out").string() + "' 2> '" + (dir / "err").string() + "'";
    const int raw = std::system(full.c_str());
    ShellRun r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = ReadAll(dir / "out");
    r.err = ReadAll(dir / "err");
    return r;
}

struct Program {
    const char* name;
    const char* path;
};

const Program Programs[] = {
    {"textzine", TEXTZINE_READER},
    {"textzine-console", TEXTZINE_CONSOLE},
    {"textzine-sim", TEXTZINE_SIM},
    {"textzine-pack", TEXTZINE_PACK},
    {"textzine-window", TEXTZINE_WINDOW},
    {"textzine-embed-images", TEXTZINE_EMBED_IMAGES},
    {"textzine-image-pictures", TEXTZINE_IMAGE_PICTURES},
};
// The programs installed; the other two serve the build and the documentation.
constexpr int InstalledPrograms = 5;

TEST(Programs, AnswerHelpAndVersion) {
    for (const Program& p : Programs) {
        SCOPED_TRACE(p.name);
        const ShellRun version = Shell(std::string("\"") + p.path + "\" --version");
        EXPECT_EQ(version.status, 0);
        EXPECT_EQ(version.out.rfind(std::string(p.name) + " " TEXTZINE_VERSION, 0), 0u)
            << version.out;
        const ShellRun help = Shell(std::string("\"") + p.path + "\" --help");
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.out.rfind(std::string("usage: ") + p.name, 0), 0u) << help.out;
        EXPECT_EQ(help.err, "");
    }
}

// A wrong command line is one line that says what is wrong and where to read more, not the
// whole help after it.
TEST(Programs, AUsageErrorIsOneLineThatPointsToTheHelp) {
    const struct {
        const char* name;
        const char* path;
        const char* arguments;
    } cases[] = {
        {"textzine-sim", TEXTZINE_SIM, "--bogus"},
        {"textzine-sim", TEXTZINE_SIM, "--script"},
        {"textzine-window", TEXTZINE_WINDOW, "--bogus"},
        {"textzine-window", TEXTZINE_WINDOW, "--scale 0"},
        {"textzine-image-pictures", TEXTZINE_IMAGE_PICTURES, "--bogus"},
        {"textzine-embed-images", TEXTZINE_EMBED_IMAGES, "out.cpp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.arguments);
        const ShellRun r = Shell(std::string("\"") + c.path + "\" " + c.arguments);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        const std::regex oneLine(std::string("^") + c.name + ": [^\n]* \\(" + c.name +
                                 " --help tells more\\)\n$");
        EXPECT_TRUE(std::regex_match(r.err, oneLine)) << r.err;
    }
}

// The reader reads no arguments but those two: with any other it does what it does without.
TEST(Programs, TheReaderIgnoresOtherArguments) {
    const std::string reader = std::string("TERM=dumb \"") + TEXTZINE_READER + "\"";
    const ShellRun plain = Shell(reader);
    for (const char* arguments : {"ARTICLES.DAT", "--scale 2", "-x extra words"}) {
        SCOPED_TRACE(arguments);
        const ShellRun with = Shell(reader + " " + arguments);
        EXPECT_EQ(with.status, plain.status);
        EXPECT_EQ(with.err, plain.err);
        EXPECT_EQ(with.out, plain.out);
    }
}

// cmake --install of the build tree into `prefix`.
ShellRun InstallInto(const fs::path& prefix) {
    return Shell("cmake --install \"" TEXTZINE_BINARY_DIR "\" --prefix \"" + prefix.string() +
                 "\"");
}

TEST(Install, IntoAFreshPrefix) {
    const ScratchDir scratch("textzine-install");
    const fs::path prefix = scratch.path / "prefix";
    const ShellRun install = InstallInto(prefix);
    ASSERT_EQ(install.status, 0) << install.err;
    for (const char* file :
         {"bin/textzine", "bin/textzine-console", "bin/textzine-sim", "bin/textzine-pack",
          "bin/textzine-window", "share/textzine/ARTICLES.DAT", "share/textzine/issue.toml",
          "share/textzine/README.md", "share/textzine/texts/editorial.ans",
          "share/textzine/pictures/lighthouse.ans", "share/doc/textzine/LICENSE",
          "share/doc/textzine/THIRD-PARTY.md", "share/doc/textzine/README.md",
          "share/applications/textzine-window.desktop",
          "share/icons/hicolor/scalable/apps/textzine.svg", "share/mime/packages/textzine.xml"}) {
        EXPECT_TRUE(fs::is_regular_file(prefix / file)) << file;
    }
    for (int k = 0; k < InstalledPrograms; ++k) {
        const std::string name = Programs[k].name;
        const ShellRun version = Shell("\"" + (prefix / "bin" / name).string() + "\" --version");
        EXPECT_EQ(version.status, 0) << name;
    }
    // The installed sources pack to the installed issue.
    const fs::path share = prefix / "share/textzine";
    const fs::path rebuilt = prefix / "rebuilt.dat";
    const ShellRun pack =
        Shell("\"" + (prefix / "bin/textzine-pack").string() + "\" build \"" +
              (share / "issue.toml").string() + "\" -o \"" + rebuilt.string() + "\"");
    EXPECT_EQ(pack.status, 0) << pack.err;
    EXPECT_TRUE(ReadAll(rebuilt) == ReadAll(share / "ARTICLES.DAT"));
}

// The desktop entry passes desktop-file-validate, and the type of the files it opens is given
// to ARTICLES.DAT in any case once update-mime-database has read the installed description.
TEST(Install, TheDesktopEntryAndTheIssuesFileType) {
    for (const char* tool : {"desktop-file-validate", "update-mime-database"}) {
        if (Shell(std::string("command -v ") + tool).status != 0) {
            GTEST_SKIP() << tool << " is not installed (desktop-file-utils, shared-mime-info)";
        }
    }
    const ScratchDir scratch("textzine-install");
    const fs::path prefix = scratch.path / "prefix";
    ASSERT_EQ(InstallInto(prefix).status, 0);
    const fs::path entry = prefix / "share/applications/textzine-window.desktop";
    const ShellRun validate = Shell("desktop-file-validate \"" + entry.string() + "\"");
    EXPECT_EQ(validate.status, 0) << validate.out << validate.err;
    EXPECT_EQ(validate.out + validate.err, "") << "hints or warnings";
    const std::string text = ReadAll(entry);
    EXPECT_NE(text.find("\nExec=textzine-window %f\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nMimeType=application/x-textzine-issue;\n"), std::string::npos) << text;

    const fs::path mime = prefix / "share/mime";
    const ShellRun update = Shell("update-mime-database \"" + mime.string() + "\"");
    ASSERT_EQ(update.status, 0) << update.err;
    EXPECT_NE(ReadAll(mime / "globs2").find(":application/x-textzine-issue:articles.dat\n"),
              std::string::npos)
        << ReadAll(mime / "globs2");
}

// Each manual page installed where man looks for it, read by man without a warning, named as
// its program, with the project's version.
TEST(Install, ManualPagesReadWithoutWarnings) {
    const ScratchDir scratch("textzine-install");
    const fs::path prefix = scratch.path / "prefix";
    ASSERT_EQ(InstallInto(prefix).status, 0);
    struct Page {
        const char* file;
        const char* name;
        const char* program; // whose --help the page describes
    };
    const Page pages[] = {
        {"man1/textzine.1", "textzine - ", TEXTZINE_READER},
        {"man1/textzine-console.1", "textzine-console - ", TEXTZINE_CONSOLE},
        {"man1/textzine-sim.1", "textzine-sim - ", TEXTZINE_SIM},
        {"man1/textzine-pack.1", "textzine-pack - ", TEXTZINE_PACK},
        {"man1/textzine-window.1", "textzine-window - ", TEXTZINE_WINDOW},
        {"man5/textzine-articles.5", "textzine-articles - ", nullptr},
    };
    for (const Page& page : pages) {
        SCOPED_TRACE(page.file);
        const fs::path path = prefix / "share/man" / page.file;
        ASSERT_TRUE(fs::is_regular_file(path));
        const ShellRun man =
            Shell("MANWIDTH=80 MANPAGER=cat man --warnings -l \"" + path.string() + "\"");
        EXPECT_EQ(man.status, 0);
        EXPECT_EQ(man.err, "");
        std::string text; // with the spaces of justified lines taken as one
        for (const char c : man.out) {
            if (!(c == ' ' && !text.empty() && text.back() == ' ')) text += c;
        }
        EXPECT_NE(text.find(page.name), std::string::npos);
        EXPECT_NE(text.find("textzine " TEXTZINE_VERSION), std::string::npos);
        EXPECT_EQ(man.out.find("@"), std::string::npos) << "a placeholder left in the page";
        if (!page.program) continue;
        // Every option the program's --help names is in its page (a word broken at the end
        // of a line is joined again).
        const std::string joined =
            std::regex_replace(man.out, std::regex("-\\n\\s+"), std::string("-"));
        const std::string help = Shell(std::string("\"") + page.program + "\" --help").out;
        const std::regex option("--[a-z][a-z0-9-]*[a-z0-9]");
        for (auto it = std::sregex_iterator(help.begin(), help.end(), option);
             it != std::sregex_iterator(); ++it) {
            EXPECT_NE(joined.find(it->str()), std::string::npos)
                << it->str() << " is not in the page";
        }
    }
}

} // namespace
