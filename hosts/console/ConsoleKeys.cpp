#include "hosts/console/ConsoleKeys.h"

#include "toolkit/machine/KeyboardLayout.h"

namespace {

constexpr int PauseBytesAfterPrefix = 5; // E1 1D 45 E1 9D C5

void Put(ConsoleKeyOutput& out, uint8_t byte) {
    if (out.count < static_cast<int>(sizeof out.bytes)) out.bytes[out.count++] = byte;
}

void Put(ConsoleKeyOutput& out, const KeyBytes& bytes) {
    for (int i = 0; i < bytes.count; ++i) Put(out, bytes.bytes[i]);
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
    return HeldKeysCtrl(keys.down);
}

bool ConsoleKeysAlt(const ConsoleKeys& keys) {
    return HeldKeysAlt(keys.down);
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
    const PcKey key{static_cast<uint8_t>(byte & ~ScanBreakBit), extended};
    if (release) {
        if (!HeldKeysRelease(keys.down, key)) return out; // before the reader had the keyboard
        if (HeldKeysRelease(keys.taken, key)) return out;
        Put(out, BreakBytes(key));
        out.released = true;
        out.scan = key.scan;
        out.extended = extended;
        return out;
    }
    if (!HeldKeysPress(keys.down, key)) return out; // the keyboard's own repeat
    if (!extended && key.scan == ScanC && ConsoleKeysCtrl(keys)) {
        // Ctrl-C: the PC's Break, which its BIOS knows by Ctrl held (and the Ctrl is).
        HeldKeysPress(keys.taken, key);
        Put(out, HeldKeysBreakBytes(keys.down));
        return out;
    }
    const int console = extended ? 0 : ConsoleOfKey(key.scan);
    if (console != 0 && ConsoleKeysAlt(keys)) {
        HeldKeysPress(keys.taken, key);
        out.switchTo = console;
        return out;
    }
    Put(out, MakeBytes(key));
    out.pressed = true;
    out.scan = key.scan;
    out.extended = extended;
    return out;
}

int ConsoleKeysReleaseAll(ConsoleKeys& keys, uint8_t* bytes, int capacity) {
    int count = 0;
    keys.extended = false;
    keys.pauseLeft = 0;
    PcKey held[HeldKeysCapacity];
    const int heldCount = HeldKeysList(keys.down, held, HeldKeysCapacity);
    for (int i = 0; i < heldCount; ++i) {
        if (HeldKeysRelease(keys.taken, held[i])) {
            HeldKeysRelease(keys.down, held[i]);
            continue;
        }
        const KeyBytes release = BreakBytes(held[i]);
        if (count + release.count > capacity) continue;
        for (int b = 0; b < release.count; ++b) bytes[count++] = release.bytes[b];
        HeldKeysRelease(keys.down, held[i]);
    }
    return count;
}
