// The reader's start-up and exit handler, whole, on the virtual PC.
#include "../SimRun.h"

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

void ExpectFarewellScreen(const SimResult& r) {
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
    // keyboard repeat back to the pair saved (none: 0, 0), cursor shown, the one-second pause.
    const std::regex order("0 INT 10h set mode 03h\n0 INT 10h cursor shape 0607h\n"
                           "0 INT 16h set typematic delay 0 rate 00h\n"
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

TEST(Lifecycle, CtrlBreakAtTheFarewellScreenEndsAtOnce) {
    const auto dir = MakeRunDir();
    const SimResult r = RunSim(dir, "frames 100\ntap CtrlBreak\nframes 300\n");
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.stdoutBytes, "error, articles.dat not found.\r\n"); // no report line
    std::filesystem::remove_all(dir);
}
