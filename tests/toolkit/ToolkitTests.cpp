// The PC core, the run time and the toolkit on the virtual host.
#include "hosts/virtual/VirtualHost.h"
#include "tests/support/ScratchDir.h"
#include "toolkit/Console.h"
#include "toolkit/Keyboard.h"
#include "toolkit/Palette.h"
#include "toolkit/RunTime.h"
#include "toolkit/TextHelpers.h"
#include "toolkit/machine/Machine.h"
#include "toolkit/machine/MachineHost.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

void Start(const std::string& script = "") {
    VirtualHostStart();
    std::string error;
    ASSERT_TRUE(VirtualHostLoadScript(script, error)) << error;
}

int64_t Frame() {
    return FrameAt(HostNow());
}

uint8_t CharAt(int column, int row) {
    return textMemory[(row - 1) * 160 + (column - 1) * 2];
}
uint8_t AttrAt(int column, int row) {
    return textMemory[(row - 1) * 160 + (column - 1) * 2 + 1];
}

std::string RowText(int row, int from, int count) {
    std::string s;
    for (int c = from; c < from + count; ++c) s += static_cast<char>(CharAt(c, row));
    return s;
}

void FillDac(uint32_t seed) {
    std::mt19937 random(seed);
    uint8_t dac[256][3];
    for (auto& entry : dac) {
        for (auto& component : entry) component = static_cast<uint8_t>(random() % 64);
    }
    WriteDac(dac);
}

struct Dac {
    uint8_t entries[256][3];
};

Dac CurrentDac() {
    Dac d;
    ReadDac(d.entries);
    return d;
}

bool SameDac(const Dac& a, const Dac& b) {
    return std::memcmp(a.entries, b.entries, sizeof a.entries) == 0;
}

// A throwaway directory that the test works in, removed afterwards.
struct TempDir {
    std::filesystem::path path;
    std::filesystem::path previous;
    TempDir() {
        path = MakeTempDir("textzine-toolkit");
        previous = std::filesystem::current_path();
        std::filesystem::current_path(path);
    }
    ~TempDir() {
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(path);
    }
    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path / name, std::ios::binary) << bytes;
    }
};

} // namespace

// --- the VGA: DAC ports, palette registers, mode set, retrace ---------------------------------

TEST(Vga, DacPortsAutoAdvanceAndKeepSixBits) {
    Start();
    PortOut(PortDacWriteIndex, 254);
    const uint8_t written[] = {1, 2, 3, 0x7F, 0xFF, 0x40, 9, 8, 7};
    for (uint8_t v : written) PortOut(PortDacData, v); // 254, 255, then wraps to 0
    PortOut(PortDacReadIndex, 254);
    std::vector<int> read;
    for (int i = 0; i < 9; ++i) read.push_back(PortIn(PortDacData));
    EXPECT_EQ(read, (std::vector<int>{1, 2, 3, 0x3F, 0x3F, 0x00, 9, 8, 7}));
    EXPECT_EQ(PortIn(PortDacReadIndex), 3); // the DAC is in read mode
}

TEST(Vga, ModeSetLoadsDefaultsAndDisplayGoesThroughPaletteRegisters) {
    Start();
    textMemory[0] = 'X';
    FillDac(1);
    HideCursor();
    SetTextMode();
    EXPECT_EQ(CharAt(1, 1), ' ');
    EXPECT_EQ(AttrAt(80, 25), 7);
    DisplayState d;
    CaptureDisplay(d);
    EXPECT_TRUE(d.cursorVisible);
    EXPECT_EQ(d.cursorColumn, 0);
    EXPECT_EQ(d.cursorRow, 0);
    EXPECT_TRUE(d.blinkEnabled);
    // Colour 6 is DAC entry 20 (brown), colour 8 entry 56 (dark grey), colour 15 entry 63.
    const uint8_t expected[][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                   {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                   {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                   {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    for (int c = 0; c < 16; ++c) {
        EXPECT_EQ(0, std::memcmp(d.colours[c], expected[c], 3)) << "colour " << c;
    }
    // Changing DAC entry 20 changes what colour 6 shows, and nothing else.
    WriteDacEntry(20, 1, 2, 3);
    CaptureDisplay(d);
    EXPECT_EQ(d.colours[6][0], 1);
    EXPECT_EQ(d.colours[6][2], 3);
    EXPECT_EQ(d.colours[7][0], 42);
}

TEST(Vga, BlinkPhaseTurnsEverySixteenFrames) {
    Start();
    DisplayState d;
    std::vector<bool> phases;
    for (int i = 0; i < 40; ++i) {
        CaptureDisplay(d);
        phases.push_back(d.blinkOn);
        WaitRetrace();
    }
    // Frame 0 is shown; WaitRetrace moves one frame at a time.
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(phases[i], ((i / 16) % 2) == 0) << "frame " << i;
    }
}

TEST(Vga, WaitRetraceReturnsAtTheStartOfTheNextRetrace) {
    Start();
    WaitRetrace();
    EXPECT_EQ(HostNow(), FrameStart(1)); // the retrace under way at 0 is let pass
    for (int64_t k = 2; k < 80; ++k) {
        WaitRetrace(); // called during the retrace that just began: returns at the following one
        ASSERT_EQ(HostNow(), FrameStart(k));
    }
    HostSleepUntil(FrameStart(100) + 5000); // in the middle of a frame
    WaitRetrace();
    EXPECT_EQ(HostNow(), FrameStart(101));
    EXPECT_NEAR(static_cast<double>(FrameStart(70)), 1e6, 1.0); // 70 frames a second

    // The first wait of a run, from the middle of a frame, ends at the next retrace.
    Start();
    HostSleepUntil(FrameStart(5) + 3000);
    WaitRetrace();
    EXPECT_EQ(HostNow(), FrameStart(6));
}

// --- fades -------------------------------------------------------------------------------------

class FadeFromPalette : public ::testing::TestWithParam<uint32_t> {};

TEST_P(FadeFromPalette, OutLeavesEntryZeroAndInGivesBackTheSnapshot) {
    Start();
    FillDac(GetParam());
    const Dac before = CurrentDac();
    SavePalette();
    const int64_t start = Frame();
    FadeOut();
    EXPECT_EQ(Frame() - start, 64);
    const Dac faded = CurrentDac();
    EXPECT_EQ(0, std::memcmp(faded.entries[0], before.entries[0], 3));
    for (int e = 1; e < 256; ++e) {
        for (int c = 0; c < 3; ++c) ASSERT_EQ(faded.entries[e][c], 0) << e;
    }
    FadeOut(); // a second fade-out waits 64 retraces and changes nothing
    EXPECT_EQ(Frame() - start, 128);
    EXPECT_TRUE(SameDac(CurrentDac(), faded));
    FadeIn();
    EXPECT_TRUE(SameDac(CurrentDac(), before));
    FadeIn(); // on the snapshot already: nothing changes
    EXPECT_TRUE(SameDac(CurrentDac(), before));
}

INSTANTIATE_TEST_SUITE_P(Palettes, FadeFromPalette, ::testing::Values(1u, 2u, 3u, 77u));

TEST(Fade, StepsMoveOneUnitPerRetrace) {
    // Shots are taken as the clock reaches their frame, before that frame's step is done.
    Start("frames 1\nshot s1\nframes 1\nshot s2\nframes 61\nshot s63\nframes 1\nshot s64\n"
          "frames 10\nshot after\n");
    uint8_t dac[256][3] = {};
    dac[1][0] = 1;  // a component of 1 reaches 0 in the first step
    dac[2][1] = 63; // the saved value 63 from 0
    WriteDac(dac);
    SavePalette();
    dac[2][1] = 0;
    WriteDac(dac);
    FadeIn();
    VirtualHostFinish();
    const auto& shots = VirtualHostShots();
    ASSERT_GE(shots.size(), 5u);
    EXPECT_EQ(shots[1].dac[2][1], 1);  // after step 1
    EXPECT_EQ(shots[2].dac[2][1], 62); // after step 62
    EXPECT_EQ(shots[3].dac[2][1], 63); // after step 63
    EXPECT_EQ(shots[4].dac[2][1], 63); // the 64th step leaves it

    Start("frames 2\nshot s1\n");
    uint8_t one[256][3] = {};
    one[1][0] = 1;
    WriteDac(one);
    FadeOut();
    VirtualHostFinish();
    EXPECT_EQ(VirtualHostShots()[0].dac[1][0], 0);
}

TEST(Fade, FadeInAfterModeSetNeverLowers) {
    Start();
    uint8_t dac[256][3] = {};
    for (int e = 0; e < 256; ++e) dac[e][0] = dac[e][1] = dac[e][2] = 30;
    WriteDac(dac);
    SavePalette();
    SetTextMode(); // default colours: some components above 30, some below
    const Dac defaults = CurrentDac();
    FadeIn();
    const Dac after = CurrentDac();
    for (int e = 0; e < 256; ++e) {
        for (int c = 0; c < 3; ++c) {
            ASSERT_EQ(after.entries[e][c], std::max<uint8_t>(defaults.entries[e][c], 30));
        }
    }
}

// --- keyboard, key buffer, typematic ----------------------------------------------------------

// The key buffer holds exactly one key, `word`, or none where `word` is -1.
void ExpectStoredKey(int word) {
    const uint16_t head = BiosWord(BiosKeyHead);
    if (word < 0) {
        EXPECT_EQ(head, BiosWord(BiosKeyTail));
        return;
    }
    ASSERT_EQ(static_cast<uint16_t>(head + 2), BiosWord(BiosKeyTail)); // one key
    EXPECT_EQ(BiosWord(head), word);
}

TEST(Keyboard, ReadKeyGivesCharactersAndExtendedPairs) {
    Start("tap Up\ntap Enter\ntap A\ntap Esc\ntap PgDn\ntap 5\ntap F1\ntap Space\n");
    const std::vector<int> expected = {0, 0x48, 13, 'a', 27, 0, 0x51, '5', 0, 0x3B, ' '};
    std::vector<int> got;
    for (size_t i = 0; i < expected.size(); ++i) got.push_back(ReadKey());
    EXPECT_EQ(got, expected);
}

// The keyboard interrupt's translation: the bytes of a key stroke (with the shift keys around
// it) give one BIOS key word, scan code in the high byte and character in the low, or none.
TEST(Keyboard, KeyStrokesBecomeTheBiosKeyWords) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int word; // -1: no key stored
    };
    const Case cases[] = {
        {"a", {0x1E, 0x9E}, 0x1E61},
        {"Shift a", {0x2A, 0x1E, 0x9E, 0xAA}, 0x1E41},
        {"Caps Lock a", {0x3A, 0xBA, 0x1E, 0x9E, 0x3A, 0xBA}, 0x1E41},
        {"Caps Lock Shift a", {0x3A, 0xBA, 0x2A, 0x1E, 0x9E, 0xAA, 0x3A, 0xBA}, 0x1E61},
        {"Caps Lock 1", {0x3A, 0xBA, 0x02, 0x82, 0x3A, 0xBA}, 0x0231},
        {"Shift 1", {0x36, 0x02, 0x82, 0xB6}, 0x0221},
        {"Ctrl c", {0x1D, 0x2E, 0xAE, 0x9D}, 0x2E03},
        {"Ctrl Enter", {0x1D, 0x1C, 0x9C, 0x9D}, 0x1C0A},
        {"Alt a", {0x38, 0x1E, 0x9E, 0xB8}, 0x1E00},
        {"F1", {0x3B, 0xBB}, 0x3B00},
        {"Shift F1", {0x2A, 0x3B, 0xBB, 0xAA}, 0x5400},
        {"Ctrl F1", {0x1D, 0x3B, 0xBB, 0x9D}, 0x5E00},
        {"Alt F1", {0x38, 0x3B, 0xBB, 0xB8}, 0x6800},
        {"F12", {0x58, 0xD8}, 0x8600},
        {"keypad 8, Num Lock on", {0x48, 0xC8}, 0x4838},
        {"keypad 8, Num Lock off", {0x45, 0xC5, 0x48, 0xC8, 0x45, 0xC5}, 0x4800},
        {"keypad minus", {0x4A, 0xCA}, 0x4A2D},
        {"grey Up", {0xE0, 0x48, 0xE0, 0xC8}, 0x48E0},
        {"grey Up with its fake shift", {0xE0, 0x2A, 0xE0, 0x48, 0xE0, 0xC8, 0xE0, 0xAA}, 0x48E0},
        {"keypad Enter", {0xE0, 0x1C, 0xE0, 0x9C}, 0xE00D},
        {"keypad slash", {0xE0, 0x35, 0xE0, 0xB5}, 0xE02F},
        {"Shift alone", {0x2A, 0xAA}, -1},
        {"Scroll Lock", {0x46, 0xC6}, -1},
        {"Ctrl-Break", {0x1D, 0xE0, 0x46, 0xE0, 0xC6, 0x9D}, 0x0000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start();
        for (uint8_t b : c.bytes) MachineKeyboardByte(b);
        ASSERT_NO_FATAL_FAILURE(ExpectStoredKey(c.word));
        if (c.word >= 0) {
            EXPECT_EQ(MachineBreakPending(), c.word == 0);
        }
    }
}

// Pause sends E1 1D 45, E1 9D C5: bytes that alone would be Ctrl and Num Lock. The key itself
// stores nothing and changes no shift state, and the keys around it come through as ever.
TEST(Keyboard, PauseChangesNothingAndKeysAroundItStillCount) {
    const std::vector<uint8_t> pause = {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5};
    constexpr uint16_t ShiftFlags = 0x17; // word: the shift flags and the extended ones
    struct Case {
        const char* name;
        std::vector<uint8_t> before, after;
        int word; // -1: no key stored
    };
    const Case cases[] = {
        {"Pause alone", {}, {}, -1},
        {"Pause, then keypad 8 (Num Lock still on)", {}, {0x48, 0xC8}, 0x4838},
        {"Pause, then a (no Ctrl left behind)", {}, {0x1E, 0x9E}, 0x1E61},
        {"Ctrl held over Pause, then c", {0x1D}, {0x2E, 0xAE, 0x9D}, 0x2E03},
        {"Shift held over Pause, then a", {0x2A}, {0x1E, 0x9E, 0xAA}, 0x1E41},
        {"grey Up just before Pause", {0xE0, 0x48, 0xE0, 0xC8}, {}, 0x48E0},
        {"Pause, then grey Up", {}, {0xE0, 0x48, 0xE0, 0xC8}, 0x48E0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start();
        for (uint8_t b : c.before) MachineKeyboardByte(b);
        const uint16_t flagsBefore = BiosWord(ShiftFlags);
        for (uint8_t b : pause) MachineKeyboardByte(b);
        EXPECT_EQ(BiosWord(ShiftFlags), flagsBefore);
        EXPECT_FALSE(MachineBreakPending());
        for (uint8_t b : c.after) MachineKeyboardByte(b);
        ASSERT_NO_FATAL_FAILURE(ExpectStoredKey(c.word));
    }
}

// A lock key toggles its lock once a press: the keyboard's repeats of a held Num Lock leave it
// as the press set it. The host keyboard's locks, told to the PC, set the flags outright.
TEST(Keyboard, LockKeysToggleOncePressAndTheHostsLocksSetThem) {
    constexpr uint16_t ShiftFlags = 0x17;
    constexpr uint8_t NumLock = 0x20, CapsLock = 0x40;
    constexpr int None = -1; // else bit 0 Num Lock, bit 1 Caps Lock
    struct Case {
        const char* name;
        int toldBefore;
        std::vector<uint8_t> bytes;
        int toldAfter;
        uint8_t flags;
        std::vector<uint8_t> then; // then these keys, giving `word`
        int word;
    };
    const Case cases[] = {
        {"at power-on", None, {}, None, NumLock, {0x48, 0xC8}, 0x4838},
        {"Num Lock tapped", None, {0x45, 0xC5}, None, 0, {0x48, 0xC8}, 0x4800},
        {"Num Lock held with repeats", None, {0x45, 0x45, 0x45, 0xC5}, None, 0, {}, -1},
        {"Num Lock twice", None, {0x45, 0xC5, 0x45, 0xC5}, None, NumLock, {}, -1},
        {"Caps Lock held with repeats",
         None,
         {0x3A, 0x3A, 0xBA},
         None,
         NumLock | CapsLock,
         {0x1E, 0x9E},
         0x1E41},
        {"the host's Num Lock off", None, {}, 0, 0, {0x48, 0xC8}, 0x4800},
        {"the host's Caps Lock on", None, {}, 2, CapsLock, {0x1E, 0x9E}, 0x1E41},
        {"the host's Num Lock on after a tap",
         None,
         {0x45, 0xC5},
         1,
         NumLock,
         {0x50, 0xD0},
         0x5032},
        {"a tap after the host's Num Lock off", 0, {0x45, 0xC5}, None, NumLock, {}, -1},
    };
    auto tell = [](int locks) {
        if (locks != None) MachineKeyboardLocks(KeyboardLocks{(locks & 1) != 0, (locks & 2) != 0});
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start();
        tell(c.toldBefore);
        for (uint8_t b : c.bytes) MachineKeyboardByte(b);
        tell(c.toldAfter);
        EXPECT_EQ(biosData[ShiftFlags], c.flags);
        for (uint8_t b : c.then) MachineKeyboardByte(b);
        ASSERT_NO_FATAL_FAILURE(ExpectStoredKey(c.word));
    }
}

// INT 16h AH 00h, the old service, gives the grey keys as their keypad twins.
TEST(Keyboard, TheOldKeyServiceKnowsNoGreyKeys) {
    const struct {
        std::vector<uint8_t> bytes;
        uint16_t ax;
    } cases[] = {{{0xE0, 0x48, 0xE0, 0xC8}, 0x4800},
                 {{0xE0, 0x1C, 0xE0, 0x9C}, 0x1C0D},
                 {{0xE0, 0x35, 0xE0, 0xB5}, 0x352F},
                 {{0x1E, 0x9E}, 0x1E61}};
    for (const auto& c : cases) {
        Start();
        for (uint8_t b : c.bytes) MachineKeyboardByte(b);
        Registers r{};
        Intr(0x16, r);
        EXPECT_EQ(r.ax, c.ax);
    }
}

TEST(Keyboard, PortSixtyHoldsTheLastByte) {
    Start("press Down\nframes 2\nrelease Down\nframes 2\n");
    HostSleepUntil(FrameStart(1));
    EXPECT_EQ(PortIn(PortKeyboardData), 0x50);
    HostSleepUntil(FrameStart(3));
    EXPECT_EQ(PortIn(PortKeyboardData), 0xD0);
}

TEST(Keyboard, BufferHoldsFifteenKeysAndFlushDropsThem) {
    std::string script;
    for (int i = 0; i < 20; ++i) script += "tap A\n";
    script += "frames 10\ntap B\n";
    Start(script);
    HostSleepUntil(FrameStart(25));
    int waiting = 0;
    for (uint16_t h = BiosWord(BiosKeyHead); h != BiosWord(BiosKeyTail);) {
        ++waiting;
        h = static_cast<uint16_t>(h + 2 >= BiosKeyBufferEnd ? BiosKeyBuffer : h + 2);
    }
    EXPECT_EQ(waiting, 15);
    FlushKeyBuffer();
    EXPECT_EQ(BiosWord(BiosKeyHead), BiosWord(BiosKeyTail));
    EXPECT_EQ(ReadKey(), 'b'); // waits for the next new key
    EXPECT_GE(Frame(), 30);
}

TEST(Keyboard, TypematicSettingsAndRepeats) {
    Start();
    SaveTypematic();
    EXPECT_EQ(savedTypematic.delayCode, 1);
    EXPECT_EQ(savedTypematic.rateCode, 0x0B);
    SetFastTypematic();
    EXPECT_EQ(MachineTypematicDelay(), 1); // delay code 5 taken as two bits
    EXPECT_EQ(MachineTypematicRate(), 2);  // 24 a second
    RestoreTypematic();
    EXPECT_EQ(MachineTypematicRate(), 0x0B);

    // Held for two seconds at 500 ms and 24 a second: the press and 36 repeats.
    Start("press A\nframes 140\nrelease A\n");
    SetFastTypematic();
    HostSleepUntil(FrameStart(150));
    EXPECT_EQ(TypematicPeriodMicros(2), 41666);
    int keys = 0;
    Registers r{};
    for (;;) {
        r.ax = 0x0100;
        Intr(0x16, r);
        if (r.zero) break;
        r.ax = 0;
        Intr(0x16, r);
        EXPECT_EQ(r.ax, 0x1E61); // scan code and character of A
        ++keys;
    }
    EXPECT_EQ(keys, 15); // the buffer filled up: 15 keys, the rest were dropped

    // Before any save, the restore hands the keyboard delay code 0 and rate code 0.
    Start();
    savedTypematic = {};
    RestoreTypematic();
    EXPECT_EQ(MachineTypematicDelay(), 0);
    EXPECT_EQ(MachineTypematicRate(), 0);
}

TEST(Keyboard, DelayMsPassesMicrosecondsInCxDx) {
    Start();
    struct Case {
        uint16_t ms;
        const char* traced;
        int64_t micros;
    };
    const Case cases[] = {{1000, "wait 1000000 us", 1000000},
                          {0, "wait 0 us", 0},
                          {65535, "wait 65535000 us", 65535000}};
    for (const Case& c : cases) {
        const int64_t before = HostNow();
        DelayMs(c.ms);
        EXPECT_EQ(HostNow() - before, c.micros);
        EXPECT_NE(VirtualHostTrace().find(c.traced), std::string::npos) << c.traced;
    }
}

// --- console -----------------------------------------------------------------------------------

// The BIOS teletype that DOS console output goes through: bell, backspace, CR and LF act, any
// other byte is drawn at the cursor, which runs on into the next row and scrolls at the end.
TEST(Console, TheTeletypeMovesTheCursorAndScrolls) {
    struct Case {
        const char* name;
        int column, row; // where the cursor starts, from 0
        std::string bytes;
        int endColumn, endRow;
        int scrolled; // rows the screen moved up
    };
    const Case cases[] = {
        {"characters", 0, 0, "ab", 2, 0, 0},
        {"bell draws nothing", 5, 3, "\a", 5, 3, 0},
        {"backspace stops at column 0", 1, 2, "\b\b", 0, 2, 0},
        {"CR LF", 7, 4, "\r\n", 0, 5, 0},
        {"the end of a row", 79, 4, "x", 0, 5, 0},
        {"LF on the last row scrolls", 3, 24, "\n", 3, 24, 1},
        {"the end of the screen scrolls", 79, 24, "x", 0, 24, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start();
        for (int i = 0; i < TextMemorySize; i += 2)
            textMemory[i] = static_cast<uint8_t>('A' + i / 160);
        biosData[BiosCursorColumn] = static_cast<uint8_t>(c.column);
        biosData[BiosCursorRow] = static_cast<uint8_t>(c.row);
        for (char b : c.bytes) ConsoleDeviceWrite(static_cast<uint8_t>(b));
        EXPECT_EQ(biosData[BiosCursorColumn], c.endColumn);
        EXPECT_EQ(biosData[BiosCursorRow], c.endRow);
        // Row 1 shows what was row 1 + scrolled; the last row is blank after a scroll.
        EXPECT_EQ(CharAt(40, 1), 'A' + c.scrolled);
        if (c.scrolled) {
            EXPECT_EQ(RowText(25, 1, 80), std::string(80, ' '));
            EXPECT_EQ(AttrAt(2, 25), 0x07);
        }
        const std::string drawn = c.bytes == "ab" ? "ab" : c.bytes == "x" ? "x" : "";
        if (!drawn.empty()) {
            const int row = c.row + 1 - c.scrolled;
            EXPECT_EQ(RowText(row, c.column + 1, static_cast<int>(drawn.size())), drawn);
        }
    }
}

TEST(Console, ClearWindowAndCursorBytes) {
    Start();
    InitConsole();
    SetCursorPos(1, 2);
    EXPECT_EQ(biosData[BiosCursorColumn], 0);
    EXPECT_EQ(biosData[BiosCursorRow], 1);
    EXPECT_EQ(CursorColumn(), 1);
    EXPECT_EQ(CursorRow(), 2);
    ClearWindow();
    for (int i = 0; i < TextMemorySize; i += 2) {
        ASSERT_EQ(textMemory[i], 0);
        ASSERT_EQ(textMemory[i + 1], 7);
    }
    EXPECT_EQ(biosData[BiosCursorColumn], 0);
    EXPECT_EQ(biosData[BiosCursorRow], 0);
}

TEST(Console, WriteAtRunsOnIntoTheNextRowAndStopsAtTheScreenEnd) {
    Start();
    InitConsole();
    ClearWindow();
    WriteAt(75, 3, Str("0123456789"), 0x1F);
    EXPECT_EQ(RowText(3, 75, 6), "012345");
    EXPECT_EQ(RowText(4, 1, 4), "6789");
    EXPECT_EQ(AttrAt(1, 4), 0x1F);
    EXPECT_EQ(CharAt(5, 4), 0);
    WriteAt(10, 5, Str(""), 0x1F);
    EXPECT_EQ(AttrAt(10, 5), 7);
    // Past the last cell nothing is stored, and rows beyond the screen store nothing.
    WriteAt(79, 25, Str("ABCD"), 0x4F);
    EXPECT_EQ(RowText(25, 79, 2), "AB");
    WriteAt(1, 200, Str("lost"), 0x4F);
    WriteAt(1, 26, Str("lost"), 0x4F);
}

TEST(Console, PipeTextColourCodes) {
    struct Case {
        const char* text;
        const char* drawn;
        std::vector<uint8_t> attributes;
    };
    const Case cases[] = {
        {"|07-- |15ok", "-- ok", {7, 7, 7, 15, 15}},
        {"|01a|13b", "ab", {1, 13}},
        {"||5x", "x", {0}},   // the code's characters are "|" and "5": no number
        {"|ABx", "x", {0}},   // no digits at all
        {"| 5x", "x", {5}},   // a leading space is skipped
        {"|5 x", "x", {0}},   // a space after the digit spoils it
        {"|-1x", "x", {255}}, // minus one, low eight bits
        {"|$Fx", "x", {15}},  // hexadecimal with the dollar sign
        {"|$fy", "y", {15}},
        {"|1Fx", "x", {0}},          // hexadecimal letters need the dollar sign
        {"|14ab|", "ab", {14, 14}},  // a bar at the end ends the text
        {"|14ab|3", "ab", {14, 14}}, // a code cut short sets the attribute, draws nothing
        {"|12  ", "  ", {12, 12}},   // trailing spaces drawn in the code's attribute
        {"", "", {}},
    };
    for (const Case& c : cases) {
        Start();
        InitConsole();
        ClearWindow();
        WritePipeText(3, 2, Str(c.text));
        const std::string drawn = c.drawn;
        EXPECT_EQ(RowText(2, 3, static_cast<int>(drawn.size())), drawn) << c.text;
        EXPECT_EQ(CharAt(3 + static_cast<int>(drawn.size()), 2), 0) << c.text;
        for (size_t i = 0; i < c.attributes.size(); ++i) {
            EXPECT_EQ(AttrAt(3 + static_cast<int>(i), 2), c.attributes[i]) << c.text << " @" << i;
        }
    }
}

// --- cursor and screen slots --------------------------------------------------------------------

TEST(ScreenSlots, SaveAndRestoreGiveBackScreenAndCursor) {
    Start();
    InitConsole();
    uint8_t before[TextMemorySize];
    std::memcpy(before, textMemory, sizeof before);
    SetCursorPos(17, 13);
    const uint32_t heap = HeapInUse();
    SaveScreen(0);
    EXPECT_EQ(HeapInUse(), heap + 4000);
    ClearWindow();
    WriteAt(1, 1, Str("overwritten"), 0x4E);
    RestoreScreen(0);
    EXPECT_EQ(0, std::memcmp(before, textMemory, sizeof before));
    EXPECT_EQ(biosData[BiosCursorColumn], 16);
    EXPECT_EQ(biosData[BiosCursorRow], 12);
    EXPECT_EQ(HeapInUse(), heap);
    // Restoring a slot that holds nothing copies and releases nothing.
    ClearWindow();
    RestoreScreen(0);
    EXPECT_EQ(CharAt(1, 1), 0);
    EXPECT_EQ(HeapInUse(), heap);
}

TEST(Cursor, HideAndShowSetTheShape) {
    Start();
    HideCursor();
    DisplayState d;
    CaptureDisplay(d);
    EXPECT_FALSE(d.cursorVisible);
    ShowCursor();
    CaptureDisplay(d);
    EXPECT_TRUE(d.cursorVisible);
    EXPECT_EQ(d.cursorStart, 6);
    EXPECT_EQ(d.cursorEnd, 7);
    EXPECT_NE(VirtualHostTrace().find("cursor shape FFFFh (hidden)"), std::string::npos);
}

// --- text helpers -------------------------------------------------------------------------------

TEST(TextHelpers, UpperCasePadAndNumbers) {
    EXPECT_EQ(View(UpperCaseCopy(Str("news #1 logo"))), "NEWS #1 LOGO");
    EXPECT_EQ(View(UpperCaseCopy(Str("\x81\xE4{}09"))), "\x81\xE4{}09"); // only a-z change
    EXPECT_EQ(View(UpperCaseCopy(Str(""))), "");
    EXPECT_EQ(View(PadRight(Str("EDITORIALS AND MORE"), 10)), "EDITORIALS");
    EXPECT_EQ(View(PadRight(Str("RANT"), 10)), "RANT      ");
    EXPECT_EQ(View(PadRight(Str("anything"), 0)), "");
    EXPECT_EQ(View(PadRight(Str(""), 5)), "     ");
    const std::string full(255, 'x');
    EXPECT_EQ(View(PadRight(Str(full), 255)), full);
    EXPECT_EQ(View(IntToText(0)), "0");
    EXPECT_EQ(View(IntToText(10)), "10");
    EXPECT_EQ(View(IntToText(-42)), "-42");
    EXPECT_EQ(View(IntToText(INT32_MIN)), "-2147483648");
    EXPECT_EQ(View(IntToText(INT32_MAX)), "2147483647");
}

TEST(ShortStrings, StoringCutsAndJoiningStops) {
    ShortStringOf<5> small;
    Assign(small, Str("overlong"));
    EXPECT_EQ(View(small), "overl");
    const ShortString joined = Concat(Str(std::string(200, 'a')), Str(std::string(100, 'b')));
    EXPECT_EQ(joined.length, 255);
    // A length byte beyond the capacity (as read from a file) never reads past the field.
    ShortStringOf<3> odd{};
    odd.length = 200;
    EXPECT_EQ(View(odd).size(), 3u);
}

// --- DOS files ----------------------------------------------------------------------------------

TEST(DosFiles, OpenFindsNamesInAnyCaseAndMapsErrors) {
    TempDir dir;
    Start();
    dir.Write("articles.dat", "hello");
    uint16_t handle = 0;
    ASSERT_EQ(DosOpen("ARTICLES.DAT", DosAccessRead, &handle), 0);
    char buffer[8] = {};
    uint16_t done = 0;
    EXPECT_EQ(DosRead(handle, buffer, 8, &done), 0);
    EXPECT_EQ(done, 5);
    EXPECT_EQ(DosClose(handle), 0);
    EXPECT_EQ(DosClose(handle), 6); // the handle is gone
    EXPECT_EQ(DosOpen("MISSING.DAT", DosAccessRead, &handle), 2);
    EXPECT_EQ(DosOpen("nodir/ARTICLES.DAT", DosAccessRead, &handle), 3);
    std::filesystem::create_directory(dir.path / "folder");
    EXPECT_EQ(DosOpen("folder", DosAccessRead, &handle), 5);
    dir.Write("Articles.Dat", "two"); // two names match: none is taken
    EXPECT_EQ(DosOpen("ARTICLES.dat", DosAccessRead, &handle), 2);
}

// Only a regular file opens: a pipe, a device or a link to one is not found, at once (a pipe
// with no writer would otherwise hold the open forever), and leaves no handle taken.
TEST(DosFiles, OnlyRegularFilesOpen) {
    TempDir dir;
    Start();
    ASSERT_EQ(mkfifo((dir.path / "PIPE.DAT").c_str(), 0600), 0);
    std::filesystem::create_symlink(dir.path / "PIPE.DAT", dir.path / "LINK.DAT");
    std::filesystem::create_symlink("/dev/zero", dir.path / "DEVICE.DAT");
    dir.Write("FILE.DAT", "x");
    std::filesystem::create_symlink(dir.path / "FILE.DAT", dir.path / "TOFILE.DAT");
    const struct {
        const char* name;
        uint16_t error;
    } cases[] = {{"PIPE.DAT", 2},   {"pipe.dat", 2}, {"LINK.DAT", 2},
                 {"DEVICE.DAT", 2}, {"FILE.DAT", 0}, {"TOFILE.DAT", 0}};
    for (const auto& c : cases) {
        uint16_t handle = 0;
        EXPECT_EQ(DosOpen(c.name, DosAccessRead, &handle), c.error) << c.name;
        if (c.error == 0) {
            char byte = 0;
            uint16_t done = 0;
            EXPECT_EQ(DosRead(handle, &byte, 1, &done), 0) << c.name;
            EXPECT_EQ(byte, 'x') << c.name;
            EXPECT_EQ(DosClose(handle), 0) << c.name;
        }
    }
    int opened = 0; // every handle is still free
    uint16_t handle = 0;
    while (DosOpen("FILE.DAT", DosAccessRead, &handle) == 0) ++opened;
    EXPECT_EQ(opened, 15);
}

TEST(DosFiles, HandlesRunOut) {
    TempDir dir;
    Start();
    dir.Write("f", "x");
    uint16_t handle = 0;
    int opened = 0;
    while (DosOpen("f", DosAccessRead, &handle) == 0) ++opened;
    EXPECT_EQ(opened, 15);
    EXPECT_EQ(DosOpen("f", DosAccessRead, &handle), 4);
}

// --- the run time: heap, exit procedure, error exits ---------------------------------------------

namespace {

int exitHandlerRuns;
uint32_t bodyLocation;

void CountingExitHandler() {
    ++exitHandlerRuns;
}

void ExhaustHeap() {
    exitProc = &CountingExitHandler;
    bodyLocation = CodeLocation(reinterpret_cast<const void*>(&ExhaustHeap));
    void* first = GetMem(60000);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(GetMem(0), nullptr);
    GetMem(50000); // beyond 100,000 bytes
}

void ExitHandlerThatHalts() {
    ++exitHandlerRuns;
    Halt(7); // the exit procedure is not called again
}

void EndFromExitHandler() {
    exitProc = &ExitHandlerThatHalts;
    Halt(3);
}

void ShortRead() {
    exitProc = &CountingExitHandler;
    FileRecord file{};
    OpenFile(file, "short.dat", 84);
    uint8_t record[84];
    ReadRecords(file, record, 1);
}

void WaitForKeyBody() {
    exitProc = &CountingExitHandler;
    ReadKey();
    ADD_FAILURE() << "Ctrl-Break did not end the program";
}

int keyInExit = -1;

void ExitHandlerThatWaitsForAKey() {
    ++exitHandlerRuns;
    keyInExit = ReadKey();
}

void EndWithSevenThenWait() {
    exitProc = &ExitHandlerThatWaitsForAKey;
    Halt(7);
}

void (*currentBody)();

void Program() {
    RunProgram(currentBody);
}

int RunBody(void (*body)(), const std::string& script = "") {
    Start(script);
    exitHandlerRuns = 0;
    exitProc = nullptr;
    currentBody = body;
    return VirtualHostRun(&Program, nullptr);
}

} // namespace

TEST(RunTime, HeapExhaustionIsErrorTwoHundredThreeAtTheCall) {
    EXPECT_EQ(RunBody(&ExhaustHeap), 203);
    EXPECT_EQ(exitHandlerRuns, 1);
    const std::string& out = VirtualHostStdout();
    unsigned segment = 0, offset = 0;
    ASSERT_EQ(std::sscanf(out.c_str(), "Runtime error 203 at %4X:%4X.", &segment, &offset), 2)
        << out;
    EXPECT_EQ(out.size(), std::string("Runtime error 203 at 0000:0000.\r\n").size());
    EXPECT_EQ(out.substr(out.size() - 3), ".\r\n");
    // The location lies inside the function that made the failing call (not, say, in the run
    // time that called that function).
    const uint32_t location = (segment << 16) | offset;
    EXPECT_GT(location, bodyLocation);
    EXPECT_LT(location, bodyLocation + 16384);
    SetHeapLimit(HeapLimit);
}

TEST(RunTime, ExitProcedureRunsOnceEvenWhenItEndsTheProgram) {
    EXPECT_EQ(RunBody(&EndFromExitHandler), 7);
    EXPECT_EQ(exitHandlerRuns, 1);
    EXPECT_EQ(VirtualHostStdout(), "");
}

TEST(RunTime, ShortReadIsErrorOneHundred) {
    TempDir dir;
    dir.Write("short.dat", std::string(50, 'x'));
    EXPECT_EQ(RunBody(&ShortRead), 100);
    EXPECT_EQ(exitHandlerRuns, 1);
    EXPECT_EQ(VirtualHostStdout().rfind("Runtime error 100 at ", 0), 0u);
}

TEST(RunTime, CtrlBreakEndsInOrderWithTwoHundredFiftyFive) {
    EXPECT_EQ(RunBody(&WaitForKeyBody, "frames 5\ntap CtrlBreak\n"), 255);
    EXPECT_EQ(exitHandlerRuns, 1);
    EXPECT_EQ(VirtualHostStdout(), ""); // no report line
}

TEST(RunTime, CtrlBreakWhileTheExitProcedureRunsIsAKeyPress) {
    keyInExit = -1;
    EXPECT_EQ(RunBody(&EndWithSevenThenWait, "frames 5\ntap CtrlBreak\n"), 7);
    EXPECT_EQ(exitHandlerRuns, 1);
    EXPECT_EQ(keyInExit, 0); // the key 0000h
    EXPECT_EQ(VirtualHostStdout(), "");
}

TEST(VirtualHost, SameScriptSameRunAndTheScriptEnd) {
    // A program that waits for a key once the script has run out is stopped.
    EXPECT_EQ(RunBody(&WaitForKeyBody, "frames 3\n"), 125);
    // Two runs of one script give identical shots.
    std::vector<uint8_t> first;
    for (int run = 0; run < 2; ++run) {
        Start("press Down\nframes 40\nshot a\nrelease Down\n");
        SavePalette();
        FadeOut();
        VirtualHostFinish();
        const VirtualShot& a = VirtualHostShots()[0];
        std::vector<uint8_t> bytes(a.display.text, a.display.text + TextMemorySize);
        bytes.insert(bytes.end(), &a.dac[0][0], &a.dac[0][0] + 768);
        if (run == 0)
            first = bytes;
        else
            EXPECT_EQ(bytes, first);
    }
    std::string error;
    VirtualHostStart();
    EXPECT_FALSE(VirtualHostLoadScript("frames 10\npress Hyper\n", error));
    EXPECT_EQ(error, "script line 2: unknown key Hyper");
}

TEST(RunTime, UncheckedFileOperationsReportAndNeverEndTheProgram) {
    TempDir dir;
    dir.Write("short.dat", std::string(50, 'x'));
    Start();
    FileRecord file{};
    EXPECT_EQ(TryOpenFile(file, "none.dat", 1), 2);
    ASSERT_EQ(TryOpenFile(file, "short.dat", 1), 0);
    uint32_t size = 0;
    EXPECT_EQ(TryFileSize(file, size), 0);
    EXPECT_EQ(size, 50u);
    uint8_t bytes[84];
    EXPECT_EQ(TrySeekRecord(file, 10), 0);
    EXPECT_EQ(TryReadRecords(file, bytes, 40), 0);
    EXPECT_EQ(TryReadRecords(file, bytes, 1), 100); // at the end: fewer bytes than asked
    EXPECT_EQ(TryCloseFile(file), 0);
    EXPECT_EQ(TryCloseFile(file), 0); // closed already: nothing to do
    EXPECT_EQ(TryReadRecords(file, bytes, 1), 103);
    EXPECT_EQ(TrySeekRecord(file, 0), 103);
    EXPECT_EQ(TryFileSize(file, size), 103);
}

TEST(RunTime, TraceNotesGoToTheDebugPortALineEach) {
    Start();
    TraceNote("first note");
    TraceNote("");
    for (const char c : std::string("half")) PortOut(PortDebug, static_cast<uint8_t>(c));
    DebugLine line;
    ASSERT_TRUE(MachineTakeDebugLine(line));
    EXPECT_EQ(line.text, "first note");
    EXPECT_EQ(line.frame, Frame());
    ASSERT_TRUE(MachineTakeDebugLine(line));
    EXPECT_EQ(line.text, "");
    EXPECT_FALSE(MachineTakeDebugLine(line)); // "half" has no line end yet
    // Only the last 64 lines untaken are kept: the one "half" began, then "0" to "69".
    TraceNote(std::string(300, 'x').c_str());
    for (int k = 0; k < 70; ++k) TraceNote(std::to_string(k).c_str());
    ASSERT_TRUE(MachineTakeDebugLine(line));
    EXPECT_EQ(line.text, "6");
    int taken = 1;
    while (MachineTakeDebugLine(line)) ++taken;
    EXPECT_EQ(taken, 64);
    EXPECT_EQ(line.text, "69");
    // A power-on starts the port afresh; a line is cut at 200 characters.
    Start();
    TraceNote(std::string(300, 'x').c_str());
    ASSERT_TRUE(MachineTakeDebugLine(line));
    EXPECT_EQ(line.text, std::string(200, 'x'));
}
