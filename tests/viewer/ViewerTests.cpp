// The scroll viewer and the intro on the virtual PC: keys come from a script (or as raw
// keyboard bytes) at simulated times, and the checks read the shots of the display.
#include "app/Reader.h"
#include "app/ScrollView.h"
#include "app/images/Images.h"
#include "hosts/virtual/VirtualHost.h"
#include "toolkit/Console.h"
#include "toolkit/Palette.h"
#include "toolkit/machine/Machine.h"
#include "toolkit/machine/MachineHost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Frames enough for the viewer's fade-in (64 steps) to be over.
constexpr int SettleFrames = 80;

// Marks the cells outside the window, so that a write there shows.
constexpr uint8_t OutsideChar = 'x';
constexpr uint8_t OutsideAttr = 0x1E;

// Source row k (from 1) holds k in its characters (low byte) and in the attributes of its
// first and second cell (high byte, then 0x5A), so a screen row tells which row it shows.
std::vector<uint8_t> NumberedRows(int count) {
    std::vector<uint8_t> rows(static_cast<size_t>(count) * 160 + 160, 0xEE);
    for (int k = 1; k <= count; ++k) {
        uint8_t* row = rows.data() + static_cast<size_t>(k - 1) * 160;
        for (int c = 0; c < 80; ++c) {
            row[c * 2] = static_cast<uint8_t>(k & 0xFF);
            row[c * 2 + 1] = c == 0 ? static_cast<uint8_t>(k >> 8) : 0x5A;
        }
    }
    return rows;
}

// What one call of the viewer gets, set before the run (the virtual host's entry takes no
// arguments).
struct ViewerCall {
    std::vector<uint8_t> source;
    uint8_t topRow = 1;
    uint8_t bottomRow = 25;
    uint16_t lineCount = 0;
    bool returned = false;
    bool bufferEmptyOnReturn = false;
    int64_t returnFrame = -1;
};
ViewerCall call;

void ViewerEntry() {
    InitConsole();
    // The viewer fades in to the palette saved here, from black.
    SavePalette();
    const uint8_t black[256][3] = {};
    WriteDac(black);
    std::memset(textMemory, 0, sizeof textMemory);
    for (int i = 0; i < TextMemorySize; i += 2) {
        textMemory[i] = OutsideChar;
        textMemory[i + 1] = OutsideAttr;
    }
    ScrollView(call.source.data(), call.topRow, call.bottomRow, call.lineCount, true);
    call.returned = true;
    call.bufferEmptyOnReturn = BiosWord(BiosKeyHead) == BiosWord(BiosKeyTail);
    call.returnFrame = FrameAt(HostNow());
}

// Runs the viewer over `call` with the script; returns the exit status of the run.
int RunViewer(const std::string& script,
              const std::vector<std::pair<int64_t, uint8_t>>& bytes = {}) {
    VirtualHostStart();
    std::string error;
    EXPECT_TRUE(VirtualHostLoadScript(script, error)) << error;
    for (const auto& [micros, code] : bytes) VirtualHostScheduleByte(micros, code);
    call.returned = false;
    call.bufferEmptyOnReturn = false;
    call.returnFrame = -1;
    std::string reason;
    const int status = VirtualHostRun(&ViewerEntry, &reason);
    VirtualHostFinish();
    return status;
}

const VirtualShot* Shot(const std::string& name) {
    for (const VirtualShot& s : VirtualHostShots()) {
        if (s.name == name) return &s;
    }
    return nullptr;
}

uint8_t At(const VirtualShot& shot, int column, int row, int byte) {
    return shot.display.text[(row - 1) * 160 + (column - 1) * 2 + byte];
}

// The source row a screen row shows: 0 for a row blanked with character 0 and attribute 0,
// -1 for anything else.
int RowShown(const VirtualShot& shot, int row) {
    bool zero = true;
    for (int c = 1; c <= 80; ++c)
        zero = zero && At(shot, c, row, 0) == 0 && At(shot, c, row, 1) == 0;
    if (zero) return 0;
    const int k = At(shot, 1, row, 0) | (At(shot, 1, row, 1) << 8);
    for (int c = 2; c <= 80; ++c) {
        if (At(shot, c, row, 0) != (k & 0xFF) || At(shot, c, row, 1) != 0x5A) return -1;
    }
    return k;
}

// Checks that the window shows rows position.. of the source (blank past its end) and that
// nothing outside the window was touched; returns the position, or -1.
int WindowPosition(const VirtualShot& shot) {
    for (int row = 1; row <= 25; ++row) {
        if (row >= call.topRow && row <= call.bottomRow) continue;
        for (int c = 1; c <= 80; ++c) {
            if (At(shot, c, row, 0) != OutsideChar || At(shot, c, row, 1) != OutsideAttr) {
                ADD_FAILURE() << shot.name << ": screen row " << row
                              << " outside the window was written";
                return -1;
            }
        }
    }
    const int first = RowShown(shot, call.topRow);
    const int position = first == 0 ? 1 : first;
    if (first < 0) return -1;
    for (int row = call.topRow; row <= call.bottomRow; ++row) {
        const int source = position + (row - call.topRow);
        const int expected = source <= call.lineCount ? source : 0;
        if (RowShown(shot, row) != expected) {
            ADD_FAILURE() << shot.name << ": screen row " << row << " shows " << RowShown(shot, row)
                          << ", expected " << expected;
            return -1;
        }
    }
    return position;
}

struct KeyCase {
    const char* name;
    uint16_t lineCount;
    uint8_t topRow;
    uint8_t bottomRow;
    std::vector<std::string> keys; // tapped one after the other, three frames apart
    std::vector<int> positions;    // the position after each key
};

void PrintTo(const KeyCase& c, std::ostream* out) {
    *out << c.name;
}

class ViewerKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ViewerKeys, EachTapMovesAsTheKeyStepSays) {
    const KeyCase& c = GetParam();
    call.source = NumberedRows(c.lineCount);
    call.topRow = c.topRow;
    call.bottomRow = c.bottomRow;
    call.lineCount = c.lineCount;
    std::ostringstream script;
    script << "frames " << SettleFrames << "\nshot k0\n";
    for (size_t i = 0; i < c.keys.size(); ++i) {
        script << "tap " << c.keys[i] << "\nframes 2\nshot k" << i + 1 << "\n";
    }
    script << "tap Esc\nframes 3\n";
    EXPECT_EQ(RunViewer(script.str()), 0);
    EXPECT_TRUE(call.returned);
    ASSERT_NE(Shot("k0"), nullptr);
    EXPECT_EQ(WindowPosition(*Shot("k0")), 1);
    for (size_t i = 0; i < c.keys.size(); ++i) {
        const VirtualShot* shot = Shot("k" + std::to_string(i + 1));
        ASSERT_NE(shot, nullptr);
        EXPECT_EQ(WindowPosition(*shot), c.positions[i])
            << "after " << c.keys[i] << " (key " << i + 1 << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ViewerKeys,
    ::testing::Values(
        // The intro's window: 18 rows over 63.
        KeyCase{"IntroPages",
                63,
                4,
                21,
                {"PgDn", "PgDn", "PgDn", "PgDn", "PgUp", "PgUp", "PgUp", "PgUp"},
                {19, 37, 46, 46, 28, 10, 1, 1}},
        KeyCase{"IntroRows",
                63,
                4,
                21,
                {"Up", "Down", "Down", "Up", "PgDn", "PgDn", "PgDn", "Down", "Up"},
                {1, 2, 3, 2, 20, 38, 46, 46, 45}},
        KeyCase{"FullScreenOverThirty",
                30,
                1,
                25,
                {"PgDn", "Down", "Up", "PgUp", "PgUp"},
                {6, 6, 5, 1, 1}},
        KeyCase{"EmptySource", 0, 5, 12, {"Down", "PgDn", "Up", "PgUp"}, {1, 1, 1, 1}},
        KeyCase{"ShorterThanWindow", 10, 9, 25, {"Down", "PgDn", "PgUp", "Up"}, {1, 1, 1, 1}},
        KeyCase{"ExactlyTheWindow", 18, 4, 21, {"Down", "PgDn"}, {1, 1}},
        KeyCase{"OneRowPastTheWindow", 19, 4, 21, {"PgDn", "Down", "PgUp"}, {2, 2, 1}},
        KeyCase{
            "OneRowWindow", 3, 25, 25, {"Down", "Down", "Down", "PgUp", "PgDn"}, {2, 3, 3, 2, 3}},
        KeyCase{"LongestSource", 409, 9, 25, {"PgDn", "PgUp", "Down"}, {18, 1, 2}},
        // Keys the viewer does not know move nothing.
        KeyCase{"OtherKeys",
                63,
                4,
                21,
                {"Down", "Left", "Right", "Space", "A", "Home", "End"},
                {2, 2, 2, 2, 2, 2, 2}}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

void PrepareCall(uint16_t lineCount, uint8_t top, uint8_t bottom) {
    call.source = NumberedRows(lineCount);
    call.lineCount = lineCount;
    call.topRow = top;
    call.bottomRow = bottom;
}

TEST(Viewer, AHeldKeyActsOnceAFrameAndStopsWhenLetGo) {
    PrepareCall(63, 4, 21);
    EXPECT_EQ(RunViewer("frames 80\nhold Down 10\nframes 1\nshot held\nframes 10\nshot after\n"
                        "hold Down 200\nframes 1\nshot bottom\nhold PgUp 2\nframes 1\nshot top\n"
                        "tap Esc\nframes 3\n"),
              0);
    EXPECT_EQ(WindowPosition(*Shot("held")), 11);
    EXPECT_EQ(WindowPosition(*Shot("after")), 11);
    EXPECT_EQ(WindowPosition(*Shot("bottom")), 46);
    EXPECT_EQ(WindowPosition(*Shot("top")), 10); // 46, 28, 10: one window a frame
}

TEST(Viewer, AReleaseCodeOrPrefixByteMovesNothing) {
    PrepareCall(63, 4, 21);
    // Down five rows, then the bytes alone, each read for a frame: Up let go (200), Down let go
    // (208), the cursor block's prefix (E0h).
    const int64_t at = FrameStart(100) + 7000;
    const std::vector<std::pair<int64_t, uint8_t>> bytes = {
        {at, 200}, {FrameStart(103) + 7000, 208}, {FrameStart(106) + 7000, 0xE0}};
    EXPECT_EQ(
        RunViewer("frames 80\nhold Down 5\nframes 10\nshot moved\nframes 3\nshot up-released\n"
                  "frames 3\nshot down-released\nframes 3\nshot prefix\ntap Esc\nframes 3\n",
                  bytes),
        0);
    EXPECT_EQ(WindowPosition(*Shot("moved")), 6);
    EXPECT_EQ(WindowPosition(*Shot("up-released")), 6);
    EXPECT_EQ(WindowPosition(*Shot("down-released")), 6);
    EXPECT_EQ(WindowPosition(*Shot("prefix")), 6);
}

TEST(Viewer, EnterAndEscEndItWithTheKeyBufferEmpty) {
    for (const char* key : {"Enter", "Esc"}) {
        SCOPED_TRACE(key);
        PrepareCall(63, 4, 21);
        // Keys typed while the viewer runs land in the BIOS buffer; none may be left over.
        EXPECT_EQ(RunViewer(std::string("frames 80\ntap A\ntap B\ntap Down\nframes 1\nshot before\n"
                                        "press C\ntap ") +
                            key + "\nframes 10\n"),
                  0);
        EXPECT_TRUE(call.returned);
        EXPECT_TRUE(call.bufferEmptyOnReturn);
        EXPECT_EQ(WindowPosition(*Shot("final")), 2); // not redrawn after the key
    }
}

TEST(Viewer, WithoutAKeyItRunsOnAndReturnsNot) {
    PrepareCall(63, 4, 21);
    EXPECT_EQ(RunViewer("frames 200\nshot waiting\n"), 125);
    EXPECT_FALSE(call.returned);
    EXPECT_EQ(WindowPosition(*Shot("waiting")), 1);
}

TEST(Viewer, AnEnterStillHeldEndsItRightAfterTheFadeIn) {
    PrepareCall(63, 4, 21);
    EXPECT_EQ(RunViewer("press Enter\nframes 1\nshot fading\nframes 100\nrelease Enter\n"), 0);
    EXPECT_TRUE(call.returned);
    // The frame was drawn before the fade-in began: the palette is still dark.
    const VirtualShot* fading = Shot("fading");
    ASSERT_NE(fading, nullptr);
    EXPECT_EQ(WindowPosition(*fading), 1);
    EXPECT_EQ(std::memcmp(fading->display.colours[7], "\0\0\0", 3), 0);
    // 64 fade steps, then the first frame reads the Enter still in the port and one more
    // retrace passes.
    EXPECT_GE(call.returnFrame, 64);
    EXPECT_LE(call.returnFrame, 67);
}

// --- the intro -------------------------------------------------------------------------------

void IntroEntry() {
    InitConsole();
    SavePalette();
    FadeOut();
    PlayIntro();
}

bool RowIsBlank(const VirtualShot& shot, int row) {
    for (int c = 1; c <= 80; ++c) {
        const uint8_t ch = At(shot, c, row, 0);
        const uint8_t a = At(shot, c, row, 1);
        if ((ch != ' ' && ch != 0) || a != 0x07) return false;
    }
    return true;
}

// The intro row the screen row `row` shows, found by comparing with the image; -1 if none.
bool ShowsIntroRows(const VirtualShot& shot, int firstImageRow) {
    for (int row = 4; row <= 21; ++row) {
        const uint8_t* image = IntroImage + (firstImageRow - 1 + row - 4) * 160;
        if (std::memcmp(shot.display.text + (row - 1) * 160, image, 160) != 0) return false;
    }
    return true;
}

TEST(Intro, OpensOnItsFirstRowsAndScrollsToRow46) {
    VirtualHostStart();
    std::string error;
    ASSERT_TRUE(VirtualHostLoadScript(
        "frames 200\nshot opened\ntap PgDn\nframes 2\nshot p19\ntap PgDn\nframes 2\nshot p37\n"
        "tap PgDn\nframes 2\nshot p46\nhold Down 20\nframes 2\nshot still46\ntap PgUp\nframes 2\n"
        "shot p28\nhold Up 40\nframes 2\nshot p1\ntap Esc\nframes 70\n",
        error))
        << error;
    std::string reason;
    EXPECT_EQ(VirtualHostRun(&IntroEntry, &reason), 0) << reason;
    VirtualHostFinish();
    const struct {
        const char* shot;
        int position;
    } expected[] = {{"opened", 1}, {"p19", 19}, {"p37", 37}, {"still46", 46},
                    {"p46", 46},   {"p28", 28}, {"p1", 1}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.shot);
        const VirtualShot* shot = Shot(e.shot);
        ASSERT_NE(shot, nullptr);
        EXPECT_TRUE(ShowsIntroRows(*shot, e.position));
        for (int row : {1, 2, 3, 22, 23, 24, 25}) EXPECT_TRUE(RowIsBlank(*shot, row)) << row;
    }
}

TEST(Intro, TheFirstFrameAfterTheFadeInShowsImageRows1To18) {
    VirtualHostStart();
    uint8_t start[256][3];
    ReadDac(start);
    std::string error;
    // The entry fades out (64 frames), the viewer draws and fades in (64 more).
    ASSERT_TRUE(VirtualHostLoadScript("frames 130\nshot lit\ntap Enter\nframes 70\n", error))
        << error;
    std::string reason;
    EXPECT_EQ(VirtualHostRun(&IntroEntry, &reason), 0) << reason;
    VirtualHostFinish();
    const VirtualShot* lit = Shot("lit");
    ASSERT_NE(lit, nullptr);
    EXPECT_EQ(std::memcmp(lit->dac, start, sizeof start), 0) << "the fade-in is not over";
    EXPECT_TRUE(ShowsIntroRows(*lit, 1));
    for (int row : {1, 2, 3, 22, 23, 24, 25}) EXPECT_TRUE(RowIsBlank(*lit, row)) << row;
}

} // namespace
