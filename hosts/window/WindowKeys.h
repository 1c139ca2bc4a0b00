// The keys of the window system as a PC keyboard sends them: SDL's scancodes (the key's place
// on the keyboard, whatever the layout) to set-1 make and break codes, E0h before the grey
// keys. Pause is the one key with no break code; with Ctrl held it is Break.
#pragma once

#include <SDL2/SDL_scancode.h>

#include "hosts/common/HeldKeys.h"

// The PC key at SDL's `scancode`: false for keys a PC keyboard does not have, and for Pause,
// which sends a sequence of its own (PauseBytes).
bool PcKeyFor(SDL_Scancode scancode, PcKey& key);

// Pause alone: E1 1D 45 E1 9D C5, all at the press, nothing at the release. (Break, Ctrl+Pause,
// is HeldKeysBreakBytes.)
KeyBytes PauseBytes();
