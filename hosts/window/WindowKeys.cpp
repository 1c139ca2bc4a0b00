#include "hosts/window/WindowKeys.h"

#include "hosts/common/ScanCodes.h"

namespace {

struct KeyMapping {
    SDL_Scancode scancode;
    uint8_t scan;
    bool extended;
};

// The 101/102-key keyboard in set 1.
constexpr KeyMapping Mappings[] = {
    {SDL_SCANCODE_ESCAPE, ScanEsc, false},
    {SDL_SCANCODE_1, Scan1, false},
    {SDL_SCANCODE_2, 0x03, false},
    {SDL_SCANCODE_3, 0x04, false},
    {SDL_SCANCODE_4, 0x05, false},
    {SDL_SCANCODE_5, 0x06, false},
    {SDL_SCANCODE_6, 0x07, false},
    {SDL_SCANCODE_7, 0x08, false},
    {SDL_SCANCODE_8, 0x09, false},
    {SDL_SCANCODE_9, 0x0A, false},
    {SDL_SCANCODE_0, Scan0, false},
    {SDL_SCANCODE_MINUS, 0x0C, false},
    {SDL_SCANCODE_EQUALS, 0x0D, false},
    {SDL_SCANCODE_BACKSPACE, ScanBackspace, false},
    {SDL_SCANCODE_TAB, ScanTab, false},
    {SDL_SCANCODE_Q, ScanQ, false},
    {SDL_SCANCODE_W, 0x11, false},
    {SDL_SCANCODE_E, 0x12, false},
    {SDL_SCANCODE_R, 0x13, false},
    {SDL_SCANCODE_T, 0x14, false},
    {SDL_SCANCODE_Y, 0x15, false},
    {SDL_SCANCODE_U, 0x16, false},
    {SDL_SCANCODE_I, 0x17, false},
    {SDL_SCANCODE_O, 0x18, false},
    {SDL_SCANCODE_P, 0x19, false},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A, false},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B, false},
    {SDL_SCANCODE_RETURN, ScanEnter, false},
    {SDL_SCANCODE_LCTRL, ScanCtrl, false},
    {SDL_SCANCODE_A, ScanA, false},
    {SDL_SCANCODE_S, 0x1F, false},
    {SDL_SCANCODE_D, 0x20, false},
    {SDL_SCANCODE_F, 0x21, false},
    {SDL_SCANCODE_G, 0x22, false},
    {SDL_SCANCODE_H, 0x23, false},
    {SDL_SCANCODE_J, 0x24, false},
    {SDL_SCANCODE_K, 0x25, false},
    {SDL_SCANCODE_L, 0x26, false},
    {SDL_SCANCODE_SEMICOLON, 0x27, false},
    {SDL_SCANCODE_APOSTROPHE, 0x28, false},
    {SDL_SCANCODE_GRAVE, 0x29, false},
    {SDL_SCANCODE_LSHIFT, ScanLeftShift, false},
    {SDL_SCANCODE_BACKSLASH, ScanBackslash, false},
    {SDL_SCANCODE_NONUSHASH, ScanBackslash, false},
    {SDL_SCANCODE_Z, 0x2C, false},
    {SDL_SCANCODE_X, 0x2D, false},
    {SDL_SCANCODE_C, ScanC, false},
    {SDL_SCANCODE_V, 0x2F, false},
    {SDL_SCANCODE_B, 0x30, false},
    {SDL_SCANCODE_N, 0x31, false},
    {SDL_SCANCODE_M, 0x32, false},
    {SDL_SCANCODE_COMMA, 0x33, false},
    {SDL_SCANCODE_PERIOD, 0x34, false},
    {SDL_SCANCODE_SLASH, 0x35, false},
    {SDL_SCANCODE_RSHIFT, ScanRightShift, false},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37, false},
    {SDL_SCANCODE_LALT, ScanAlt, false},
    {SDL_SCANCODE_SPACE, ScanSpace, false},
    {SDL_SCANCODE_CAPSLOCK, ScanCapsLock, false},
    {SDL_SCANCODE_F1, ScanF1, false},
    {SDL_SCANCODE_F2, 0x3C, false},
    {SDL_SCANCODE_F3, 0x3D, false},
    {SDL_SCANCODE_F4, 0x3E, false},
    {SDL_SCANCODE_F5, 0x3F, false},
    {SDL_SCANCODE_F6, 0x40, false},
    {SDL_SCANCODE_F7, 0x41, false},
    {SDL_SCANCODE_F8, 0x42, false},
    {SDL_SCANCODE_F9, 0x43, false},
    {SDL_SCANCODE_F10, ScanF10, false},
    {SDL_SCANCODE_NUMLOCKCLEAR, ScanNumLock, false},
    {SDL_SCANCODE_SCROLLLOCK, ScanScrollLock, false},
    {SDL_SCANCODE_KP_7, ScanHome, false},
    {SDL_SCANCODE_KP_8, ScanUp, false},
    {SDL_SCANCODE_KP_9, ScanPgUp, false},
    {SDL_SCANCODE_KP_MINUS, 0x4A, false},
    {SDL_SCANCODE_KP_4, ScanLeft, false},
    {SDL_SCANCODE_KP_5, ScanCentre, false},
    {SDL_SCANCODE_KP_6, ScanRight, false},
    {SDL_SCANCODE_KP_PLUS, 0x4E, false},
    {SDL_SCANCODE_KP_1, ScanEnd, false},
    {SDL_SCANCODE_KP_2, ScanDown, false},
    {SDL_SCANCODE_KP_3, ScanPgDn, false},
    {SDL_SCANCODE_KP_0, ScanInsert, false},
    {SDL_SCANCODE_KP_PERIOD, ScanDelete, false},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56, false},
    {SDL_SCANCODE_F11, ScanF11, false},
    {SDL_SCANCODE_F12, ScanF12, false},
    // The grey keys.
    {SDL_SCANCODE_KP_ENTER, ScanEnter, true},
    {SDL_SCANCODE_RCTRL, ScanCtrl, true},
    {SDL_SCANCODE_KP_DIVIDE, 0x35, true},
    {SDL_SCANCODE_PRINTSCREEN, 0x37, true},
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
    {SDL_SCANCODE_LGUI, 0x5B, true},
    {SDL_SCANCODE_RGUI, 0x5C, true},
    {SDL_SCANCODE_APPLICATION, 0x5D, true},
};

KeyBytes Sequence(PcKey key, uint8_t releaseBit) {
    KeyBytes out{};
    if (key.extended) out.bytes[out.count++] = ScanExtendedPrefix;
    out.bytes[out.count++] = static_cast<uint8_t>(key.scan | releaseBit);
    return out;
}

} // namespace

bool PcKeyFor(SDL_Scancode scancode, PcKey& key) {
    for (const KeyMapping& m : Mappings) {
        if (m.scancode == scancode) {
            key = PcKey{m.scan, m.extended};
            return true;
        }
    }
    return false;
}

KeyBytes MakeBytes(PcKey key) {
    return Sequence(key, 0x00);
}

KeyBytes BreakBytes(PcKey key) {
    return Sequence(key, ScanBreakBit);
}

KeyBytes PauseBytes() {
    return KeyBytes{6, {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}};
}

KeyBytes CtrlBreakBytes() {
    return KeyBytes{4, {0xE0, 0x46, 0xE0, 0xC6}};
}
