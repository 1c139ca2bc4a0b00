// The POSIX plumbing the terminal and console hosts share: the monotonic clock, writing all of
// a buffer, reading what waits, the limit of standard output held back, the wait for input or a
// signal and its timeout, and the signal handlers' own steps. Each host keeps its state in its own
// record and passes what is needed; nothing here keeps any. Native builds only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <time.h>

// Standard output held back for the end when it goes to the host's own screen, at most.
constexpr size_t HeldStdoutLimit = 1 << 20;

// The monotonic clock now, to measure from.
timespec MonotonicNow();

// Microseconds on the monotonic clock since `base`.
int64_t MonotonicMicrosSince(const timespec& base);

// Writes all of `bytes` to `fd`, again when a signal cuts a write short, and waiting (at most a
// second at a time) while a non-blocking descriptor is full. False when the descriptor fails.
bool WriteAll(int fd, const char* bytes, size_t count);

// What a read of a non-blocking descriptor found.
enum class ReadOutcome : uint8_t {
    Bytes,   // `got` bytes, at least one
    Nothing, // nothing waits now
    Gone,    // the end of the file, or a failure (a terminal that hung up)
};

// Reads what the non-blocking `fd` has waiting, up to `capacity` bytes, again when a signal cuts
// the read short; never waits.
ReadOutcome ReadWaiting(int fd, uint8_t* bytes, size_t capacity, size_t& got);

// Appends `bytes` to standard output held back in `held`, up to HeldStdoutLimit in all.
void HoldStdout(std::string& held, const uint8_t* bytes, size_t count);

// The timeout for a wait until `deadline` at `now` (host clock, microseconds), in `timeout`:
// nullptr for no limit (INT64_MAX), zero for a deadline already past.
timespec* WaitTimeout(int64_t deadline, int64_t now, timespec& timeout);

// What a wait for input or a signal found.
struct WaitFound {
    bool failed;  // cut short by a signal, or failed: everything is to be looked at again
    bool signals; // the signal pipe has bytes
    bool input;   // the input has bytes, or has hung up
    bool hungUp;  // the input hung up (or failed) with nothing left to read
};

// Waits in ppoll() until `limit` (nullptr: no limit) for bytes on the signal pipe `signalFd`
// and, when `inputFd` is not negative, for input on `inputFd`.
WaitFound WaitForInputOrSignal(int signalFd, int inputFd, const timespec* limit);

// Catches `number` with `handler`, masking nothing and restarting no call: a blocked write or
// wait returns to look.
void CatchSignal(int number, void (*handler)(int));

// The crash signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT) go to `handler` once,
// on the alternate stack `stack` of `size` bytes (kept by the caller for the whole run).
void CatchCrashSignals(char* stack, size_t size, void (*handler)(int));

// For a handler: the signal's number as one byte on the pipe `fd` (when open), errno kept.
// Async-signal-safe.
void PutSignalByte(int fd, int number);

// For a crash handler, once the host's screen is given back: the signal's default action,
// unblocked and raised again, so that the process ends as the signal would have ended it.
// Async-signal-safe.
void RaiseDefault(int number);
