// The driver loop of the hosts on a terminal device (the terminal and the console): the input's
// non-blocking bytes and a self-pipe the signal handlers write to, waited on together in one
// ppoll(); the pump that brings input up to now; the PC's sleep until a deadline and its wait
// for a key. The loop's state is a record that lives in the host's own record; what differs
// between the hosts (their phases, what a signal does, how input bytes become scan codes) is
// asked of a hooks type `H`, a struct of static procedures each host defines:
//
//   static HostLoop& Loop();              the host's HostLoop
//   static constexpr size_t ReadAtOnce;   bytes read from the input at once (at most HostLoopUnfed)
//   static int64_t Now();                 the host clock, microseconds (Loop().clockOffset in it)
//   static bool Over();                   the run ends at once
//   static bool Ending();                 the run ends in order: nothing waited for
//   static void EndAtOnce(int exitCode);  the run is to end at once with `exitCode`
//   static void HangUp();                 the input hung up or failed
//   static bool InputGone();              the input is not to be read or waited on any more
//   static void TakeEnd();                leaves the PC's wait when the run is over (throws)
//   static void Wait(int64_t deadline);   waits (LoopWait<H>, or a test's clock)
//   static void HandleSignal(int number); a signal's number taken from the pipe
//   static void InputRead(const uint8_t* bytes, size_t count);   bytes just read
//   static LoopStep Step();               feeds unfed bytes, delivers what is due
//   static int64_t InputDeadline(int64_t until, bool retrace);
//                                         when the input needs the host next (INT64_MAX: never)
//                                         in a sleep until `until`, one that ends at a retrace
//                                         with `retrace` (TypematicWake)
//   static void IdleWait();               the wait while the PC waits for a key
//   static void GiveKey(uint8_t byte);    a key byte straight to the PC
//   static void Retraced();               the PC read its keyboard after a retrace
//
// Plain procedures over that record: the hosts are chosen at link time, each instantiates
// these with its own hooks.
#pragma once

#include "hosts/common/KeyGate.h"
#include "hosts/common/PosixPlumbing.h"

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <time.h>

inline constexpr int SyntheticKeyLimit = 50;      // key waits answered after SIGTERM at most
inline constexpr int64_t PollAtLeastEvery = 5000; // a host running late still looks every 5 ms
inline constexpr int PumpRounds = 64;             // reads and deliveries in one pump at most
inline constexpr size_t HostLoopUnfed = 4096;     // input bytes read and not yet decoded, at most

struct HostLoop {
    int in = -1;                  // the input, non-blocking
    int signalPipe[2] = {-1, -1}; // the signal handlers write the signal's number to it
    // What the last wait found ready: the signal pipe and the input are read only then (and at
    // the start, and while ending, when no wait comes between), so an idle frame costs its one
    // wait and no reads that find nothing.
    bool signalsReady = true;
    bool inputReady = true;
    int64_t lastPoll; // when the last wait returned (host clock)

    // Bytes read that the host's decoder has not taken yet.
    uint8_t unfed[HostLoopUnfed];
    size_t unfedStart, unfedLength;

    // The keys on their way to the PC.
    KeyGate gate;

    int64_t clockOffset; // time let pass at once while ending
    int syntheticKeys;   // while ending: the key waits answered so far
};

// What one step of the host's decoding did.
struct LoopStep {
    bool took;      // it took unfed bytes (or due events)
    bool delivered; // a key byte or a Ctrl-Break reached the PC
};

// Sleeps until `deadline` (host clock; INT64_MAX for no limit) or until input or a signal, and
// notes what is ready; an input that hung up is the host's HangUp.
template <typename H> void LoopWait(int64_t deadline) {
    HostLoop& loop = H::Loop();
    // Bytes still waiting for the decoder: the input is read again once they are taken.
    const bool pollInput = loop.unfedLength == 0 && !H::InputGone();
    timespec timeout{};
    const timespec* limit = WaitTimeout(deadline, H::Now(), timeout);
    const WaitFound found =
        WaitForInputOrSignal(loop.signalPipe[0], pollInput ? loop.in : -1, limit);
    loop.lastPoll = H::Now();
    if (found.failed) {
        loop.signalsReady = loop.inputReady = true;
        return;
    }
    if (found.signals) loop.signalsReady = true;
    if (found.input) loop.inputReady = true;
    if (found.hungUp) H::HangUp();
}

// Takes the signals that came, in order, until one ends the run at once.
template <typename H> void LoopDrainSignals() {
    HostLoop& loop = H::Loop();
    if (!loop.signalsReady && !H::Ending()) return;
    uint8_t numbers[32];
    size_t got = 0;
    while (!H::Over() &&
           ReadWaiting(loop.signalPipe[0], numbers, sizeof numbers, got) == ReadOutcome::Bytes) {
        for (size_t i = 0; i < got && !H::Over(); ++i) H::HandleSignal(numbers[i]);
    }
    loop.signalsReady = false;
}

// Reads what the input has sent, without waiting, once the bytes before are all taken.
template <typename H> void LoopReadInput() {
    HostLoop& loop = H::Loop();
    if (loop.unfedLength > 0 || H::InputGone() || (!loop.inputReady && !H::Ending())) return;
    size_t got = 0;
    switch (ReadWaiting(loop.in, loop.unfed, H::ReadAtOnce, got)) {
    case ReadOutcome::Bytes:
        H::InputRead(loop.unfed, got);
        loop.unfedStart = 0;
        loop.unfedLength = got;
        return; // more may be waiting: read again before the next wait
    case ReadOutcome::Nothing:
        loop.inputReady = false;
        return;
    case ReadOutcome::Gone:
        H::HangUp();
        return;
    }
}

// Brings input up to now: signals, the input's bytes, the decoder's due events. Everything
// read is decoded before the host waits again, so a Ctrl-C behind a flood takes effect at once.
// True when a key byte or a Ctrl-Break reached the PC. Once the run is over nothing is taken.
template <typename H> bool LoopPump() {
    if (H::Over()) return false;
    HostLoop& loop = H::Loop();
    // A host that runs late never waits, so it looks without waiting.
    if (!loop.inputReady && !loop.signalsReady && H::Now() - loop.lastPoll > PollAtLeastEvery)
        H::Wait(H::Now());
    LoopDrainSignals<H>();
    bool delivered = false;
    for (int round = 0; round < PumpRounds && !H::Over(); ++round) {
        // Bytes already waiting are read as soon as those before them are decoded, not after
        // the next wait: a sequence that the end of a read cut in two is decoded whole, however
        // late the host runs.
        LoopReadInput<H>();
        if (H::Over()) break;
        const LoopStep step = H::Step();
        delivered |= step.delivered;
        if (!step.took && !step.delivered) break;
    }
    return delivered;
}

// The PC sleeps until `deadline`: input is pumped until then, and once more after it, so that
// what is due by then reaches the PC before the program runs again (but a make, which the gate
// keeps for after the read that follows a retrace). While ending, the time passes at once.
template <typename H> void LoopSleepUntil(int64_t deadline) {
    HostLoop& loop = H::Loop();
    const bool retrace = KeyGateReadAfterSleep(deadline);
    for (;;) {
        const int64_t now = H::Now();
        const bool last = now >= deadline;
        if (last && retrace) KeyGateBeforeRead(loop.gate);
        LoopPump<H>();
        if (last || H::Over()) break;
        if (H::Ending()) {
            loop.clockOffset += deadline - now;
            continue;
        }
        const int64_t input = H::InputDeadline(deadline, retrace);
        H::Wait(input < deadline ? input : deadline);
    }
    H::TakeEnd();
    if (retrace) {
        KeyGateRead(loop.gate);
        H::Retraced();
    }
}

// The PC waits for a key: input is pumped until one reaches it. While ending, the program
// waits for a key that nobody will press: it is given one (Esc), up to SyntheticKeyLimit
// times, and then the run ends at once.
template <typename H> void LoopWaitForInput() {
    HostLoop& loop = H::Loop();
    for (;;) {
        const bool delivered = LoopPump<H>();
        if (H::Over()) break;
        if (delivered) return;
        if (H::Ending()) {
            if (++loop.syntheticKeys > SyntheticKeyLimit) {
                H::EndAtOnce(128 + SIGTERM);
                break;
            }
            for (uint8_t byte : {uint8_t{0x01}, uint8_t{0x81}}) H::GiveKey(byte);
            return;
        }
        H::IdleWait();
    }
    H::TakeEnd();
}
