#include "hosts/console/ConsoleKeys.h"

#include "toolkit/machine/KeyboardLayout.h"

namespace {

constexpr int PauseBytesAfterPrefix = 5; // E1 1D 45 E1 9D C5

void Put(ConsoleKeyOutput& out, uint8_t byte) {
    if (out.count < static_cast<int>(sizeof out.bytes)) out.bytes[out.count++] = byte;
}

// The console Alt with `scan` switches to: F1..F10, F11, F12; 0 for any other key.
int ConsoleOfKey(uint8_t scan) {
    if (scan >= ScanF1 && scan <= ScanF10) return scan - ScanF1 + 1;
    if (scan == ScanF11) return 11;
    if (scan == ScanF12) return 12;
    return 0;
}

} // namespace

void ConsoleKeysReset(ConsoleKeys& keys) {
    keys = ConsoleKeys{};
}

bool ConsoleKeysCtrl(const ConsoleKeys& keys) {
    return keys.down[0][ScanCtrl] || keys.down[1][ScanCtrl];
}

bool ConsoleKeysAlt(const ConsoleKeys& keys) {
    return keys.down[0][ScanAlt] || keys.down[1][ScanAlt];
}

ConsoleKeyOutput ConsoleKeysFeed(ConsoleKeys& keys, uint8_t byte) {
    ConsoleKeyOutput out{};
    // Pause: its six bytes go to the PC as they are, at its press; it has no break.
    if (keys.pauseLeft > 0) {
        --keys.pauseLeft;
        Put(out, byte);
        return out;
    }
    if (byte == ScanPausePrefix) {
        keys.extended = false;
        keys.pauseLeft = PauseBytesAfterPrefix;
        Put(out, byte);
        return out;
    }
    if (byte == ScanExtendedPrefix) {
        keys.extended = true; // given with the byte it belongs to
        return out;
    }
    const bool extended = keys.extended;
    keys.extended = false;
    const bool release = (byte & ScanBreakBit) != 0;
    const uint8_t scan = byte & static_cast<uint8_t>(~ScanBreakBit);
    bool& down = keys.down[extended][scan];
    bool& taken = keys.taken[extended][scan];
    if (release) {
        if (!down) return out; // pressed before the reader had the keyboard, or let go already
        down = false;
        if (taken) {
            taken = false;
            return out;
        }
        if (extended) Put(out, ScanExtendedPrefix);
        Put(out, byte);
        out.released = true;
        out.scan = scan;
        out.extended = extended;
        return out;
    }
    if (down) return out; // the keyboard's own repeat
    down = true;
    if (!extended && scan == ScanC && ConsoleKeysCtrl(keys)) {
        // Ctrl-C: the PC's Break, which its BIOS knows by Ctrl held (and the Ctrl is).
        taken = true;
        Put(out, ScanExtendedPrefix);
        Put(out, ScanScrollLock);
        Put(out, ScanExtendedPrefix);
        Put(out, static_cast<uint8_t>(ScanScrollLock | ScanBreakBit));
        return out;
    }
    const int console = extended ? 0 : ConsoleOfKey(scan);
    if (console != 0 && ConsoleKeysAlt(keys)) {
        taken = true;
        out.switchTo = console;
        return out;
    }
    if (extended) Put(out, ScanExtendedPrefix);
    Put(out, byte);
    out.pressed = true;
    out.scan = scan;
    out.extended = extended;
    return out;
}

int ConsoleKeysReleaseAll(ConsoleKeys& keys, uint8_t* bytes, int capacity) {
    int count = 0;
    keys.extended = false;
    keys.pauseLeft = 0;
    for (int extended = 0; extended < 2; ++extended) {
        for (int scan = 0; scan < 128; ++scan) {
            if (!keys.down[extended][scan]) continue;
            if (keys.taken[extended][scan]) {
                keys.down[extended][scan] = keys.taken[extended][scan] = false;
                continue;
            }
            const int needed = extended ? 2 : 1;
            if (count + needed > capacity) continue;
            if (extended) bytes[count++] = ScanExtendedPrefix;
            bytes[count++] = static_cast<uint8_t>(scan | ScanBreakBit);
            keys.down[extended][scan] = false;
        }
    }
    return count;
}
