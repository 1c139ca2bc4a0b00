/*
 * Builds the scan code bytes for key presses and releases, and tracks which keys are down. The two
 * parts are separate: the byte builders never change a HeldKeys, and press and release only flip
 * its flags. HeldKeysBreakBytes joins them, choosing its bytes by whether Ctrl is held.
 */
#include "hosts/common/HeldKeys.h"

#include "toolkit/machine/KeyboardLayout.h"

namespace {

KeyBytes Sequence(PcKey key, uint8_t releaseBit) {
    KeyBytes out{};
    if (key.extended) out.bytes[out.count++] = ScanExtendedPrefix;
    // The release bit goes on the scan byte only, never on the prefix.
    out.bytes[out.count++] = static_cast<uint8_t>(key.scan | releaseBit);
    return out;
}

bool& Down(HeldKeys& keys, PcKey key) {
    // The mask keeps the index within 0 to 127, even if a scan code arrives with bit 7 set.
    return keys.down[key.extended ? 1 : 0][key.scan & 0x7F];
}

} // namespace

KeyBytes MakeBytes(PcKey key) {
    return Sequence(key, 0x00);
}

KeyBytes BreakBytes(PcKey key) {
    return Sequence(key, ScanBreakBit);
}

KeyBytes CtrlBreakBytes() {
    constexpr uint8_t Up = ScanBreakBit;
    return KeyBytes{4,
                    {ScanExtendedPrefix, ScanScrollLock, ScanExtendedPrefix, ScanScrollLock | Up}};
}

void HeldKeysReset(HeldKeys& keys) {
    keys = HeldKeys{};
}

bool HeldKeysPress(HeldKeys& keys, PcKey key) {
    bool& down = Down(keys, key);
    // False means the key was already down, so a caller can tell a repeat from a new press.
    if (down) return false;
    down = true;
    return true;
}

bool HeldKeysRelease(HeldKeys& keys, PcKey key) {
    bool& down = Down(keys, key);
    if (!down) return false;
    down = false;
    return true;
}

bool HeldKeysIsDown(const HeldKeys& keys, PcKey key) {
    return keys.down[key.extended ? 1 : 0][key.scan & 0x7F];
}

bool HeldKeysCtrl(const HeldKeys& keys) {
    return keys.down[0][ScanCtrl] || keys.down[1][ScanCtrl];
}

bool HeldKeysAlt(const HeldKeys& keys) {
    return keys.down[0][ScanAlt] || keys.down[1][ScanAlt];
}

int HeldKeysList(const HeldKeys& keys, PcKey* list, int capacity) {
    int count = 0;
    for (int extended = 0; extended < 2; ++extended) {
        // Plain keys come first, then extended ones, each by rising scan code. Once `capacity` is
        // reached the rest are dropped without notice.
        for (int scan = 0; scan < 128 && count < capacity; ++scan) {
            if (keys.down[extended][scan]) {
                list[count++] = PcKey{static_cast<uint8_t>(scan), extended != 0};
            }
        }
    }
    return count;
}

KeyBytes HeldKeysBreakBytes(const HeldKeys& keys) {
    if (HeldKeysCtrl(keys)) return CtrlBreakBytes();
    // With no Ctrl down, the sequence is wrapped in a left Ctrl press and release. `keys` is not
    // touched, so that Ctrl never counts as held.
    KeyBytes out = MakeBytes(PcLeftCtrl);
    const KeyBytes breakBytes = CtrlBreakBytes();
    for (int i = 0; i < breakBytes.count; ++i) out.bytes[out.count++] = breakBytes.bytes[i];
    const KeyBytes release = BreakBytes(PcLeftCtrl);
    for (int i = 0; i < release.count; ++i) out.bytes[out.count++] = release.bytes[i];
    return out;
}
