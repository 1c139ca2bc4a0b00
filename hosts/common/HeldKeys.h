// The PC keys a host holds down for the PC: a key's make and break bytes in set 1 (E0h before
// the grey keys), the keys whose make the PC was given and whose break not yet, and the order
// they all go up in when the host loses the keyboard and will not hear their releases. Break
// (Ctrl+Pause, or a host's Ctrl-C) is known to the BIOS by the Ctrl key held, so its bytes come
// with a Ctrl make and break around them when no Ctrl is down. A record and its procedures,
// without I/O.
#pragma once

#include <cstdint>

// A key of the PC keyboard: its make code (below 80h) and whether E0h comes first.
struct PcKey {
    uint8_t scan;
    bool extended;
};

// The bytes a key sends at one moment, in order.
struct KeyBytes {
    int count;
    uint8_t bytes[6];
};

// What a key sends when it goes down (and at each repeat), and when it comes up.
KeyBytes MakeBytes(PcKey key);
KeyBytes BreakBytes(PcKey key);

// Break (Ctrl+Pause): E0 46 E0 C6, all at the press; the BIOS takes it for Break only with
// Ctrl held.
KeyBytes CtrlBreakBytes();

// The PC keys of the modifiers, for releasing them in order.
inline constexpr PcKey PcLeftCtrl{0x1D, false};

// Every PC key there is: the ordinary ones and the ones after E0h.
inline constexpr int HeldKeysCapacity = 2 * 128;

struct HeldKeys {
    bool down[2][128]; // [extended][make code]: the PC was given its make, not yet its break
};

void HeldKeysReset(HeldKeys& keys);

// `key` goes down: false when it was down already (a repeat of its make).
bool HeldKeysPress(HeldKeys& keys, PcKey key);
// `key` comes up: false when it was not down (pressed before the host had the keyboard, or
// let go already), and then its break is not for the PC.
bool HeldKeysRelease(HeldKeys& keys, PcKey key);
bool HeldKeysIsDown(const HeldKeys& keys, PcKey key);

// Ctrl is down (either), Alt is down (either).
bool HeldKeysCtrl(const HeldKeys& keys);
bool HeldKeysAlt(const HeldKeys& keys);

// The keys that are down, in the order they go up when every one is let go: the ordinary keys
// by make code, then those after E0h. Written into `list` (room for `capacity`; there are never
// more than HeldKeysCapacity); returns how many. The keys stay down: the caller releases each
// one whose break it gives.
int HeldKeysList(const HeldKeys& keys, PcKey* list, int capacity);

// Break for the PC with the keys as they are: CtrlBreakBytes, with the left Ctrl's make before
// and its break after when no Ctrl is down.
KeyBytes HeldKeysBreakBytes(const HeldKeys& keys);
