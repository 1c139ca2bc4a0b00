// The keys of the window system as a PC keyboard sends them: SDL's scancodes (the key's place
// on the keyboard, whatever the layout) to set-1 make and break codes, E0h before the grey
// keys. Pause is the one key with no break code; with Ctrl held it is Break.
#pragma once

#include <SDL2/SDL_scancode.h>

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

// The PC key at SDL's `scancode`: false for keys a PC keyboard does not have, and for Pause,
// which sends a sequence of its own (PauseBytes).
bool PcKeyFor(SDL_Scancode scancode, PcKey& key);

// What a key sends when it goes down (and at each repeat), and when it comes up.
KeyBytes MakeBytes(PcKey key);
KeyBytes BreakBytes(PcKey key);

// Pause alone: E1 1D 45 E1 9D C5, all at the press, nothing at the release.
KeyBytes PauseBytes();
// Break (Ctrl+Pause): E0 46 E0 C6, all at the press.
KeyBytes CtrlBreakBytes();

// The PC keys of the modifiers, for releasing them in order.
inline constexpr PcKey PcLeftCtrl{0x1D, false};
