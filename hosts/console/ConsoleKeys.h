// The keys of a Linux virtual console in raw mode (K_RAW): the keyboard's own set-1 bytes,
// make and break, E0h and E1h prefixes and all, on their way to the PC's keyboard controller.
// Most go on as they came. What the reader's other hosts treat as their own is taken out here:
// Ctrl-C is the PC's Ctrl-Break (the BIOS sees Break with Ctrl held), Alt+F1..F12 (with or
// without Ctrl) switches to that console, and the keyboard's own repeats of a held make are
// dropped (the host repeats it at the rate the program set, as the PC's keyboard would). The
// keys that are down are known, so that a switch away lets every one of them go. A record and
// its procedures, without I/O.
#pragma once

#include "hosts/common/HeldKeys.h"

#include <cstdint>

// The bytes for the PC that one keyboard byte gives, in order, and a console to switch to.
struct ConsoleKeyOutput {
    int count;
    uint8_t bytes[8];
    int switchTo; // 1..12: the console Alt+Fn asks for; 0: none
    // A key went down (not a repeat) or came up: for the host's own repeats.
    bool pressed, released;
    uint8_t scan; // its make code
    bool extended;
};

struct ConsoleKeys {
    bool extended;  // E0h came, the byte of its key follows
    int pauseLeft;  // bytes of Pause's E1h sequence still to come
    HeldKeys down;  // pressed and not yet released, the host's own keys too
    HeldKeys taken; // down, but the host's own (Ctrl-C, Alt+Fn): its break goes nowhere
};

void ConsoleKeysReset(ConsoleKeys& keys);

// One byte from the keyboard.
ConsoleKeyOutput ConsoleKeysFeed(ConsoleKeys& keys, uint8_t byte);

// Every key that is down goes up: its break for the PC (the host's own keys just forgotten),
// written into `bytes` (room for `capacity`); returns how many. Keys whose breaks find no
// room stay down.
int ConsoleKeysReleaseAll(ConsoleKeys& keys, uint8_t* bytes, int capacity);

// Ctrl is down (either), Alt is down (either).
bool ConsoleKeysCtrl(const ConsoleKeys& keys);
bool ConsoleKeysAlt(const ConsoleKeys& keys);
