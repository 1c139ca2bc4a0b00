// The driver loop of the terminal and console hosts, on a fake host: its clock moves only when
// the loop waits, its input and signal pipe are real pipes, and everything the loop asks of it
// is noted.
#include "hosts/common/HostLoop.h"
#include "toolkit/machine/MachineHost.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Ended {
    int exitCode;
};

// What the fake host is and what the loop did to it.
struct Fake {
    HostLoop loop;
    int inputWrite = -1, signalWrite = -1;
    int64_t clock = 0;
    bool ending = false;
    bool over = false;
    int exitCode = 0;
    int hangUps = 0;
    bool deliverOnFeed = false; // a byte fed reaches the PC
    int64_t inputDeadline = INT64_MAX;
    int endAtSignal = 0; // this signal ends the run at once
    std::vector<int64_t> waits;
    std::vector<int> signals;
    std::string read, fed;
    std::vector<bool> readNextAtStep; // the gate's read-after-retrace mark at each step
    std::vector<uint8_t> given;
    int retraces = 0;
    std::string typedInIdleWait; // what the idle wait finds typed
};

Fake fake;

struct FakeLoop {
    static HostLoop& Loop() { return fake.loop; }
    static constexpr size_t ReadAtOnce = 4;
    static int64_t Now() { return fake.clock + fake.loop.clockOffset; }
    static bool Over() { return fake.over; }
    static bool Ending() { return fake.ending; }
    static void EndAtOnce(int exitCode) {
        if (fake.over) return;
        fake.over = true;
        fake.exitCode = exitCode;
    }
    static void HangUp() {
        ++fake.hangUps;
        EndAtOnce(128 + SIGHUP);
    }
    static bool InputGone() { return false; }
    static void TakeEnd() {
        if (fake.over) throw Ended{fake.exitCode};
    }
    // The time passes to the deadline at once.
    static void Wait(int64_t deadline) {
        fake.waits.push_back(deadline);
        if (deadline != INT64_MAX && deadline > Now())
            fake.clock = deadline - fake.loop.clockOffset;
        fake.loop.lastPoll = Now();
    }
    static void HandleSignal(int number) {
        fake.signals.push_back(number);
        if (number == fake.endAtSignal) EndAtOnce(128 + number);
    }
    static void InputRead(const uint8_t* bytes, size_t count) {
        fake.read.append(reinterpret_cast<const char*>(bytes), count);
    }
    // Takes one unfed byte a step.
    static LoopStep Step() {
        fake.readNextAtStep.push_back(fake.loop.gate.readNext);
        HostLoop& loop = fake.loop;
        if (loop.unfedLength == 0) return LoopStep{false, false};
        fake.fed += static_cast<char>(loop.unfed[loop.unfedStart]);
        ++loop.unfedStart;
        --loop.unfedLength;
        return LoopStep{true, fake.deliverOnFeed};
    }
    // Once it is due, what was due has gone on.
    static int64_t InputDeadline(int64_t, bool) {
        return fake.inputDeadline > Now() ? fake.inputDeadline : INT64_MAX;
    }
    // The wait finds what was typed meanwhile (and ends a loop that would never stop).
    static void IdleWait() {
        Wait(InputDeadline(INT64_MAX, false));
        const std::string& bytes = fake.typedInIdleWait;
        if (!bytes.empty() && write(fake.inputWrite, bytes.data(), bytes.size()) > 0)
            fake.loop.inputReady = true;
        fake.typedInIdleWait.clear();
        if (fake.waits.size() > 100) EndAtOnce(1);
    }
    static void GiveKey(uint8_t byte) { fake.given.push_back(byte); }
    static void Retraced() { ++fake.retraces; }
};

class HostLoopTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fake = Fake{};
        int input[2], signals[2];
        ASSERT_EQ(pipe2(input, O_NONBLOCK), 0);
        ASSERT_EQ(pipe2(signals, O_NONBLOCK), 0);
        fake.loop.in = input[0];
        fake.inputWrite = input[1];
        fake.loop.signalPipe[0] = signals[0];
        fake.loop.signalPipe[1] = fake.signalWrite = signals[1];
        KeyGateReset(fake.loop.gate);
    }
    void TearDown() override {
        for (int fd : {fake.loop.in, fake.inputWrite, fake.loop.signalPipe[0], fake.signalWrite})
            if (fd >= 0) close(fd);
    }
    static void Type(const std::string& bytes) {
        ASSERT_EQ(write(fake.inputWrite, bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
    }
    static void Signal(int number) { PutSignalByte(fake.signalWrite, number); }
    static void CloseInput() {
        close(fake.inputWrite);
        fake.inputWrite = -1;
    }
};

TEST_F(HostLoopTest, PumpTakesSignalsFirstThenReadsAndFeedsUntilTheInputIsEmpty) {
    Signal(SIGWINCH);
    Signal(SIGINT);
    Type("abcdefghij"); // more than one read takes: read again as soon as it is fed
    fake.deliverOnFeed = true;
    EXPECT_TRUE(LoopPump<FakeLoop>());
    EXPECT_EQ(fake.signals, (std::vector<int>{SIGWINCH, SIGINT}));
    EXPECT_EQ(fake.read, "abcdefghij");
    EXPECT_EQ(fake.fed, "abcdefghij");
    EXPECT_FALSE(fake.loop.signalsReady);
    EXPECT_FALSE(fake.loop.inputReady); // the last read found nothing
    EXPECT_TRUE(fake.waits.empty());

    // Nothing found ready by a wait: neither the pipe nor the input is read.
    Signal(SIGWINCH);
    Type("k");
    fake.loop.lastPoll = fake.clock;
    LoopPump<FakeLoop>();
    EXPECT_EQ(fake.signals.size(), 2u);
    EXPECT_EQ(fake.read, "abcdefghij");
    // While ending, no wait comes between: both are read all the same.
    fake.ending = true;
    LoopPump<FakeLoop>();
    EXPECT_EQ(fake.signals.size(), 3u);
    EXPECT_EQ(fake.read, "abcdefghijk");
}

TEST_F(HostLoopTest, PumpLooksWithoutWaitingWhenTheHostRunsLate) {
    fake.loop.signalsReady = fake.loop.inputReady = false;
    fake.loop.lastPoll = 0;
    fake.clock = PollAtLeastEvery; // not yet later than the limit
    LoopPump<FakeLoop>();
    EXPECT_TRUE(fake.waits.empty());
    fake.clock = PollAtLeastEvery + 1;
    LoopPump<FakeLoop>();
    EXPECT_EQ(fake.waits, (std::vector<int64_t>{PollAtLeastEvery + 1}));
}

TEST_F(HostLoopTest, ASignalThatEndsTheRunStopsTheRestAndTheInput) {
    fake.endAtSignal = SIGHUP;
    Signal(SIGWINCH);
    Signal(SIGHUP);
    Signal(SIGINT);
    Type("a");
    EXPECT_FALSE(LoopPump<FakeLoop>());
    EXPECT_EQ(fake.signals, (std::vector<int>{SIGWINCH, SIGHUP}));
    EXPECT_EQ(fake.read, "");
    EXPECT_FALSE(LoopPump<FakeLoop>()); // over: nothing more is taken
    EXPECT_EQ(fake.signals.size(), 2u);
}

TEST_F(HostLoopTest, AClosedInputIsAHangUpInTheReadAndInTheWait) {
    Type("z");
    CloseInput();
    LoopPump<FakeLoop>(); // the byte, then the end of the file
    EXPECT_EQ(fake.fed, "z");
    EXPECT_EQ(fake.hangUps, 1);
    EXPECT_TRUE(fake.over);

    fake.over = false;
    fake.loop.inputReady = false;
    LoopWait<FakeLoop>(fake.clock); // a deadline due now: no time waited
    EXPECT_TRUE(fake.loop.inputReady);
    EXPECT_EQ(fake.hangUps, 2);
}

TEST_F(HostLoopTest, WaitNotesWhatIsReadyAndLeavesTheInputWhileBytesAreUnfed) {
    fake.loop.signalsReady = fake.loop.inputReady = false;
    fake.clock = 1234;
    LoopWait<FakeLoop>(0); // past: no time waited, nothing ready
    EXPECT_FALSE(fake.loop.signalsReady);
    EXPECT_FALSE(fake.loop.inputReady);
    EXPECT_EQ(fake.loop.lastPoll, 1234);

    Type("q");
    fake.loop.unfedLength = 1; // the decoder has bytes: the input is not looked at
    LoopWait<FakeLoop>(0);
    EXPECT_FALSE(fake.loop.inputReady);
    fake.loop.unfedLength = 0;
    Signal(SIGWINCH);
    LoopWait<FakeLoop>(0);
    EXPECT_TRUE(fake.loop.signalsReady);
    EXPECT_TRUE(fake.loop.inputReady);
    EXPECT_EQ(fake.hangUps, 0);
}

TEST_F(HostLoopTest, SleepPumpsOnceMoreAtTheDeadlineAndWaitsForTheEarlierOfItAndTheInput) {
    fake.clock = FrameStart(10) + 100;
    fake.inputDeadline = FrameStart(10) + 5000;
    const int64_t deadline = FrameStart(11); // a retrace: the program reads its keyboard next
    LoopSleepUntil<FakeLoop>(deadline);
    EXPECT_EQ(fake.waits, (std::vector<int64_t>{FrameStart(10) + 5000, deadline}));
    EXPECT_EQ(fake.clock, deadline);
    // Three pumps: before each wait, and the last at the deadline, just before the read.
    EXPECT_EQ(fake.readNextAtStep, (std::vector<bool>{false, false, true}));
    EXPECT_FALSE(fake.loop.gate.readNext);
    EXPECT_EQ(fake.retraces, 1);

    // Not a retrace: no read follows.
    fake.readNextAtStep.clear();
    fake.inputDeadline = INT64_MAX;
    LoopSleepUntil<FakeLoop>(deadline + 700);
    EXPECT_EQ(fake.readNextAtStep, (std::vector<bool>{false, false}));
    EXPECT_EQ(fake.retraces, 1);
}

TEST_F(HostLoopTest, SleepWhileEndingLetsTheTimePassAtOnceAndAnEndLeavesIt) {
    fake.ending = true;
    fake.clock = 1000;
    LoopSleepUntil<FakeLoop>(50000);
    EXPECT_EQ(fake.clock, 1000); // no time waited: it all passed at once
    EXPECT_EQ(fake.loop.clockOffset, 49000);
    EXPECT_EQ(FakeLoop::Now(), 50000);

    fake.ending = false;
    fake.endAtSignal = SIGHUP;
    Signal(SIGHUP);
    fake.loop.signalsReady = true;
    fake.waits.clear();
    try {
        LoopSleepUntil<FakeLoop>(90000);
        ADD_FAILURE() << "the sleep went on after the end";
    } catch (const Ended& end) {
        EXPECT_EQ(end.exitCode, 128 + SIGHUP);
    }
    EXPECT_TRUE(fake.waits.empty());
}

TEST_F(HostLoopTest, AKeyWaitReturnsWithAKeyAndWhileEndingIsAnsweredWithEscapeForAWhile) {
    fake.deliverOnFeed = true;
    fake.inputDeadline = 777;
    // Nothing yet: the host's idle wait, then the key it found.
    fake.typedInIdleWait = "x";
    LoopWaitForInput<FakeLoop>();
    EXPECT_EQ(fake.waits, (std::vector<int64_t>{777}));
    EXPECT_EQ(fake.fed, "x");
    EXPECT_FALSE(fake.over);

    fake.ending = true;
    for (int i = 0; i < SyntheticKeyLimit; ++i) LoopWaitForInput<FakeLoop>();
    EXPECT_EQ(fake.given.size(), 2u * SyntheticKeyLimit);
    EXPECT_EQ(fake.given[0], 0x01);
    EXPECT_EQ(fake.given[1], 0x81);
    try {
        LoopWaitForInput<FakeLoop>();
        ADD_FAILURE() << "the wait was answered once too often";
    } catch (const Ended& end) {
        EXPECT_EQ(end.exitCode, 128 + SIGTERM);
    }
    EXPECT_EQ(fake.given.size(), 2u * SyntheticKeyLimit);
}

} // namespace
