// The reader's start-up and exit handler, whole, on the virtual PC.
#include "tests/support/ArticleFile.h"
#include "tests/support/SimRun.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

// Row 1 after a normal end: the farewell line's drawn text and colours.
struct Run {
    const char* text;
    uint8_t attribute;
};
constexpr Run FarewellRuns[] = {{"So", 1},   {"me", 4},  {"whA", 3}, {"r OvE", 1},       {"r D", 4},
                                {"Ah R", 2}, {"AiN", 1}, {"B", 6},   {"o", 3},           {" Yo", 5},
                                {"U Wi", 1}, {"L ", 3},  {"Fi", 13}, {"ND ZiRKO 5! ", 5}};

void ExpectFarewellLine(const SimResult& r) {
    int column = 1;
    for (const Run& run : FarewellRuns) {
        const std::string text = run.text;
        EXPECT_EQ(r.Text(column, 1, static_cast<int>(text.size())), text);
        for (size_t i = 0; i < text.size(); ++i) {
            EXPECT_EQ(r.Attr(column + static_cast<int>(i), 1), run.attribute)
                << "column " << column + i;
        }
        column += static_cast<int>(text.size());
    }
    EXPECT_EQ(column, 48); // 47 cells drawn
}

void ExpectFarewellScreen(const SimResult& r) {
    ExpectFarewellLine(r);
    const std::string screen = r.Screen();
    for (int cell = 47; cell < 2000; ++cell) {
        ASSERT_EQ(screen[cell * 2], 0) << "cell " << cell;
        ASSERT_EQ(screen[cell * 2 + 1], 7) << "cell " << cell;
    }
    const std::string json = r.File("final.json");
    EXPECT_NE(json.find("\"column\": 1,"), std::string::npos) << json;
    EXPECT_NE(json.find("\"row\": 2,"), std::string::npos) << json;
    EXPECT_NE(json.find("\"cursorVisible\": true"), std::string::npos) << json;
}

int FinalFrame(const SimResult& r) {
    const std::string json = r.File("final.json");
    const size_t at = json.find("\"frame\": ");
    return at == std::string::npos ? -1 : std::atoi(json.c_str() + at + 9);
}

} // namespace

TEST(Lifecycle, MissingArticleFileEndsWithTheFarewell) {
    const auto dir = MakeRunDir();
    const SimResult r = RunSim(dir, "frames 100\ntap Enter\nframes 300\n");
    EXPECT_EQ(r.status, 0) << r.stderrText;
    EXPECT_EQ(r.stdoutBytes, "error, articles.dat not found.\r\n");
    ExpectFarewellScreen(r);
    // The palette the run found is the one it leaves.
    const std::string dac = r.File("final.dac");
    ASSERT_EQ(dac.size(), 768u);
    EXPECT_EQ(dac.substr(7 * 3, 3), std::string("\x2A\x2A\x2A", 3));
    // The mode set of the report, the cursor shown for the message, then the exit handler:
    // no keyboard repeat put back (the start-up ended before it saved one), cursor shown, the
    // one-second pause.
    const std::regex order("0 INT 10h set mode 03h\n0 INT 10h cursor shape 0607h\n"
                           "0 INT 10h cursor shape 0607h\n0 INT 15h wait 1000000 us\n"
                           "[0-9]+ INT 10h cursor shape 0607h\n");
    EXPECT_TRUE(std::regex_match(r.trace, order)) << r.trace;
    std::filesystem::remove_all(dir);
}

TEST(Lifecycle, KeyDuringThePauseEndsTheWaitWhenThePauseIsOver) {
    const auto dir = MakeRunDir();
    // The key comes at frame 10, during the pause that lasts to frame 70; then 64 frames of
    // fade-out and 64 of fade-in.
    const SimResult early = RunSim(dir, "frames 10\ntap Enter\nframes 400\n");
    EXPECT_EQ(early.status, 0);
    EXPECT_EQ(FinalFrame(early), 70 + 64 + 64);
    const SimResult late = RunSim(dir, "frames 100\ntap Enter\nframes 400\n");
    EXPECT_EQ(FinalFrame(late), 100 + 64 + 64);
    std::filesystem::remove_all(dir);
}

TEST(Lifecycle, RunStopsWhenTheScriptRunsOut) {
    const auto dir = MakeRunDir();
    const SimResult r = RunSim(dir, "frames 10\n");
    EXPECT_EQ(r.status, 125);
    EXPECT_NE(r.stderrText.find("waits for a key"), std::string::npos) << r.stderrText;
    // The farewell screen is on: the user's screen was put back and cleared first.
    EXPECT_EQ(r.Char(1, 20), 0);
    std::filesystem::remove_all(dir);
}

// Once the exit procedure has begun, a Ctrl-Break is a key press: it ends the farewell wait
// (when it comes before the wait, as soon as the pause is over) and cuts nothing short, so the
// exit code, the report line and the farewell screen are those of the end under way. The exit
// procedure begins at frame 0 on both ends: a missing article file, and a run-time error at
// start-up (an index record cut short).
TEST(Lifecycle, CtrlBreakDuringTheExitProcedureIsAKeyPress) {
    struct End {
        const char* name;
        std::string articleFile; // none: no ARTICLES.DAT
        int status;
        std::regex report;
        bool reportOnScreen; // the run-time error line comes after the farewell line
    };
    const End ends[] = {
        {"missing file", "", 0, std::regex("error, articles\\.dat not found\\.\r\n"), false},
        {"run-time error", TaggedRecords(3) + std::string(50, 'z'), 100,
         std::regex("Runtime error 100 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n"), true},
    };
    struct Step {
        const char* name;
        int breakFrame;
        int keyFrame; // a key pressed as well, or -1
        int finalFrame;
    };
    // The pause lasts to frame 70; after the key, 64 frames of fade-out and 64 of fade-in.
    const Step steps[] = {
        {"the pause", 10, -1, 70 + 128},
        {"the key wait", 100, -1, 100 + 128},
        {"the fade-out", 120, 100, 100 + 128},
        {"the fade-in", 200, 100, 100 + 128},
    };
    for (const End& end : ends) {
        for (const Step& step : steps) {
            SCOPED_TRACE(std::string(end.name) + ", Ctrl-Break during " + step.name);
            const auto dir = MakeRunDir();
            if (!end.articleFile.empty()) WriteBytes(dir / "ARTICLES.DAT", end.articleFile);
            std::string script;
            int frame = 0;
            auto tapAt = [&](int at, const char* key) {
                script += "frames " + std::to_string(at - frame) + "\ntap " + key + "\n";
                frame = at + 1;
            };
            if (step.keyFrame >= 0) tapAt(step.keyFrame, "Enter");
            tapAt(step.breakFrame, "CtrlBreak");
            script += "frames 300\n";
            const SimResult r = RunSim(dir, script);
            EXPECT_EQ(r.status, end.status) << r.stderrText;
            EXPECT_TRUE(std::regex_match(r.stdoutBytes, end.report)) << r.stdoutBytes;
            if (end.reportOnScreen) {
                ExpectFarewellLine(r);
                EXPECT_EQ(r.Text(1, 2, 17), "Runtime error 100");
            } else {
                ExpectFarewellScreen(r);
            }
            EXPECT_EQ(r.File("final.dac").substr(7 * 3, 3), std::string("\x2A\x2A\x2A", 3));
            EXPECT_EQ(FinalFrame(r), step.finalFrame);
            std::filesystem::remove_all(dir);
        }
    }
}

// A Ctrl-Break before the end stops the program with 255 and runs the whole exit procedure;
// a second one at the farewell screen is its key.
TEST(Lifecycle, SecondCtrlBreakAtTheFarewellScreenIsItsKey) {
    const auto dir = MakeRunDir();
    WriteBytes(dir / "ARTICLES.DAT", TaggedRecords(3));
    const SimResult r =
        RunSim(dir, "frames 100\ntap CtrlBreak\nframes 200\ntap CtrlBreak\nframes 300\n");
    EXPECT_EQ(r.status, 255) << r.stderrText;
    EXPECT_EQ(r.stdoutBytes, "");
    ExpectFarewellScreen(r);
    // The start-up saved the keyboard's repeat setting (the power-on 1, 0Bh) and set its own;
    // the exit handler puts the saved one back.
    const size_t saved = r.trace.find("INT 16h get typematic\n");
    const size_t fast = r.trace.find("INT 16h set typematic delay 5 rate 02h\n");
    const size_t restored = r.trace.find("INT 16h set typematic delay 1 rate 0Bh\n");
    EXPECT_LT(saved, fast) << r.trace;
    EXPECT_LT(fast, restored) << r.trace;
    EXPECT_NE(restored, std::string::npos) << r.trace;
    std::filesystem::remove_all(dir);
}
