#include "hosts/terminal/TerminalFrameLog.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

int logFile = -1;

// The longest line: a frame's fixed fields and 25 rows of 80 characters and a tab each.
constexpr size_t LineCapacity = 64 + 25 * 81;
char line[LineCapacity];
size_t lineLength;

void Put(char c) {
    if (lineLength < LineCapacity) line[lineLength++] = c;
}

void PutText(const char* text) {
    while (*text) Put(*text++);
}

void PutNumber(uint64_t value) {
    char digits[24];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (count > 0) Put(digits[--count]);
}

void PutHex(uint64_t value, int width) {
    static const char hex[] = "0123456789abcdef";
    for (int shift = 4 * (width - 1); shift >= 0; shift -= 4) Put(hex[(value >> shift) & 15]);
}

// A line begins: its kind and the moment.
void Begin(const char* kind) {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    lineLength = 0;
    PutText(kind);
    Put('\t');
    PutNumber(static_cast<uint64_t>(t.tv_sec) * 1000000 + static_cast<uint64_t>(t.tv_nsec) / 1000);
}

// The line goes out in one write: lines from one process never interleave.
void End() {
    Put('\n');
    if (lineLength == LineCapacity) line[LineCapacity - 1] = '\n';
    const char* at = line;
    size_t left = lineLength;
    while (left > 0) {
        const ssize_t put = write(logFile, at, left);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) { // the disk is full or the file is gone: the log stops, the run goes on
            close(logFile);
            logFile = -1;
            return;
        }
        at += put;
        left -= static_cast<size_t>(put);
    }
}

} // namespace

bool TerminalFrameLogOpen(const char* path, std::string& error) {
    if (path == nullptr) return true;
    if (*path == '\0') {
        error = "TEXTZINE_FRAME_LOG is empty; it names the file of the frame log";
        return false;
    }
    // Not blocking: a FIFO without a reader fails instead of waiting, and is refused below.
    const int fd =
        open(path, O_WRONLY | O_CREAT | O_APPEND | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0) {
        error = std::string("cannot write the frame log ") + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        error = std::string("the frame log ") + path + " is not a regular file";
        return false;
    }
    logFile = fd;
    return true;
}

void TerminalFrameLogClose() {
    if (logFile < 0) return;
    close(logFile);
    logFile = -1;
}

void TerminalFrameLogFrame(const DisplayState& shown, size_t bytes) {
    if (logFile < 0) return;
    Begin("frame");
    Put('\t');
    PutNumber(bytes);
    Put('\t');
    uint32_t hash = 2166136261u; // FNV-1a
    for (uint8_t b : shown.text) hash = (hash ^ b) * 16777619u;
    PutHex(hash, 8);
    for (int row = 0; row < 25; ++row) {
        Put('\t');
        const uint8_t* cells = shown.text + row * 160;
        int length = 80;
        while (length > 0 && (cells[(length - 1) * 2] == ' ' || cells[(length - 1) * 2] == 0))
            --length;
        for (int column = 0; column < length; ++column) {
            const uint8_t c = cells[column * 2];
            Put(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '.');
        }
    }
    End();
}

void TerminalFrameLogKey(uint8_t byte) {
    if (logFile < 0) return;
    Begin("key");
    Put('\t');
    PutHex(byte, 2);
    End();
}

void TerminalFrameLogInput(const uint8_t* bytes, size_t count) {
    if (logFile < 0) return;
    Begin("input");
    Put('\t');
    // A long read is cut at what the line holds: the moment is what matters.
    for (size_t i = 0; i < count && lineLength + 3 < LineCapacity; ++i) PutHex(bytes[i], 2);
    End();
}

void TerminalFrameLogRead() {
    if (logFile < 0) return;
    Begin("read");
    End();
}

void TerminalFrameLogNote(const char* text) {
    if (logFile < 0) return;
    Begin("note");
    Put('\t');
    for (; *text && lineLength + 1 < LineCapacity; ++text)
        Put(*text >= 0x20 && *text < 0x7F ? *text : '.');
    End();
}
