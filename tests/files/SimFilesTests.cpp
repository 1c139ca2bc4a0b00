// The simulator against hostile folders and scripts: sim runs into planted output folders and
// links, the mode of a replaced shot; in-process, the limit of a script's time and the
// arithmetic of frame times at the far end of the clock.
#include "hosts/virtual/VirtualHost.h"
#include "tests/support/SimRun.h"
#include "toolkit/machine/MachineHost.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Whether this test may act as another user: root with setpriv.
bool CanActAsNobody() {
    return geteuid() == 0 && std::system("setpriv --version > /dev/null 2>&1") == 0;
}

// Another user plants a link where a shot will be written, or makes the folder the shots go
// to; whoever runs the simulator has the victim overwritten with text memory unless it refuses.
TEST(SimOutputs, APlantedFolderOrLinkIsRefusedAndTheVictimKept) {
    struct Case {
        const char* name;
        bool asNobody;       // the plant is made by another user (root switching to nobody)
        const char* plant;   // a shell command run in the run's folder
        const char* message; // what the simulator says
    };
    const Case cases[] = {
        {"another user's folder", true,
         "chmod 755 . && mkdir -p shared && chmod 1777 shared && setpriv --reuid=65534 "
         "--regid=65534 "
         "--clear-groups sh -c 'mkdir shared/shots && ln -s ../../victim shared/shots/final.bin'",
         "will not write into shared/shots: it belongs to another user"},
        {"a folder every user may write into", false,
         "mkdir -p shared/shots && chmod 777 shared/shots && "
         "ln -s ../../victim shared/shots/final.bin",
         "will not write into shared/shots: every user may write into it"},
        {"a link among the shots", false,
         "mkdir -p shared/shots && ln -s ../../victim shared/shots/final.bin",
         "will not write shared/shots/final.bin: it is a symbolic link"},
        {"a link to a folder among the shots", false,
         "mkdir -p shared/shots elsewhere && ln -s ../../elsewhere shared/shots/final.json",
         "will not write shared/shots/final.json: it is a symbolic link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.asNobody && !CanActAsNobody()) {
            std::cout << "not run as root with setpriv: the plant of " << c.name
                      << " is left to the other cases\n";
            continue;
        }
        const fs::path dir = MakeRunDir();
        std::ofstream(dir / "victim") << "precious";
        std::string output;
        ASSERT_EQ(RunCommand("cd '" + dir.string() + "' && " + c.plant, output, dir), 0) << output;
        const SimResult run = RunSim(dir, "frames 5\n", "", "--out shared/shots");
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.stderrText.find(c.message), std::string::npos) << run.stderrText;
        std::ifstream victim(dir / "victim");
        std::string text;
        victim >> text;
        EXPECT_EQ(text, "precious");
        // Every name is looked at first: nothing at all was written.
        EXPECT_FALSE(fs::exists(dir / "shared/shots/stdout.bin"));
        EXPECT_FALSE(fs::exists(dir / "elsewhere/stdout.bin"));
        fs::remove_all(dir);
    }
}

// A shot written again replaces the file of the same name, which keeps its mode.
TEST(SimOutputs, AReplacedShotKeepsItsMode) {
    const fs::path dir = MakeRunDir();
    fs::create_directory(dir / "out");
    std::ofstream(dir / "out/final.bin") << "old";
    ASSERT_EQ(chmod((dir / "out/final.bin").c_str(), 0640), 0);
    const SimResult run = RunSim(dir, "frames 5\n");
    EXPECT_EQ(run.status, 125) << run.stderrText;
    struct stat info {};
    ASSERT_EQ(stat((dir / "out/final.bin").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(info.st_size, 4000);
    fs::remove_all(dir);
}

TEST(SimOutputs, AScriptThatIsNoFileCannotBeRead) {
    const fs::path dir = MakeRunDir();
    fs::create_directory(dir / "folder");
    std::string output;
    const int status = RunCommand(
        "cd '" + dir.string() + "' && '" TEXTZINE_SIM "' --script folder --out out", output, dir);
    EXPECT_EQ(status, 2);
    EXPECT_NE(output.find("cannot read folder: it is a directory"), std::string::npos) << output;
    EXPECT_FALSE(fs::exists(dir / "out"));
    fs::remove_all(dir);
}

// A script's frames add up to one hour at most: what goes past it is refused at its line, so
// that no count overflows the clock and no run goes on for hours of real time.
TEST(ScriptLimits, TimePastTheLimitIsRefusedAtItsLine) {
    const std::string limit = "the script's frames add up to more than 252000 (one hour of "
                              "simulated time)";
    const struct {
        const char* script;
        const char* message; // empty: taken
    } cases[] = {
        {"frames 252000\nshot end\n", ""},
        {"frames 251999\ntap Enter\n", ""},
        {"hold Down 252000\n", ""},
        {"frames 99999999999999999999\n", "script line 1: "},
        {"frames 1000000000000000\nshot a\n", "script line 1: "},
        {"frames 9223372036854775807\nframes 9223372036854775807\n", "script line 1: "},
        {"frames 126000\nframes 126000\ntap A\n", "script line 3: "},
        {"frames 252000\nhold A 1\n", "script line 2: "},
        {"hold A 252001\n", "script line 1: "},
        {"# a comment\n\nframes 100\npress CtrlBreak\nframes 251900\ntap CtrlBreak\n",
         "script line 6: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        VirtualHostStart();
        std::string error;
        EXPECT_EQ(VirtualHostLoadScript(c.script, error), *c.message == '\0') << error;
        if (*c.message != '\0') {
            EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
            EXPECT_NE(error.find(limit), std::string::npos) << error;
        }
        EXPECT_LE(VirtualHostScriptEnd(), FrameStart(MaxScriptFrames) + 7000);
    }
    // What is no count is said as before.
    for (const char* script : {"frames -1\n", "frames 1x\n", "frames\n", "frames +5\n"}) {
        VirtualHostStart();
        std::string error;
        EXPECT_FALSE(VirtualHostLoadScript(script, error));
        EXPECT_EQ(error, "script line 1: frames needs a count of 0 or more") << script;
    }
}

// The script's end is known at once however long the script: 40,000 taps load and their end
// is where the last lies.
TEST(ScriptLimits, ALongScriptLoadsInOnePass) {
    std::string script;
    for (int k = 0; k < 40000; ++k) script += "tap Down\nframes 2\n";
    VirtualHostStart();
    std::string error;
    ASSERT_TRUE(VirtualHostLoadScript(script, error)) << error;
    EXPECT_EQ(VirtualHostScriptEnd(), FrameStart(120000));
}

// Frame times far out on the clock come out as the exact quotients, without overflow.
TEST(ScriptLimits, FrameTimesDoNotOverflow) {
    const struct {
        int64_t frame, start; // start: frame * 1000000 / 70, worked out apart
    } cases[] = {
        {0, 0},
        {1, 14285},
        {69, 985714},
        {70, 1000000},
        {71, 1014285},
        {252000, 3600000000},
        {100000000000000, 1428571428571428571},
        {645000000000000, 9214285714285714285}, // close to the end of the clock
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FrameStart(c.frame), c.start) << c.frame;
        EXPECT_EQ(FrameAt(c.start), c.frame) << c.frame;
        if (c.frame > 0) {
            EXPECT_EQ(FrameAt(c.start - 1), c.frame - 1) << c.frame;
        }
    }
    EXPECT_EQ(FrameAt(INT64_MAX), 645636042579834);
}

} // namespace
