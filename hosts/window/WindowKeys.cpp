/*
 * Translates a key's place on the keyboard into a set-1 scan code and a flag for the E0h prefix,
 * by looking it up in one constant table. A key without a row has no PC key, and PcKeyFor says so.
 * Pause has no row because one code and one flag cannot describe it, so PauseBytes builds its
 * sequence apart and the caller has to tell the two cases apart. Nothing is remembered between
 * calls.
 */
#include "hosts/window/WindowKeys.h"

#include "hosts/common/ScanCodes.h"

namespace {

// One row of the table. Scan codes repeat across rows, and `extended` then tells the keys apart:
// keypad 7 and Home both carry ScanHome, the first without the prefix and the second with it.
// BACKSLASH and NONUSHASH give the very same PC key, so a PC key does not always lead back to one
// SDL key.
struct KeyMapping {
    // Each scancode has a single row, so the order of the rows does not change the result; a
    // second row for the same one would never be reached.
    SDL_Scancode scancode;
    // The make code, with the break bit clear.
    uint8_t scan;
    // True where E0h goes before the code: right Ctrl is E0 1D, left Ctrl is 1D alone.
    bool extended;
};

// The 101/102-key keyboard in set 1.
constexpr KeyMapping Mappings[] = {
    {SDL_SCANCODE_ESCAPE, ScanEsc, false},
    {SDL_SCANCODE_1, Scan1, false},
    {SDL_SCANCODE_2, Scan2, false},
    {SDL_SCANCODE_3, Scan3, false},
    {SDL_SCANCODE_4, Scan4, false},
    {SDL_SCANCODE_5, Scan5, false},
    {SDL_SCANCODE_6, Scan6, false},
    {SDL_SCANCODE_7, Scan7, false},
    {SDL_SCANCODE_8, Scan8, false},
    {SDL_SCANCODE_9, Scan9, false},
    {SDL_SCANCODE_0, Scan0, false},
    {SDL_SCANCODE_MINUS, ScanMinus, false},
    {SDL_SCANCODE_EQUALS, ScanEquals, false},
    {SDL_SCANCODE_BACKSPACE, ScanBackspace, false},
    {SDL_SCANCODE_TAB, ScanTab, false},
    {SDL_SCANCODE_Q, ScanQ, false},
    {SDL_SCANCODE_W, ScanW, false},
    {SDL_SCANCODE_E, ScanE, false},
    {SDL_SCANCODE_R, ScanR, false},
    {SDL_SCANCODE_T, ScanT, false},
    {SDL_SCANCODE_Y, ScanY, false},
    {SDL_SCANCODE_U, ScanU, false},
    {SDL_SCANCODE_I, ScanI, false},
    {SDL_SCANCODE_O, ScanO, false},
    {SDL_SCANCODE_P, ScanP, false},
    {SDL_SCANCODE_LEFTBRACKET, ScanLeftBracket, false},
    {SDL_SCANCODE_RIGHTBRACKET, ScanRightBracket, false},
    {SDL_SCANCODE_RETURN, ScanEnter, false},
    {SDL_SCANCODE_LCTRL, ScanCtrl, false},
    {SDL_SCANCODE_A, ScanA, false},
    {SDL_SCANCODE_S, ScanS, false},
    {SDL_SCANCODE_D, ScanD, false},
    {SDL_SCANCODE_F, ScanF, false},
    {SDL_SCANCODE_G, ScanG, false},
    {SDL_SCANCODE_H, ScanH, false},
    {SDL_SCANCODE_J, ScanJ, false},
    {SDL_SCANCODE_K, ScanK, false},
    {SDL_SCANCODE_L, ScanL, false},
    {SDL_SCANCODE_SEMICOLON, ScanSemicolon, false},
    {SDL_SCANCODE_APOSTROPHE, ScanApostrophe, false},
    {SDL_SCANCODE_GRAVE, ScanGrave, false},
    {SDL_SCANCODE_LSHIFT, ScanLeftShift, false},
    {SDL_SCANCODE_BACKSLASH, ScanBackslash, false},
    {SDL_SCANCODE_NONUSHASH, ScanBackslash, false},
    {SDL_SCANCODE_Z, ScanZ, false},
    {SDL_SCANCODE_X, ScanX, false},
    {SDL_SCANCODE_C, ScanC, false},
    {SDL_SCANCODE_V, ScanV, false},
    {SDL_SCANCODE_B, ScanB, false},
    {SDL_SCANCODE_N, ScanN, false},
    {SDL_SCANCODE_M, ScanM, false},
    {SDL_SCANCODE_COMMA, ScanComma, false},
    {SDL_SCANCODE_PERIOD, ScanPeriod, false},
    {SDL_SCANCODE_SLASH, ScanSlash, false},
    {SDL_SCANCODE_RSHIFT, ScanRightShift, false},
    {SDL_SCANCODE_KP_MULTIPLY, ScanKeypadStar, false},
    {SDL_SCANCODE_LALT, ScanAlt, false},
    {SDL_SCANCODE_SPACE, ScanSpace, false},
    {SDL_SCANCODE_CAPSLOCK, ScanCapsLock, false},
    {SDL_SCANCODE_F1, ScanF1, false},
    {SDL_SCANCODE_F2, ScanF2, false},
    {SDL_SCANCODE_F3, ScanF3, false},
    {SDL_SCANCODE_F4, ScanF4, false},
    {SDL_SCANCODE_F5, ScanF5, false},
    {SDL_SCANCODE_F6, ScanF6, false},
    {SDL_SCANCODE_F7, ScanF7, false},
    {SDL_SCANCODE_F8, ScanF8, false},
    {SDL_SCANCODE_F9, ScanF9, false},
    {SDL_SCANCODE_F10, ScanF10, false},
    {SDL_SCANCODE_NUMLOCKCLEAR, ScanNumLock, false},
    {SDL_SCANCODE_SCROLLLOCK, ScanScrollLock, false},
    {SDL_SCANCODE_KP_7, ScanHome, false},
    {SDL_SCANCODE_KP_8, ScanUp, false},
    {SDL_SCANCODE_KP_9, ScanPgUp, false},
    {SDL_SCANCODE_KP_MINUS, ScanKeypadMinus, false},
    {SDL_SCANCODE_KP_4, ScanLeft, false},
    {SDL_SCANCODE_KP_5, ScanCentre, false},
    {SDL_SCANCODE_KP_6, ScanRight, false},
    {SDL_SCANCODE_KP_PLUS, ScanKeypadPlus, false},
    {SDL_SCANCODE_KP_1, ScanEnd, false},
    {SDL_SCANCODE_KP_2, ScanDown, false},
    {SDL_SCANCODE_KP_3, ScanPgDn, false},
    {SDL_SCANCODE_KP_0, ScanInsert, false},
    {SDL_SCANCODE_KP_PERIOD, ScanDelete, false},
    {SDL_SCANCODE_NONUSBACKSLASH, ScanExtraBackslash, false},
    {SDL_SCANCODE_F11, ScanF11, false},
    {SDL_SCANCODE_F12, ScanF12, false},
    // The grey keys.
    {SDL_SCANCODE_KP_ENTER, ScanEnter, true},
    {SDL_SCANCODE_RCTRL, ScanCtrl, true},
    {SDL_SCANCODE_KP_DIVIDE, ScanSlash, true},
    {SDL_SCANCODE_PRINTSCREEN, ScanKeypadStar, true},
    {SDL_SCANCODE_RALT, ScanAlt, true},
    {SDL_SCANCODE_HOME, ScanHome, true},
    {SDL_SCANCODE_UP, ScanUp, true},
    {SDL_SCANCODE_PAGEUP, ScanPgUp, true},
    {SDL_SCANCODE_LEFT, ScanLeft, true},
    {SDL_SCANCODE_RIGHT, ScanRight, true},
    {SDL_SCANCODE_END, ScanEnd, true},
    {SDL_SCANCODE_DOWN, ScanDown, true},
    {SDL_SCANCODE_PAGEDOWN, ScanPgDn, true},
    {SDL_SCANCODE_INSERT, ScanInsert, true},
    {SDL_SCANCODE_DELETE, ScanDelete, true},
    {SDL_SCANCODE_LGUI, ScanLeftWindows, true},
    {SDL_SCANCODE_RGUI, ScanRightWindows, true},
    {SDL_SCANCODE_APPLICATION, ScanMenu, true},
};

} // namespace

// Walks the table from the top and stops at the first match. `key` is written only when the result
// is true; on false it keeps what the caller had in it, so the result has to be tested first.
bool PcKeyFor(SDL_Scancode scancode, PcKey& key) {
    for (const KeyMapping& m : Mappings) {
        if (m.scancode == scancode) {
            key = PcKey{m.scan, m.extended};
            return true;
        }
    }
    return false;
}

// The make codes of Ctrl and Num Lock after one prefix, then their break codes after another, so
// the PC sees the key go down and up at once and is left with nothing held.
KeyBytes PauseBytes() {
    // Setting this bit makes a break code of a make code: 1D becomes 9D and 45 becomes C5. The E1
    // prefix is the same in both halves.
    constexpr uint8_t Up = ScanBreakBit;
    // The count comes first and has to agree with the number of bytes listed after it.
    return KeyBytes{
        6,
        {ScanPausePrefix, ScanCtrl, ScanNumLock, ScanPausePrefix, ScanCtrl | Up, ScanNumLock | Up}};
}
