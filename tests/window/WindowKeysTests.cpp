// The window's keys as the PC gets them: each key of the window system, sent as its make and
// break codes through the PC core's keyboard controller, gives the BIOS key, the shift state
// and the port 60h bytes that the same key gives on a PC; and the host's repeats of a held key.
#include "hosts/common/Typematic.h"
#include "hosts/window/WindowKeys.h"
#include "toolkit/machine/MachineHost.h"

#include <SDL2/SDL_keyboard.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

void Send(const KeyBytes& bytes) {
    for (int i = 0; i < bytes.count; ++i) MachineKeyboardByte(bytes.bytes[i]);
}

// The key word at the head of the BIOS buffer, 0 when the buffer is empty.
uint16_t WaitingKey() {
    if (BiosWord(BiosKeyHead) == BiosWord(BiosKeyTail)) return 0;
    return BiosWord(BiosWord(BiosKeyHead));
}

constexpr uint16_t BiosShiftFlags = 0x17;

std::string Hex(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value);
    return text;
}

TEST(WindowKeys, EveryKeyGivesThePcsBiosKey) {
    struct Case {
        SDL_Scancode scancode;
        uint16_t biosKey; // scan code high, character low; after a reset NumLock is on
    };
    const Case cases[] = {
        {SDL_SCANCODE_ESCAPE, 0x011B},
        {SDL_SCANCODE_1, 0x0231},
        {SDL_SCANCODE_9, 0x0A39},
        {SDL_SCANCODE_0, 0x0B30},
        {SDL_SCANCODE_MINUS, 0x0C2D},
        {SDL_SCANCODE_EQUALS, 0x0D3D},
        {SDL_SCANCODE_BACKSPACE, 0x0E08},
        {SDL_SCANCODE_TAB, 0x0F09},
        {SDL_SCANCODE_Q, 0x1071},
        {SDL_SCANCODE_P, 0x1970},
        {SDL_SCANCODE_LEFTBRACKET, 0x1A5B},
        {SDL_SCANCODE_RIGHTBRACKET, 0x1B5D},
        {SDL_SCANCODE_RETURN, 0x1C0D},
        {SDL_SCANCODE_A, 0x1E61},
        {SDL_SCANCODE_L, 0x266C},
        {SDL_SCANCODE_SEMICOLON, 0x273B},
        {SDL_SCANCODE_APOSTROPHE, 0x2827},
        {SDL_SCANCODE_GRAVE, 0x2960},
        {SDL_SCANCODE_BACKSLASH, 0x2B5C},
        {SDL_SCANCODE_Z, 0x2C7A},
        {SDL_SCANCODE_C, 0x2E63},
        {SDL_SCANCODE_M, 0x326D},
        {SDL_SCANCODE_COMMA, 0x332C},
        {SDL_SCANCODE_PERIOD, 0x342E},
        {SDL_SCANCODE_SLASH, 0x352F},
        {SDL_SCANCODE_KP_MULTIPLY, 0x372A},
        {SDL_SCANCODE_SPACE, 0x3920},
        {SDL_SCANCODE_F1, 0x3B00},
        {SDL_SCANCODE_F5, 0x3F00},
        {SDL_SCANCODE_F10, 0x4400},
        {SDL_SCANCODE_F11, 0x8500},
        {SDL_SCANCODE_F12, 0x8600},
        {SDL_SCANCODE_KP_7, 0x4737},
        {SDL_SCANCODE_KP_8, 0x4838},
        {SDL_SCANCODE_KP_MINUS, 0x4A2D},
        {SDL_SCANCODE_KP_5, 0x4C35},
        {SDL_SCANCODE_KP_PLUS, 0x4E2B},
        {SDL_SCANCODE_KP_2, 0x5032},
        {SDL_SCANCODE_KP_0, 0x5230},
        {SDL_SCANCODE_KP_PERIOD, 0x532E},
        {SDL_SCANCODE_KP_ENTER, 0xE00D},
        {SDL_SCANCODE_KP_DIVIDE, 0xE02F},
        {SDL_SCANCODE_HOME, 0x47E0},
        {SDL_SCANCODE_UP, 0x48E0},
        {SDL_SCANCODE_PAGEUP, 0x49E0},
        {SDL_SCANCODE_LEFT, 0x4BE0},
        {SDL_SCANCODE_RIGHT, 0x4DE0},
        {SDL_SCANCODE_END, 0x4FE0},
        {SDL_SCANCODE_DOWN, 0x50E0},
        {SDL_SCANCODE_PAGEDOWN, 0x51E0},
        {SDL_SCANCODE_INSERT, 0x52E0},
        {SDL_SCANCODE_DELETE, 0x53E0},
        // Keys that type nothing on a PC.
        {SDL_SCANCODE_LGUI, 0},
        {SDL_SCANCODE_APPLICATION, 0},
        {SDL_SCANCODE_PRINTSCREEN, 0},
    };
    for (const Case& c : cases) {
        const std::string name = SDL_GetScancodeName(c.scancode);
        PcKey key;
        ASSERT_TRUE(PcKeyFor(c.scancode, key)) << name;
        MachineReset();
        const uint8_t flags = biosData[BiosShiftFlags];
        Send(MakeBytes(key));
        EXPECT_EQ(PortIn(PortKeyboardData), key.scan) << name << ": port 60h while held";
        EXPECT_EQ(Hex(WaitingKey()), Hex(c.biosKey)) << name;
        Send(BreakBytes(key));
        EXPECT_EQ(PortIn(PortKeyboardData), key.scan | 0x80) << name << ": port 60h released";
        EXPECT_EQ(biosData[BiosShiftFlags], flags) << name << ": shift state after the release";
    }
}

TEST(WindowKeys, ModifiersHoldTheirShiftStateUntilReleased) {
    struct Case {
        SDL_Scancode scancode;
        uint8_t flag;
        SDL_Scancode with; // a key pressed while the modifier is down
        uint16_t biosKey;
    };
    const Case cases[] = {
        {SDL_SCANCODE_LSHIFT, 0x02, SDL_SCANCODE_A, 0x1E41},
        {SDL_SCANCODE_RSHIFT, 0x01, SDL_SCANCODE_1, 0x0221},
        {SDL_SCANCODE_LCTRL, 0x04, SDL_SCANCODE_A, 0x1E01},
        {SDL_SCANCODE_RCTRL, 0x04, SDL_SCANCODE_RETURN, 0x1C0A},
        {SDL_SCANCODE_LALT, 0x08, SDL_SCANCODE_F1, 0x6800},
        {SDL_SCANCODE_RALT, 0x08, SDL_SCANCODE_F2, 0x6900},
        {SDL_SCANCODE_LSHIFT, 0x02, SDL_SCANCODE_KP_8, 0x4800}, // Shift undoes NumLock
    };
    for (const Case& c : cases) {
        const std::string name = SDL_GetScancodeName(c.scancode);
        PcKey modifier, key;
        ASSERT_TRUE(PcKeyFor(c.scancode, modifier) && PcKeyFor(c.with, key)) << name;
        MachineReset();
        const uint8_t before = biosData[BiosShiftFlags];
        Send(MakeBytes(modifier));
        EXPECT_EQ(biosData[BiosShiftFlags], before | c.flag) << name;
        Send(MakeBytes(key));
        EXPECT_EQ(Hex(WaitingKey()), Hex(c.biosKey))
            << name << " + " << SDL_GetScancodeName(c.with);
        Send(BreakBytes(key));
        Send(BreakBytes(modifier));
        EXPECT_EQ(biosData[BiosShiftFlags], before) << name << " released";
    }
}

TEST(WindowKeys, CtrlBreakIsTheBiosBreak) {
    PcKey ctrl;
    ASSERT_TRUE(PcKeyFor(SDL_SCANCODE_LCTRL, ctrl));
    MachineReset();
    Send(MakeBytes(ctrl));
    Send(CtrlBreakBytes());
    EXPECT_TRUE(MachineBreakPending());
    EXPECT_EQ(WaitingKey(), 0x0000) << "the BIOS puts 0000h in the buffer";
    Send(BreakBytes(ctrl));
    EXPECT_EQ(biosData[BiosShiftFlags] & 0x04, 0);
}

TEST(WindowKeys, KeysAPcDoesNotHaveAreNotSent) {
    PcKey key;
    for (SDL_Scancode s : {SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_VOLUMEUP, SDL_SCANCODE_F13,
                           SDL_SCANCODE_AC_BACK, SDL_SCANCODE_PAUSE}) {
        EXPECT_FALSE(PcKeyFor(s, key)) << SDL_GetScancodeName(s);
    }
}

// --- typematic on a simulated clock ------------------------------------------------------------

constexpr int64_t Delay = 500000; // delay code 1
constexpr int64_t Period = 41666; // rate code 2: 24 a second

struct Step {
    int64_t at;
    enum { Press, Release } what;
    uint8_t scan;
};

// Runs a host's loop: at each step or each repeat deadline, takes what is due. Returns the
// repeats as "time:scan".
std::vector<std::string> Repeats(const std::vector<Step>& steps, int64_t until,
                                 int64_t lateBy = 0) {
    Typematic t;
    TypematicReset(t);
    std::vector<std::string> out;
    size_t next = 0;
    for (int guard = 0; guard < 10000; ++guard) {
        const int64_t stepAt = next < steps.size() ? steps[next].at : INT64_MAX;
        int64_t repeatAt = TypematicNextRepeat(t);
        if (repeatAt != TypematicNever) repeatAt += lateBy;
        const int64_t now = std::min(stepAt, repeatAt);
        if (now > until) break;
        // As the host does: the keys that came first, then the repeats that are due.
        if (now == stepAt) {
            const Step& s = steps[next++];
            if (s.what == Step::Press) TypematicPress(t, {s.scan, false}, now, Delay);
            if (s.what == Step::Release) TypematicRelease(t, {s.scan, false});
        }
        TypematicKey key;
        while (TypematicTakeRepeat(t, now, Period, key)) {
            out.push_back(std::to_string(now) + ":" + std::to_string(key.scan));
        }
    }
    return out;
}

TEST(WindowTypematic, RepeatsAfterTheDelayAtTheRate) {
    EXPECT_EQ(Repeats({{0, Step::Press, 0x50}, {600000, Step::Release, 0x50}}, 2000000),
              (std::vector<std::string>{"500000:80", "541666:80", "583332:80"}));
    EXPECT_EQ(Repeats({{1000, Step::Press, 0x50}, {400000, Step::Release, 0x50}}, 2000000),
              std::vector<std::string>{})
        << "released before the delay";
}

TEST(WindowTypematic, TheKeyPressedLastRepeats) {
    // Down held, Up pressed over it: Up repeats; Down's release does not stop it.
    EXPECT_EQ(Repeats({{0, Step::Press, 0x50},
                       {520000, Step::Press, 0x48},
                       {700000, Step::Release, 0x50},
                       {1050000, Step::Release, 0x48}},
                      2000000),
              (std::vector<std::string>{"500000:80", "1020000:72"}));
}

TEST(WindowTypematic, AHostThatComesLateGetsOneRepeatNotABurst) {
    // Each repeat is taken 100 ms after it was due, 2.4 periods late: the next one keeps to the
    // grid of 500000 + k x 41666 after the moment it was taken.
    EXPECT_EQ(Repeats({{0, Step::Press, 0x50}, {900000, Step::Release, 0x50}}, 2000000, 100000),
              (std::vector<std::string>{"600000:80", "724998:80", "849996:80"}));
}

TEST(WindowTypematic, ASleepToARetraceTakesTheRepeatAtItsEnd) {
    Typematic t;
    TypematicReset(t);
    EXPECT_EQ(TypematicWake(t, 100000, true), TypematicNever) << "no key held";
    TypematicPress(t, {0x50, false}, 0, Delay);
    EXPECT_EQ(TypematicWake(t, 510000, false), 500000) << "a sleep that is not to a retrace";
    EXPECT_EQ(TypematicWake(t, 400000, true), 500000) << "due after the sleep";
    EXPECT_EQ(TypematicWake(t, 510000, true), TypematicNever) << "due in a sleep to a retrace";
    // Taken at the deadline, the repeats keep to their grid.
    TypematicKey key;
    ASSERT_TRUE(TypematicTakeRepeat(t, 510000, Period, key));
    EXPECT_EQ(TypematicNextRepeat(t), 541666);
}

} // namespace
