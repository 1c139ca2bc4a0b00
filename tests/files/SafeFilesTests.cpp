// The safe writing of outputs, in-process: what it refuses, the mode it keeps, the new files it
// removes on a signal, and the names it shows.
#include "hosts/common/SafeFiles.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so a comparison with expected contents
// fails for a missing file too.
std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The framework builds a new fixture object for each test, so no test sees another's folder.
// remove_all deletes a symbolic link itself and does not follow it.
class SafeFiles : public ::testing::Test {
  protected:
    void SetUp() override { dir = MakeTempDir("safe-files"); }
    void TearDown() override { fs::remove_all(dir); }
    // The names in the folder besides those given.
    std::vector<std::string> Others(const std::vector<std::string>& known) {
        // Looks at the folder's direct entries only, links included and not followed. An empty
        // result therefore shows that no half-written file was left beside the expected ones.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir)) {
            const std::string name = entry.path().filename().string();
            if (std::find(known.begin(), known.end(), name) == known.end()) names.push_back(name);
        }
        return names;
    }
    fs::path dir;
};

// Bytes that form no valid sequence give one question mark each, so C0 AF becomes two. A
// well-formed sequence for a control character gives one for the whole, so C2 9B becomes a single
// mark.
TEST(PrintableText, ControlCharactersAndBytesOutsideUtf8ShowAsQuestionMarks) {
    // Some literals are split after \x9b because a hex escape takes in every hex digit that
    // follows: joined to "2J" it would read as 9b2, too large for a char.
    const struct {
        std::string text, shown;
    } cases[] = {
        {"plain/name.gif", "plain/name.gif"},
        {"evil\x1b]0;PWNED\a.dat", "evil?]0;PWNED?.dat"},
        {"line\nbreak\r\x7f", "line?break??"},
        {"caf\xc3\xa9.txt", "caf\xc3\xa9.txt"}, // UTF-8 stays
        {"caf\xe9.txt", "caf?.txt"},            // Latin-1 does not
        {"csi\xc2\x9b"
         "2J",
         "csi?2J"}, // U+009B, the one-character CSI
        {"raw\x9b"
         "2J",
         "raw?2J"},                                               // and the byte itself
        {"over\xc0\xaflong", "over??long"},                       // an overlong "/"
        {"cut\xe2\x94", "cut??"},                                 // a sequence cut short
        {"\xe2\x95\x94\xe2\x95\x90", "\xe2\x95\x94\xe2\x95\x90"}, // box drawing stays
    };
    for (const auto& c : cases) EXPECT_EQ(PrintableText(c.text), c.shown) << c.shown;
}

TEST_F(SafeFiles, ReplacesOnlyARegularFileAndKeepsItsMode) {
    const fs::path out = dir / "out.bin";
    // The temporary stream closes at the end of the statement, so the old text is on disk before
    // the file is replaced.
    std::ofstream(out) << "old";
    ASSERT_EQ(chmod(out.c_str(), 0640), 0);
    std::string error;
    ASSERT_TRUE(WriteNewFile(out.string(), Bytes("new"), {}, error)) << error;
    EXPECT_EQ(Read(out), "new");
    struct stat info {};
    ASSERT_EQ(stat(out.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    // A new file gets what the user's mask leaves of 0666.
    const mode_t mask = umask(027);
    // With the mask at 027, 0666 loses the group's write bit and all of the others' bits, which
    // leaves 0640.
    const fs::path fresh = dir / "fresh.bin";
    const bool written = WriteNewFile(fresh.string(), Bytes("x"), {}, error);
    // The mask belongs to the whole process, and a failed ASSERT returns at once, so it is put
    // back before the result is checked.
    umask(mask);
    ASSERT_TRUE(written) << error;
    ASSERT_EQ(stat(fresh.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_TRUE(Others({"out.bin", "fresh.bin"}).empty());
}

TEST_F(SafeFiles, RefusesALinkADirectoryAPipeAndAnInputWithNothingWritten) {
    std::ofstream(dir / "victim") << "precious";
    // A relative target is resolved from the link's own folder, so this one leads to the victim
    // beside it.
    fs::create_symlink("victim", dir / "link");
    fs::create_symlink("nowhere", dir / "dangling");
    fs::create_directory(dir / "folder");
    // A plain open of a pipe for writing waits for a reader, and there is none here. Without a
    // refusal beforehand this case could hang instead of failing.
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    struct stat info {};
    ASSERT_EQ(stat((dir / "victim").c_str(), &info), 0);
    // The identity is made from what stat returns, without the path, so the refusal does not rest
    // on comparing names.
    const FileIdentity victim = IdentityOf(info);
    const struct {
        const char* name;
        std::vector<FileIdentity> inputs;
        const char* message;
    } cases[] = {
        {"link", {}, "it is a symbolic link; only a regular file is replaced"},
        {"dangling", {}, "it is a symbolic link"},
        {"folder", {}, "it is a directory"},
        {"pipe", {}, "it is a pipe"},
        {"victim", {victim}, "it is one of the files read to make it"},
        {"no-such-folder/x", {}, "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(WriteNewFile((dir / c.name).string(), Bytes("overwritten"), c.inputs, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    EXPECT_EQ(Read(dir / "victim"), "precious");
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
    // Writing through the dangling link would have created its target, so the target's absence
    // shows that the link was not followed.
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
    EXPECT_TRUE(Others({"victim", "link", "dangling", "folder", "pipe"}).empty());
}

// A name that was free when the output began and is taken when it is put in place (a link
// planted meanwhile) is left as it is.
TEST_F(SafeFiles, ANameTakenWhileTheFileIsWrittenIsNotReplaced) {
    std::ofstream(dir / "victim") << "precious";
    NewFile out;
    std::string error;
    ASSERT_TRUE(NewFileCreate(out, AT_FDCWD, (dir / "shot.bin").string(), {}, error)) << error;
    ASSERT_TRUE(NewFileWrite(out, "text", 4, error)) << error;
    // The link has to appear between create and commit. create_symlink throws if the name exists,
    // so this step also shows that nothing stands under the final name before the commit.
    fs::create_symlink("victim", dir / "shot.bin");
    EXPECT_FALSE(NewFileCommit(out, error));
    EXPECT_NE(error.find("something took that name meanwhile"), std::string::npos) << error;
    EXPECT_TRUE(fs::is_symlink(dir / "shot.bin"));
    EXPECT_EQ(Read(dir / "victim"), "precious");
    EXPECT_TRUE(Others({"victim", "shot.bin"}).empty());
}

// Each signal that ends the program removes the new files it was writing, and the program
// still ends by that signal.
TEST_F(SafeFiles, ASignalRemovesTheFilesBeingWritten) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ, SIGABRT}) {
        SCOPED_TRACE(signal);
        // The signal must end a process, so each one is raised in a child and the test runner only
        // looks at how it ended.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            RemoveNewFilesOnSignals();
            NewFile gif, cast;
            std::string error;
            // Neither file is committed, and the second has had nothing written to it, so an empty
            // unfinished file must go as well.
            if (!NewFileCreate(gif, AT_FDCWD, (dir / "run.gif").string(), {}, error) ||
                !NewFileCreate(cast, AT_FDCWD, (dir / "run.cast").string(), {}, error) ||
                !NewFileWrite(gif, "GIF89a", 6, error)) {
                // _exit skips exit handlers and the fixture's cleanup, which belong to the parent.
                // The parent then sees a normal exit, not a signal, and prints the raw status: 3 *
                // 256 = 768 for a failed setup, 1024 if the raised signal did not end the child.
                _exit(3);
            }
            std::raise(signal);
            _exit(4);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_TRUE(Others({}).empty());
    }
    // So does an exit that leaves them unfinished.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        RemoveNewFilesOnSignals();
        NewFile gif;
        std::string error;
        if (!NewFileCreate(gif, AT_FDCWD, (dir / "run.gif").string(), {}, error)) _exit(3);
        // std::exit runs the exit handlers but does not destroy local objects, so the file's
        // removal cannot depend on a destructor of gif.
        std::exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(Others({}).empty());
}

TEST_F(SafeFiles, AFolderOfTheUsersOwnIsTakenAnotherIsRefused) {
    const struct {
        const char* name;
        mode_t mode;
        const char* message; // empty: taken
    } cases[] = {
        {"own", 0755, ""},
        {"own-sticky", 01777, ""},
        {"everyones", 0777, "every user may write into it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = dir / c.name;
        fs::create_directory(folder);
        // The mode is set apart from the creation because the user's mask cuts what
        // create_directory asks for: under 022, 0777 would become 0755 and the last case would
        // test nothing.
        ASSERT_EQ(chmod(folder.c_str(), c.mode), 0);
        int fd = -1;
        std::string error;
        EXPECT_EQ(OpenOwnFolder(folder.string(), fd, error), *c.message == '\0') << error;
        // For a folder that is taken the message is empty, and find of an empty string gives 0, so
        // this check holds whatever error contains.
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        if (fd >= 0) close(fd);
    }
    // Made when missing.
    int fd = -1;
    std::string error;
    EXPECT_TRUE(OpenOwnFolder((dir / "new").string(), fd, error)) << error;
    EXPECT_TRUE(fs::is_directory(dir / "new"));
    if (fd >= 0) close(fd);
    // Giving a folder to another user normally needs root, so for anyone else this part is passed
    // over without a failure.
    if (geteuid() == 0) {
        // Another user's folder, as root can make one.
        fs::create_directory(dir / "theirs");
        ASSERT_EQ(chown((dir / "theirs").c_str(), 65534, 65534), 0);
        EXPECT_FALSE(OpenOwnFolder((dir / "theirs").string(), fd, error));
        EXPECT_NE(error.find("it belongs to another user"), std::string::npos) << error;
    }
}

} // namespace
