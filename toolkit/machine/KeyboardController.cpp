// The keyboard, its controller and the keyboard BIOS: scan codes of set 1 arrive in port 60h,
// the keyboard interrupt (INT 09h) keeps the shift state and turns the keys into the BIOS key
// buffer's words (scan code, character) on the US layout, and INT 16h reads them.
//
// Port 60h read: the last byte from the keyboard, kept until the next.
// INT 09h: shift, Ctrl, Alt and the locks in the shift flags (0040:0017h), a lock key toggling
//   its lock once a press (its repeats do not: 0040:0018h holds which lock keys are down);
//   Pause (E1h and two bytes) is taken and has no effect; Ctrl-Break empties
//   the buffer, stores 0000h and raises the break flag (0040:0071h bit 7), which DOS notices.
// INT 16h: AH 00h wait for and take a key (enhanced keys in their old form), AH 01h look at
//   the next key (ZF set when none), AX 0305h set the typematic delay (two bits) and rate,
//   AX 0306h read them back.
// Key buffer: 0040:001Eh-003Dh, head at 001Ah, tail at 001Ch; 15 keys, a 16th is dropped.
#include "toolkit/machine/Devices.h"
#include "toolkit/machine/KeyboardLayout.h"

KeyboardState keyboard;

namespace {

constexpr uint16_t BiosShiftFlags = 0x17;
constexpr uint16_t BiosKeysDown = 0x18; // the lock keys held: bits 4-6 as in the shift flags
constexpr uint16_t BiosBreakFlag = 0x71;
constexpr uint16_t BiosKeyBufferStart = 0x80;
constexpr uint16_t BiosKeyBufferLimit = 0x82;
constexpr uint8_t ShiftRight = 0x01, ShiftLeft = 0x02, ShiftCtrl = 0x04, ShiftAlt = 0x08;
constexpr uint8_t ShiftScrollLock = 0x10, ShiftNumLock = 0x20, ShiftCapsLock = 0x40;

// The stored word of a grey key (the separate cursor block, after E0h): character E0h.
constexpr uint8_t GreyKeyCharacter = 0xE0;

// The BIOS keyboard interrupt (INT 09h) for one byte in port 60h.
void KeyboardInterrupt(uint8_t code) {
    // Pause sends E1 1D 45 when pressed and E1 9D C5 when released: the two bytes after E1h
    // belong to it and are no Ctrl and no Num Lock. The reader has no use for a pause state,
    // so the key changes no shift state and stores no key.
    if (keyboard.pauseBytesLeft > 0) {
        --keyboard.pauseBytesLeft;
        return;
    }
    if (code == ScanPausePrefix) {
        keyboard.extendedPrefix = false;
        keyboard.pauseBytesLeft = 2;
        return;
    }
    if (code == ScanExtendedPrefix) {
        keyboard.extendedPrefix = true;
        return;
    }
    const bool extended = keyboard.extendedPrefix;
    keyboard.extendedPrefix = false;
    const bool release = (code & ScanBreakBit) != 0;
    const uint8_t scan = code & static_cast<uint8_t>(~ScanBreakBit);
    uint8_t& flags = biosData[BiosShiftFlags];

    auto modifier = [&](uint8_t bit) {
        flags = static_cast<uint8_t>(release ? (flags & ~bit) : (flags | bit));
    };
    switch (scan) {
    case ScanLeftShift:
        if (!extended) modifier(ShiftLeft); // E0 2A is a fake shift sent around cursor keys
        return;
    case ScanRightShift:
        if (!extended) modifier(ShiftRight);
        return;
    case ScanCtrl:
        modifier(ShiftCtrl);
        return;
    case ScanAlt:
        modifier(ShiftAlt);
        return;
    default:
        break;
    }
    // A lock key toggles its lock when it goes down, not at the keyboard's repeats of it.
    uint8_t& held = biosData[BiosKeysDown];
    auto lock = [&](uint8_t bit) {
        if (release) {
            held = static_cast<uint8_t>(held & ~bit);
        } else if (!(held & bit)) {
            held |= bit;
            flags ^= bit;
        }
    };
    switch (scan) {
    case ScanCapsLock:
        lock(ShiftCapsLock);
        return;
    case ScanNumLock:
        lock(ShiftNumLock);
        return;
    case ScanScrollLock:
        if ((flags & ShiftCtrl) && !release) {
            MachineCtrlBreak();
            return;
        }
        lock(ShiftScrollLock);
        return;
    default:
        break;
    }
    if (release) return;

    const bool shift = (flags & (ShiftLeft | ShiftRight)) != 0;
    const bool ctrl = (flags & ShiftCtrl) != 0;
    const bool alt = (flags & ShiftAlt) != 0;
    uint8_t storedScan = scan;

    if (extended) {
        if (scan == ScanEnter) { // keypad Enter
            StoreKey(Word(GreyKeyCharacter, ctrl ? 0x0A : 0x0D));
            return;
        }
        if (scan == ScanSlash) { // keypad slash
            StoreKey(Word(GreyKeyCharacter, '/'));
            return;
        }
        if (scan >= ScanHome && scan <= ScanDelete) {
            StoreKey(Word(scan, GreyKeyCharacter));
        }
        return;
    }
    if (scan < UsLayoutKeys) {
        const UsLayoutKey& key = UsLayout[scan];
        const bool letter = key.plain >= 'a' && key.plain <= 'z';
        const bool upper = shift != (letter && (flags & ShiftCapsLock) != 0);
        uint8_t character = static_cast<uint8_t>(upper ? key.shifted : key.plain);
        if (alt) {
            character = 0;
        } else if (ctrl) {
            if (letter) {
                character = static_cast<uint8_t>(key.plain - 'a' + 1);
            } else if (scan == ScanEnter) {
                character = 0x0A;
            } else if (scan != ScanEsc && scan != ScanBackspace) {
                character = 0;
            }
        }
        if (character == 0 && !alt && !ctrl) return; // a modifier or an unused position
        StoreKey(Word(storedScan, character));
        return;
    }
    if (scan >= ScanF1 && scan <= ScanF10) {
        if (shift) storedScan = static_cast<uint8_t>(scan + 0x19);
        if (ctrl) storedScan = static_cast<uint8_t>(scan + 0x23);
        if (alt) storedScan = static_cast<uint8_t>(scan + 0x2D);
        StoreKey(Word(storedScan, 0));
        return;
    }
    if (scan == ScanF11 || scan == ScanF12) {
        StoreKey(Word(static_cast<uint8_t>(scan + 0x2E), 0));
        return;
    }
    if (scan >= ScanHome && scan <= ScanDelete) { // the numeric keypad
        const bool digits = ((flags & ShiftNumLock) != 0) != shift;
        constexpr char Pad[] = "789-456+1230.";
        const char symbol = Pad[scan - ScanHome];
        if (symbol == '-' || symbol == '+' || digits) {
            StoreKey(Word(scan, static_cast<uint8_t>(symbol)));
        } else {
            StoreKey(Word(scan, 0));
        }
    }
}

// Waits, without spinning, until the BIOS key buffer holds a key.
void WaitForKey() {
    while (KeyBufferEmpty()) {
        HostPresent();
        HostWaitForInput();
    }
}

} // namespace

void ResetKeyboardBiosData() {
    SetBiosWord(BiosKeyHead, BiosKeyBuffer);
    SetBiosWord(BiosKeyTail, BiosKeyBuffer);
    SetBiosWord(BiosKeyBufferStart, BiosKeyBuffer);
    SetBiosWord(BiosKeyBufferLimit, BiosKeyBufferEnd);
    biosData[BiosShiftFlags] = ShiftNumLock;
    biosData[BiosKeysDown] = 0;
}

void MachineKeyboardLocks(KeyboardLocks locks) {
    uint8_t& flags = biosData[BiosShiftFlags];
    flags = static_cast<uint8_t>(flags & ~(ShiftNumLock | ShiftCapsLock));
    if (locks.numLock) flags |= ShiftNumLock;
    if (locks.capsLock) flags |= ShiftCapsLock;
}

bool KeyBufferEmpty() {
    return BiosWord(BiosKeyHead) == BiosWord(BiosKeyTail);
}

void StoreKey(uint16_t key) {
    const uint16_t tail = BiosWord(BiosKeyTail);
    uint16_t next = static_cast<uint16_t>(tail + 2);
    if (next >= BiosKeyBufferEnd) next = BiosKeyBuffer;
    if (next == BiosWord(BiosKeyHead)) return; // full: the PC beeps and drops the key
    SetBiosWord(tail, key);
    SetBiosWord(BiosKeyTail, next);
}

uint16_t TakeKey() {
    const uint16_t head = BiosWord(BiosKeyHead);
    const uint16_t key = BiosWord(head);
    uint16_t next = static_cast<uint16_t>(head + 2);
    if (next >= BiosKeyBufferEnd) next = BiosKeyBuffer;
    SetBiosWord(BiosKeyHead, next);
    return key;
}

void DropTypeAhead() {
    SetBiosWord(BiosKeyTail, BiosWord(BiosKeyHead));
}

void KeyboardBios(Registers& r) {
    switch (High(r.ax)) {
    case 0x00: {
        WaitForKey();
        uint16_t key = TakeKey();
        // The old service knows no enhanced keys: grey keys come as their keypad twins.
        if (Low(key) == GreyKeyCharacter && High(key) != 0) key = Word(High(key), 0);
        if (High(key) == GreyKeyCharacter) {
            key = Word(Low(key) == '/' ? ScanSlash : ScanEnter, Low(key));
        }
        r.ax = key;
        return;
    }
    case 0x01:
        HostSleepUntil(HostNow());
        r.zero = KeyBufferEmpty();
        if (!r.zero) r.ax = BiosWord(BiosWord(BiosKeyHead));
        return;
    case 0x03:
        if (Low(r.ax) == 0x05) {
            keyboard.typematicDelay = High(r.bx) & 0x03; // the keyboard takes two bits of delay
            keyboard.typematicRate = Low(r.bx) & 0x1F;
        } else if (Low(r.ax) == 0x06) {
            r.bx = Word(keyboard.typematicDelay, keyboard.typematicRate);
        } else {
            r.carry = true;
        }
        return;
    default:
        r.carry = true;
        return;
    }
}

void MachineKeyboardByte(uint8_t code) {
    keyboard.data = code;
    KeyboardInterrupt(code);
}

void MachineCtrlBreak() {
    DropTypeAhead();
    StoreKey(0x0000);
    biosData[BiosBreakFlag] |= 0x80;
    keyboard.breakPending = true;
}

bool MachineBreakPending() {
    return keyboard.breakPending;
}

uint8_t MachineTypematicDelay() {
    return keyboard.typematicDelay;
}

uint8_t MachineTypematicRate() {
    return keyboard.typematicRate;
}

int64_t TypematicDelayMicros(uint8_t delay) {
    return (static_cast<int64_t>(delay & 3) + 1) * 250000;
}

int64_t TypematicPeriodMicros(uint8_t rate) {
    // 1/240 s x (8 + A) x 2^B, with A bits 0-2 and B bits 3-4 of the rate code.
    const int64_t a = rate & 7;
    const int64_t b = (rate >> 3) & 3;
    return (8 + a) * (int64_t{1} << b) * 1000000 / 240;
}
