/*
 * Checks the small POSIX helpers at their limits: a wait computed from a deadline, a write that
 * has to finish on a non-blocking pipe, held output with a maximum size, and a signal number sent
 * through a pipe. Real pipes and a forked reader are used, so the order in which ends are closed
 * decides whether the tests finish.
 */
#include "hosts/common/PosixPlumbing.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(PosixPlumbing, WaitTimeoutSplitsTheWaitAndClampsThePast) {
    struct Case {
        int64_t deadline, now;
        time_t seconds;
        long nanos;
    };
    // Times are in microseconds: 2500001 - 1 is 2500000, which gives 2 seconds and 500000000
    // nanoseconds. INT64_MAX - 1 is still a deadline; only INT64_MAX means none.
    const Case cases[] = {
        {1000, 1000, 0, 0},         // due now
        {1000, 5000, 0, 0},         // already past: no negative wait
        {2500001, 1, 2, 500000000}, // seconds and the rest
        {999999, 0, 0, 999999000},  // just under a second
        {INT64_MAX - 1, 0, static_cast<time_t>((INT64_MAX - 1) / 1000000),
         static_cast<long>(((INT64_MAX - 1) % 1000000) * 1000)},
    };
    for (const Case& c : cases) {
        // Starting from -1 shows a field that was left unset.
        timespec timeout{-1, -1};
        const timespec* limit = WaitTimeout(c.deadline, c.now, timeout);
        ASSERT_EQ(limit, &timeout) << c.deadline << " at " << c.now;
        EXPECT_EQ(timeout.tv_sec, c.seconds) << c.deadline << " at " << c.now;
        EXPECT_EQ(timeout.tv_nsec, c.nanos) << c.deadline << " at " << c.now;
    }
    timespec untouched{7, 7};
    EXPECT_EQ(WaitTimeout(INT64_MAX, 0, untouched), nullptr); // no limit
}

TEST(PosixPlumbing, WriteAllWaitsOnAFullNonBlockingPipeAndReportsAFailure) {
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_NONBLOCK), 0);
    const int capacity = fcntl(fds[1], F_GETPIPE_SZ);
    ASSERT_GT(capacity, 0);
    // More than the pipe holds: the write waits for the reader, which a child process is.
    const std::string bytes(static_cast<size_t>(capacity) * 2 + 17, 'x');
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // While the child held its own copy of the write end, its read would never see the end of
        // the data.
        close(fds[1]);
        const int flags = fcntl(fds[0], F_GETFL);
        // Only the read end is made blocking; the write end has its own flags and stays
        // non-blocking, as the test needs.
        fcntl(fds[0], F_SETFL, flags & ~O_NONBLOCK);
        char buffer[4096];
        size_t total = 0;
        for (;;) {
            const ssize_t got = read(fds[0], buffer, sizeof buffer);
            if (got <= 0) break;
            total += static_cast<size_t>(got);
        }
        // _exit leaves the child without running the test program's exit handlers or flushing its
        // copied buffers.
        _exit(total == bytes.size() ? 0 : 1);
    }
    close(fds[0]);
    EXPECT_TRUE(WriteAll(fds[1], bytes.data(), bytes.size()));
    // This ends the child's loop, so it must come before waitpid, or each process would wait for
    // the other.
    close(fds[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the reader got another count";

    EXPECT_FALSE(WriteAll(fds[1], "x", 1)); // a closed descriptor
    EXPECT_TRUE(WriteAll(fds[1], "", 0));   // nothing to write is no failure
}

TEST(PosixPlumbing, HoldStdoutStopsAtTheLimit) {
    // Three bytes of room for five: b, c and d fit, e and f are dropped.
    std::string held(HeldStdoutLimit - 3, 'a');
    const uint8_t more[] = {'b', 'c', 'd', 'e', 'f'};
    HoldStdout(held, more, sizeof more);
    ASSERT_EQ(held.size(), HeldStdoutLimit);
    EXPECT_EQ(held.substr(held.size() - 3), "bcd");
    HoldStdout(held, more, sizeof more);
    EXPECT_EQ(held.size(), HeldStdoutLimit);
}

TEST(PosixPlumbing, PutSignalByteWritesTheNumberAndKeepsErrno) {
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_NONBLOCK), 0);
    // A signal handler can run between a failed call and the check of errno, so the value set here
    // must survive.
    errno = ERANGE;
    PutSignalByte(fds[1], SIGWINCH);
    EXPECT_EQ(errno, ERANGE);
    PutSignalByte(-1, SIGINT); // no pipe yet: nothing, errno kept
    EXPECT_EQ(errno, ERANGE);
    uint8_t got[4];
    // A count of 1 with room for 4 also shows that the call with -1 put nothing in this pipe.
    ASSERT_EQ(read(fds[0], got, sizeof got), 1);
    EXPECT_EQ(got[0], SIGWINCH);
    close(fds[0]);
    close(fds[1]);
}

} // namespace
