// The PC keyboard as hosts see it: the named scan codes and the US layout of the keyboard
// (toolkit/machine/KeyboardLayout.h), the key that types a character, and the names keys go
// by in scripts and traces.
#pragma once

#include "toolkit/machine/KeyboardLayout.h"

#include <cstdint>

// The keys the keyboard BIOS needs no name for, by their make codes in set 1, for the hosts'
// tables of key positions.
inline constexpr uint8_t Scan2 = 0x03, Scan3 = 0x04, Scan4 = 0x05, Scan5 = 0x06, Scan6 = 0x07,
                         Scan7 = 0x08, Scan8 = 0x09, Scan9 = 0x0A;
inline constexpr uint8_t ScanW = 0x11, ScanE = 0x12, ScanR = 0x13, ScanT = 0x14, ScanY = 0x15,
                         ScanU = 0x16, ScanI = 0x17, ScanO = 0x18, ScanP = 0x19, ScanS = 0x1F,
                         ScanD = 0x20, ScanF = 0x21, ScanG = 0x22, ScanH = 0x23, ScanJ = 0x24,
                         ScanK = 0x25, ScanL = 0x26, ScanZ = 0x2C, ScanX = 0x2D, ScanV = 0x2F,
                         ScanB = 0x30, ScanN = 0x31, ScanM = 0x32;
inline constexpr uint8_t ScanMinus = 0x0C;
inline constexpr uint8_t ScanEquals = 0x0D;
inline constexpr uint8_t ScanLeftBracket = 0x1A;
inline constexpr uint8_t ScanRightBracket = 0x1B;
inline constexpr uint8_t ScanSemicolon = 0x27;
inline constexpr uint8_t ScanApostrophe = 0x28;
inline constexpr uint8_t ScanGrave = 0x29;
inline constexpr uint8_t ScanComma = 0x33;
inline constexpr uint8_t ScanPeriod = 0x34;
inline constexpr uint8_t ScanKeypadStar = 0x37; // after E0h: Print Screen
inline constexpr uint8_t ScanF2 = 0x3C;
inline constexpr uint8_t ScanF3 = 0x3D;
inline constexpr uint8_t ScanF4 = 0x3E;
inline constexpr uint8_t ScanF5 = 0x3F;
inline constexpr uint8_t ScanF6 = 0x40;
inline constexpr uint8_t ScanF7 = 0x41;
inline constexpr uint8_t ScanF8 = 0x42;
inline constexpr uint8_t ScanF9 = 0x43;
inline constexpr uint8_t ScanKeypadMinus = 0x4A;
inline constexpr uint8_t ScanKeypadPlus = 0x4E;
inline constexpr uint8_t ScanExtraBackslash = 0x56; // the 102nd key, beside the left Shift
inline constexpr uint8_t ScanLeftWindows = 0x5B;    // after E0h
inline constexpr uint8_t ScanRightWindows = 0x5C;   // after E0h
inline constexpr uint8_t ScanMenu = 0x5D;           // after E0h

// The key that types the ASCII character `ch` (20h..7Eh, and the controls Esc, Backspace, Tab
// and CR) on the US layout, and whether it takes Shift. False when no key types it.
bool UsLayoutKeyFor(char ch, uint8_t& scan, bool& shift);

// The key named `name` as scripts write it ("Enter", "PgDn", "F3", "A", "7", ...): its scan
// code and whether it comes after E0h. False for an unknown name.
bool ScanCodeByName(const char* name, uint8_t& scan, bool& extended);

// The name of a key for traces and messages, or nullptr when it has none.
const char* ScanCodeName(uint8_t scan, bool extended);
