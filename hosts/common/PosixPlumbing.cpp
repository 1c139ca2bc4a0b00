/*
 * Wrappers over POSIX calls that fit together into a host's event loop: a deadline becomes a
 * ppoll() timeout, the wait tells which descriptor woke it, and the input is then read until
 * nothing is left. Signals can join the same wait, because a handler's byte on the pipe makes the
 * signal descriptor readable.
 */
#include "hosts/common/PosixPlumbing.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <unistd.h>

timespec MonotonicNow() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t;
}

int64_t MonotonicMicrosSince(const timespec& base) {
    const timespec t = MonotonicNow();
    // The nanosecond part may be negative and borrows from the seconds: from 1.9 s to 2.1 s gives
    // 1000000 - 800000 = 200000.
    return (static_cast<int64_t>(t.tv_sec) - base.tv_sec) * 1000000 +
           (t.tv_nsec - base.tv_nsec) / 1000;
}

bool WriteAll(int fd, const char* bytes, size_t count) {
    while (count > 0) {
        const ssize_t put = write(fd, bytes, count);
        if (put < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) { // a non-blocking descriptor: wait until it drains
                pollfd p{fd, POLLOUT, 0};
                // The result is not looked at: drained or timed out, the next write() decides.
                poll(&p, 1, 1000);
                continue;
            }
            return false;
        }
        bytes += put;
        count -= static_cast<size_t>(put);
    }
    return true;
}

ReadOutcome ReadWaiting(int fd, uint8_t* bytes, size_t capacity, size_t& got) {
    for (;;) {
        const ssize_t count = read(fd, bytes, capacity);
        if (count > 0) {
            got = static_cast<size_t>(count);
            return ReadOutcome::Bytes;
        }
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && errno == EAGAIN) return ReadOutcome::Nothing;
        // A count of 0 ends here too, so `capacity` must be above 0; `got` is set only with Bytes.
        return ReadOutcome::Gone;
    }
}

void HoldStdout(std::string& held, const uint8_t* bytes, size_t count) {
    // Compared before subtracting, as the unsigned difference would wrap once `held` is past the
    // limit.
    const size_t room = held.size() < HeldStdoutLimit ? HeldStdoutLimit - held.size() : 0;
    held.append(reinterpret_cast<const char*>(bytes), count < room ? count : room);
}

timespec* WaitTimeout(int64_t deadline, int64_t now, timespec& timeout) {
    if (deadline == INT64_MAX) return nullptr;
    int64_t wait = deadline - now;
    // ppoll() refuses a negative timeout.
    if (wait < 0) wait = 0;
    timeout.tv_sec = static_cast<time_t>(wait / 1000000);
    timeout.tv_nsec = static_cast<long>((wait % 1000000) * 1000);
    return &timeout;
}

WaitFound WaitForInputOrSignal(int signalFd, int inputFd, const timespec* limit) {
    pollfd fds[2];
    nfds_t count = 0;
    fds[count++] = pollfd{signalFd, POLLIN, 0};
    if (inputFd >= 0) fds[count++] = pollfd{inputFd, POLLIN, 0};
    WaitFound found{};
    if (ppoll(fds, count, limit, nullptr) < 0) {
        found.failed = true;
        return found;
    }
    found.signals = fds[0].revents != 0;
    if (count == 2) {
        const short input = fds[1].revents;
        found.input = input != 0;
        // While POLLIN is still set the hang-up is not reported, so the last bytes get read first.
        found.hungUp = (input & (POLLHUP | POLLERR | POLLNVAL)) != 0 && (input & POLLIN) == 0;
    }
    return found;
}

void CatchSignal(int number, void (*handler)(int)) {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = handler;
    action.sa_flags = 0;
    sigaction(number, &action, nullptr);
}

void CatchCrashSignals(char* stack, size_t size, void (*handler)(int)) {
    stack_t alternate{};
    alternate.ss_sp = stack;
    alternate.ss_size = size;
    sigaltstack(&alternate, nullptr);
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = handler;
    // The alternate stack lets the handler run after a stack overflow; the reset makes a second
    // crash inside it take the default action.
    action.sa_flags = SA_ONSTACK | SA_RESETHAND;
    for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT})
        sigaction(s, &action, nullptr);
}

void PutSignalByte(int fd, int number) {
    // The interrupted code may be about to test errno, as WriteAll does.
    const int saved = errno;
    const uint8_t byte = static_cast<uint8_t>(number);
    if (fd >= 0) {
        const ssize_t ignored = write(fd, &byte, 1);
        (void)ignored;
    }
    errno = saved;
}

void RaiseDefault(int number) {
    signal(number, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, number);
    // A signal is blocked while its handler runs, so raise() alone would leave it pending.
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(number);
}
