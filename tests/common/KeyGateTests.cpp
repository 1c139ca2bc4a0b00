// The key gate between a host's keyboard and the PC: a tap is seen by exactly one frame's read
// of port 60h, bytes keep their order, a hidden screen takes no presses.
#include "hosts/common/KeyGate.h"
#include "toolkit/machine/MachineHost.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Given {
    int64_t at;
    uint8_t byte;
};

// The gate as the host runs it under a program: the host gives what the gate lets go at each
// arrival and at each of the gate's deadlines. With `viewer`, the program is the scroll
// viewer: at each retrace start the host gives what is due, and the program reads port 60h
// (`seen` gets the byte it read, a frame an entry). The host wakes `late` microseconds late
// for every other retrace, and what arrives meanwhile is taken then. Without `viewer`, the
// program waits for no retrace.
std::vector<Given> RunGate(const std::vector<Given>& arrivals, bool hidden = false,
                           bool viewer = true, std::vector<uint8_t>* seen = nullptr,
                           int64_t late = 0) {
    KeyGate gate;
    KeyGateReset(gate);
    std::vector<Given> out;
    size_t next = 0;
    uint8_t port = 0;
    int64_t frame = 0, clock = 0;
    for (int guard = 0; guard < 10000 && frame < 200; ++guard) {
        const int64_t wake = FrameStart(frame) + (viewer && frame % 2 == 0 ? late : 0);
        int64_t now = wake;
        if (next < arrivals.size() && arrivals[next].at < FrameStart(frame)) {
            now = arrivals[next].at;
        }
        const int64_t held = KeyGateDeadline(gate);
        if (held != INT64_MAX && held < now) now = held > clock ? held : clock;
        clock = now;
        const bool beforeRead = viewer && now == wake;
        if (beforeRead) KeyGateBeforeRead(gate);
        while (next < arrivals.size() && arrivals[next].at <= now) {
            KeyGatePut(gate, arrivals[next++].byte);
        }
        uint8_t byte;
        while (KeyGateTake(gate, now, hidden, byte)) {
            out.push_back({now, byte});
            port = byte;
        }
        if (now == wake) {
            if (viewer) KeyGateRead(gate);
            if (seen) seen->push_back(port);
            ++frame;
        }
    }
    return out;
}

// The frames whose read of port 60h saw `scan`, the program reading right after each retrace
// begins and the host `late`.
std::vector<int64_t> FramesSeen(const std::vector<Given>& arrivals, uint8_t scan,
                                int64_t late = 0) {
    std::vector<uint8_t> seen;
    RunGate(arrivals, false, true, &seen, late);
    std::vector<int64_t> frames;
    for (size_t f = 0; f < seen.size(); ++f) {
        if (seen[f] == scan) frames.push_back(static_cast<int64_t>(f));
    }
    return frames;
}

TEST(KeyGate, AMakeCodeIsReadOnceWhereverItAndItsReleaseFall) {
    // The make right at a retrace's start, just after it, anywhere in the frame, just before
    // the next; the release with it, a moment later, late in the next frame, a tap's frame
    // later; the host on time, or woken late for the retrace (a busy machine).
    for (int64_t late : {int64_t{0}, int64_t{300}, int64_t{3000}}) {
        for (int64_t offset : {int64_t{0}, int64_t{1}, int64_t{60}, int64_t{999}, int64_t{1500},
                               int64_t{7000}, int64_t{14200}, int64_t{14284}}) {
            for (int64_t releaseAfter :
                 {int64_t{0}, int64_t{100}, int64_t{14000}, int64_t{14286}}) {
                SCOPED_TRACE(testing::Message()
                             << offset << " +" << releaseAfter << " late " << late);
                const int64_t at = FrameStart(20) + offset;
                const std::vector<Given> arrivals = {{at, 0x1E}, {at + releaseAfter, 0x9E}};
                EXPECT_EQ(RunGate(arrivals).size(), 2u);
                EXPECT_EQ(FramesSeen(arrivals, 0x1E, late).size(), 1u);
            }
        }
    }
}

TEST(KeyGate, AHostWokenLateForTheRetraceStillLetsTheReadSeeATap) {
    // The make went in just after a read, its release with it; the host, busy, wakes for the
    // next retrace three frames late, long after the make would count as read by the clock.
    KeyGate gate;
    KeyGateReset(gate);
    const int64_t at = FrameStart(10) + 500;
    KeyGatePut(gate, 0x1E);
    KeyGatePut(gate, 0x9E);
    uint8_t byte = 0;
    ASSERT_TRUE(KeyGateTake(gate, at, false, byte));
    EXPECT_EQ(byte, 0x1E);
    EXPECT_FALSE(KeyGateTake(gate, at, false, byte)) << "the release went with its make";
    const int64_t late = FrameStart(14);
    KeyGateBeforeRead(gate);
    EXPECT_FALSE(KeyGateTake(gate, late, false, byte)) << "the release went before the read";
    KeyGateRead(gate);
    ASSERT_TRUE(KeyGateTake(gate, late, false, byte)) << "the release never went";
    EXPECT_EQ(byte, 0x9E);
}

TEST(KeyGate, WithoutARetraceWaitAMakeIsHeldForAFrame) {
    const int64_t at = FrameStart(8) + 500;
    const std::vector<Given> given = RunGate({{at, 0x1E}, {at, 0x9E}}, false, false);
    ASSERT_EQ(given.size(), 2u);
    EXPECT_EQ(given[1].at, FrameStart(10) + KeyGateReadMicros);
}

TEST(KeyGate, BytesBehindAHeldReleaseKeepTheirOrder) {
    const int64_t at = FrameStart(5) + 3000;
    // Down tapped (E0 50, E0 D0), then A tapped: the release of Down and its prefix wait
    // together, and A's make waits behind them.
    const std::vector<Given> arrivals = {{at, 0xE0}, {at, 0x50}, {at, 0xE0},
                                         {at, 0xD0}, {at, 0x1E}, {at, 0x9E}};
    const std::vector<Given> given = RunGate(arrivals);
    std::string order;
    for (const Given& g : given) order += std::to_string(g.byte) + " ";
    EXPECT_EQ(order, "224 80 224 208 30 158 ");
    EXPECT_EQ(given[1].at, at);
    EXPECT_EQ(given[2].at, given[3].at) << "a prefix goes with its release";
    EXPECT_GE(given[2].at, FrameStart(6));
    EXPECT_EQ(FramesSeen(arrivals, 0x50).size(), 1u);
    EXPECT_EQ(FramesSeen(arrivals, 0x1E).size(), 1u);
}

TEST(KeyGate, WhileHiddenKeysAreLetGoButNotPressed) {
    const std::vector<Given> given =
        RunGate({{100, 0xE0}, {100, 0x48}, {100, 0xE0}, {100, 0xC8}, {100, 0x9E}}, true);
    std::string order;
    for (const Given& g : given) order += std::to_string(g.byte) + " ";
    EXPECT_EQ(order, "224 200 158 ");
}

TEST(KeyGate, APrefixWaitsForTheByteItBelongsTo) {
    // The gate was full right after an E0h: the key's byte comes with a later put.
    struct PrefixCase {
        uint8_t key;
        bool hidden;
        const char* order;
    };
    const PrefixCase cases[] = {
        {0xC8, false, "224 200 "},
        {0xC8, true, "224 200 "}, // a release goes whole while hidden
        {0x48, false, "224 72 "},
        {0x48, true, ""}, // a press is dropped whole
    };
    for (const PrefixCase& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.key} << (c.hidden ? " hidden" : ""));
        const std::vector<Given> given = RunGate({{100, 0xE0}, {200, c.key}}, c.hidden);
        std::string order;
        for (const Given& g : given) order += std::to_string(g.byte) + " ";
        EXPECT_EQ(order, c.order);
        if (given.size() == 2) {
            EXPECT_EQ(given[0].at, given[1].at) << "a prefix goes with its key";
        }
    }
}

TEST(KeyGate, HoldsNothingWhenEmpty) {
    KeyGate gate;
    KeyGateReset(gate);
    EXPECT_EQ(KeyGateDeadline(gate), INT64_MAX);
    for (int i = 0; i < KeyGateCapacity - 2; ++i) KeyGatePut(gate, 0x1E);
    EXPECT_TRUE(KeyGateRoom(gate, 2)) << "room for a key's two bytes";
    EXPECT_FALSE(KeyGateRoom(gate, 3));
    KeyGatePut(gate, 0x1E);
    KeyGatePut(gate, 0x1E);
    EXPECT_FALSE(KeyGateRoom(gate));
    KeyGatePut(gate, 0x30); // no room: ignored
    EXPECT_EQ(gate.backlog[KeyGateCapacity - 1], 0x1E);
}

// Num Lock tapped on the host's keyboard, which then reports it off: the PC's BIOS toggles its
// lock at the tap's byte, and the host's word comes after it, so the two agree (told before the
// byte, the toggle would undo it). Keypad 8 is then the arrow.
TEST(KeyGate, TheHostsLocksReachThePcAfterTheBytesBeforeThem) {
    MachineReset(); // Num Lock on
    KeyGate gate;
    KeyGateReset(gate);
    KeyGatePut(gate, 0x45);
    KeyGatePut(gate, 0xC5);
    KeyGatePutLocks(gate, KeyboardLocks{false, false});
    KeyGatePut(gate, 0x48);
    KeyGatePut(gate, 0xC8);
    int told = 0;
    for (int64_t now = 0; now < FrameStart(20); now += 5000) {
        uint8_t byte;
        KeyboardLocks locks;
        while (KeyGateTake(gate, now, false, byte)) {
            MachineKeyboardByte(byte);
            EXPECT_EQ(told, 0) << "the locks went before a byte put ahead of them";
        }
        if (KeyGateTakeLocks(gate, locks)) {
            MachineKeyboardLocks(locks);
            ++told;
        }
        KeyGateRead(gate);
    }
    EXPECT_EQ(told, 1);
    EXPECT_EQ(biosData[0x17] & 0x20, 0) << "Num Lock";
    ASSERT_NE(BiosWord(BiosKeyHead), BiosWord(BiosKeyTail));
    EXPECT_EQ(BiosWord(BiosWord(BiosKeyHead)), 0x4800) << "keypad 8 with Num Lock off";
}

TEST(KeyGate, ASleepToAFrameStartIsAWaitForTheRetrace) {
    EXPECT_TRUE(KeyGateReadAfterSleep(FrameStart(7)));
    EXPECT_FALSE(KeyGateReadAfterSleep(FrameStart(7) + 1));
    EXPECT_FALSE(KeyGateReadAfterSleep(FrameStart(8) - 1));
}

} // namespace
