// The PC keyboard's codes and the US layout, as the keyboard and its BIOS know them: named make
// codes of scan code set 1 (the break code is the make code plus 80h; the keys of the extended
// block come after an E0h prefix) and the characters the keys 00h..39h type. The keyboard BIOS
// translates with this table, and the hosts map their keys back through it
// (hosts/common/ScanCodes.h).
#pragma once

#include <cstdint>

inline constexpr uint8_t ScanExtendedPrefix = 0xE0;
inline constexpr uint8_t ScanPausePrefix = 0xE1;
inline constexpr uint8_t ScanBreakBit = 0x80;

inline constexpr uint8_t ScanEsc = 0x01;
inline constexpr uint8_t Scan1 = 0x02; // 1..9, then 0 at 0Bh
inline constexpr uint8_t Scan0 = 0x0B;
inline constexpr uint8_t ScanBackspace = 0x0E;
inline constexpr uint8_t ScanTab = 0x0F;
inline constexpr uint8_t ScanQ = 0x10;
inline constexpr uint8_t ScanEnter = 0x1C; // after E0h: keypad Enter
inline constexpr uint8_t ScanCtrl = 0x1D;  // after E0h: right Ctrl
inline constexpr uint8_t ScanA = 0x1E;
inline constexpr uint8_t ScanLeftShift = 0x2A; // after E0h: the fake shift around grey keys
inline constexpr uint8_t ScanBackslash = 0x2B;
inline constexpr uint8_t ScanC = 0x2E;
inline constexpr uint8_t ScanSlash = 0x35; // after E0h: keypad slash
inline constexpr uint8_t ScanRightShift = 0x36;
inline constexpr uint8_t ScanAlt = 0x38; // after E0h: right Alt
inline constexpr uint8_t ScanSpace = 0x39;
inline constexpr uint8_t ScanCapsLock = 0x3A;
inline constexpr uint8_t ScanF1 = 0x3B; // F1..F10 are 3Bh..44h
inline constexpr uint8_t ScanF10 = 0x44;
inline constexpr uint8_t ScanNumLock = 0x45;
inline constexpr uint8_t ScanScrollLock = 0x46; // with Ctrl (after E0h on 101-key boards): Break
inline constexpr uint8_t ScanHome = 0x47;       // 47h..53h: the keypad, or after E0h the grey keys
inline constexpr uint8_t ScanUp = 0x48;
inline constexpr uint8_t ScanPgUp = 0x49;
inline constexpr uint8_t ScanLeft = 0x4B;
inline constexpr uint8_t ScanCentre = 0x4C;
inline constexpr uint8_t ScanRight = 0x4D;
inline constexpr uint8_t ScanEnd = 0x4F;
inline constexpr uint8_t ScanDown = 0x50;
inline constexpr uint8_t ScanPgDn = 0x51;
inline constexpr uint8_t ScanInsert = 0x52;
inline constexpr uint8_t ScanDelete = 0x53;
inline constexpr uint8_t ScanF11 = 0x57;
inline constexpr uint8_t ScanF12 = 0x58;

// The US layout: the characters the keys 00h..39h type, unshifted and with Shift (0 where a
// key types none, as the shift and Ctrl keys).
inline constexpr int UsLayoutKeys = 0x3A;
struct UsLayoutKey {
    char plain;
    char shifted;
};
inline constexpr UsLayoutKey UsLayout[UsLayoutKeys] = {
    {0, 0},       {'\x1b', '\x1b'}, {'1', '!'}, {'2', '@'}, {'3', '#'}, {'4', '$'},  {'5', '%'},
    {'6', '^'},   {'7', '&'},       {'8', '*'}, {'9', '('}, {'0', ')'}, {'-', '_'},  {'=', '+'},
    {'\b', '\b'}, {'\t', '\t'},     {'q', 'Q'}, {'w', 'W'}, {'e', 'E'}, {'r', 'R'},  {'t', 'T'},
    {'y', 'Y'},   {'u', 'U'},       {'i', 'I'}, {'o', 'O'}, {'p', 'P'}, {'[', '{'},  {']', '}'},
    {'\r', '\r'}, {0, 0},           {'a', 'A'}, {'s', 'S'}, {'d', 'D'}, {'f', 'F'},  {'g', 'G'},
    {'h', 'H'},   {'j', 'J'},       {'k', 'K'}, {'l', 'L'}, {';', ':'}, {'\'', '"'}, {'`', '~'},
    {0, 0},       {'\\', '|'},      {'z', 'Z'}, {'x', 'X'}, {'c', 'C'}, {'v', 'V'},  {'b', 'B'},
    {'n', 'N'},   {'m', 'M'},       {',', '<'}, {'.', '>'}, {'/', '?'}, {0, 0},      {'*', '*'},
    {0, 0},       {' ', ' '},
};
