// The PC keyboard as hosts see it: the named scan codes and the US layout of the keyboard
// (toolkit/machine/KeyboardLayout.h), the key that types a character, and the names keys go
// by in scripts and traces.
#pragma once

#include "toolkit/machine/KeyboardLayout.h"

#include <cstdint>

// The key that types the ASCII character `ch` (20h..7Eh, and the controls Esc, Backspace, Tab
// and CR) on the US layout, and whether it takes Shift. False when no key types it.
bool UsLayoutKeyFor(char ch, uint8_t& scan, bool& shift);

// The key named `name` as scripts write it ("Enter", "PgDn", "F3", "A", "7", ...): its scan
// code and whether it comes after E0h. False for an unknown name.
bool ScanCodeByName(const char* name, uint8_t& scan, bool& extended);

// The name of a key for traces and messages, or nullptr when it has none.
const char* ScanCodeName(uint8_t scan, bool extended);
