// The PC core: text memory, the BIOS data area, the VGA DAC and attribute controller, the
// retrace signal, the keyboard with its BIOS buffer, the BIOS and DOS services. Every effect
// is the one a VGA PC under DOS has; time, keys and output come from the host.
#include "toolkit/machine/Machine.h"

#include "toolkit/machine/MachineHost.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// Both arrays are plain storage with no access hooks: a direct store bypasses PortOut and Intr and
// is seen at the next CaptureDisplay or BiosWord. The key queue, shift flags and cursor live in
// biosData and nowhere else, so a program that writes there changes what the BIOS code below does
// next.
uint8_t textMemory[TextMemorySize];
uint8_t biosData[BiosDataSize];

namespace {

// --- VGA -------------------------------------------------------------------------------------

uint8_t dac[256][3];
// Reading and writing keep separate indexes and component counters, so a program may interleave
// the two without disturbing either. Being 8 bits wide, the indexes wrap from entry 255 to 0.
uint8_t dacReadIndex;
uint8_t dacReadComponent;
uint8_t dacWriteIndex;
uint8_t dacWriteComponent;
uint8_t dacWriteLatch[3];
uint8_t dacState; // as port 3C7h reads it: 00h after a write index, 03h after a read index
uint8_t dacMask;

uint8_t attributeRegisters[0x15];
uint8_t attributeIndex;
bool attributeDataNext; // the flip-flop of port 3C0h: false = the next write is an index

bool lastRetraceBit;
int64_t lastStatusRead; // when port 3DAh was read last, -1 before the first read

// The standard palette registers of 80x25 colour text mode: colours 0-5 to DAC entries 0-5,
// 6 to 20 (brown), 7 to 7, 8-15 to 56-63.
constexpr uint8_t DefaultPaletteRegisters[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                                 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
constexpr uint8_t ModeControlText = 0x0C; // line graphics (9th column) and blink

// The VGA BIOS loads the 64 colours of the EGA in text modes: bits 0-2 blue, green, red at
// two thirds, bits 3-5 blue, green, red at one third. The table repeats over all 256 entries.
void LoadDefaultDac() {
    for (int e = 0; e < 256; ++e) {
        const int i = e & 63;
        // Entry 20 (binary 010100) has bits 2 and 4 set, which gives red 42, green 21, blue 0: the
        // brown that colour 6 reaches through palette register value 14h. Entry 63 gives 63 in all
        // three, the 6-bit maximum.
        const int red = ((i >> 2) & 1) * 42 + ((i >> 5) & 1) * 21;
        const int green = ((i >> 1) & 1) * 42 + ((i >> 4) & 1) * 21;
        const int blue = (i & 1) * 42 + ((i >> 3) & 1) * 21;
        dac[e][0] = static_cast<uint8_t>(red);
        dac[e][1] = static_cast<uint8_t>(green);
        dac[e][2] = static_cast<uint8_t>(blue);
    }
}

// --- keyboard ----------------------------------------------------------------------------------

uint8_t keyboardData; // port 60h: the last byte from the keyboard
bool extendedPrefix;  // an E0h came before this byte
uint8_t typematicDelay;
uint8_t typematicRate;
bool breakPending;
bool dosScanPending; // INT 21h gave 0 for an extended key; the scan code comes next
uint8_t dosScan;

constexpr uint16_t BiosShiftFlags = 0x17;
constexpr uint8_t ShiftRight = 0x01, ShiftLeft = 0x02, ShiftCtrl = 0x04, ShiftAlt = 0x08;
constexpr uint8_t ShiftScrollLock = 0x10, ShiftNumLock = 0x20, ShiftCapsLock = 0x40;

// US layout, scan code set 1, codes 00h..39h: unshifted and shifted characters.
constexpr char PlainKeys[] = "\0\x1b"
                             "1234567890-=\x08\t"
                             "qwertyuiop[]\r\0"
                             "asdfghjkl;'`\0\\"
                             "zxcvbnm,./\0*\0 ";
constexpr char ShiftedKeys[] = "\0\x1b"
                               "!@#$%^&*()_+\x08\t"
                               "QWERTYUIOP{}\r\0"
                               "ASDFGHJKL:\"~\0|"
                               "ZXCVBNM<>?\0*\0 ";
// The tables contain zero characters, so only sizeof can measure them: 3Ah keys plus the closing
// terminator. The escape \x1b must stay in a string piece of its own, since a directly following 1
// would be read as another hex digit.
static_assert(sizeof(PlainKeys) == 0x3A + 1 && sizeof(ShiftedKeys) == 0x3A + 1);

bool KeyBufferEmpty() {
    return BiosWord(BiosKeyHead) == BiosWord(BiosKeyTail);
}

// The ring is empty when head equals tail, so one of the 16 words must stay unused; storing a 16th
// key would make a full buffer look empty. From tail 3Ch the next offset is 3Eh, the end, and
// wraps to 1Eh.
void StoreKey(uint16_t key) {
    const uint16_t tail = BiosWord(BiosKeyTail);
    uint16_t next = static_cast<uint16_t>(tail + 2);
    if (next >= BiosKeyBufferEnd) next = BiosKeyBuffer;
    if (next == BiosWord(BiosKeyHead)) return; // full: the PC beeps and drops the key
    SetBiosWord(tail, key);
    SetBiosWord(BiosKeyTail, next);
}

// Does not test for an empty buffer: the caller must have seen a key first, as KeyboardBios and
// DosReadCharacter do through WaitForKey. On an empty buffer it would return a stale word and move
// the head past the tail.
uint16_t TakeKey() {
    const uint16_t head = BiosWord(BiosKeyHead);
    const uint16_t key = BiosWord(head);
    uint16_t next = static_cast<uint16_t>(head + 2);
    if (next >= BiosKeyBufferEnd) next = BiosKeyBuffer;
    SetBiosWord(BiosKeyHead, next);
    return key;
}

// The BIOS keyboard interrupt (INT 09h) for one byte in port 60h.
void KeyboardInterrupt(uint8_t code) {
    if (code == 0xE0 || code == 0xE1) {
        extendedPrefix = true;
        return;
    }
    // The prefix counts for exactly one following byte, so it is cleared here before any of the
    // early returns; otherwise it would leak into the next key.
    const bool extended = extendedPrefix;
    extendedPrefix = false;
    const bool release = (code & 0x80) != 0;
    const uint8_t scan = code & 0x7F;
    uint8_t& flags = biosData[BiosShiftFlags];

    // The modifiers are handled before releases are discarded because they are the only keys whose
    // break code matters: it clears their bit. Left and right Ctrl share one bit, and so do both
    // Alt keys.
    auto modifier = [&](uint8_t bit) {
        flags = static_cast<uint8_t>(release ? (flags & ~bit) : (flags | bit));
    };
    switch (scan) {
    case 0x2A:
        if (!extended) modifier(ShiftLeft); // E0 2A is a fake shift sent around cursor keys
        return;
    case 0x36:
        if (!extended) modifier(ShiftRight);
        return;
    case 0x1D:
        modifier(ShiftCtrl);
        return;
    case 0x38:
        modifier(ShiftAlt);
        return;
    default:
        break;
    }
    // From here on only make codes count. The lock keys toggle on each press, and a held key
    // stores another character for every repeated make code.
    if (release) return;
    switch (scan) {
    case 0x3A:
        flags ^= ShiftCapsLock;
        return;
    case 0x45:
        flags ^= ShiftNumLock;
        return;
    case 0x46:
        if (flags & ShiftCtrl) {
            MachineCtrlBreak();
            return;
        }
        flags ^= ShiftScrollLock;
        return;
    default:
        break;
    }

    const bool shift = (flags & (ShiftLeft | ShiftRight)) != 0;
    const bool ctrl = (flags & ShiftCtrl) != 0;
    const bool alt = (flags & ShiftAlt) != 0;
    uint8_t character = 0;
    uint8_t storedScan = scan;

    // Extended keys are settled here completely. Enter and slash carry E0h in the high byte, the
    // cursor block carries it in the low byte: grey Up is stored as 48E0h. The readers use this
    // mark to tell them from the main keys and the keypad.
    if (extended) {
        if (scan == 0x1C) { // keypad Enter
            StoreKey(Word(0xE0, ctrl ? 0x0A : 0x0D));
            return;
        }
        if (scan == 0x35) { // keypad slash
            StoreKey(Word(0xE0, '/'));
            return;
        }
        if (scan >= 0x47 && scan <= 0x53) { // the separate cursor block: character E0h
            StoreKey(Word(scan, 0xE0));
        }
        return;
    }
    if (scan <= 0x39) {
        const bool letter = PlainKeys[scan] >= 'a' && PlainKeys[scan] <= 'z';
        // Caps Lock inverts Shift for letters only. With Caps Lock on, the A key gives A and
        // Shift+A gives a, while the 1 key still gives 1 because letter is false.
        const bool upper = shift != (letter && (flags & ShiftCapsLock) != 0);
        character = static_cast<uint8_t>(upper ? ShiftedKeys[scan] : PlainKeys[scan]);
        // Alt wins over Ctrl and leaves character 0, so the key is known by its scan code alone:
        // Alt+A is stored as 1E00h. Ctrl with a letter gives 1 to 26, so Ctrl+C is 2E03h.
        if (alt) {
            character = 0;
        } else if (ctrl) {
            if (letter) {
                character = static_cast<uint8_t>(PlainKeys[scan] - 'a' + 1);
            } else if (scan == 0x1C) {
                character = 0x0A;
            } else if (scan != 0x01 && scan != 0x0E) {
                character = 0;
            }
        }
        // Zero with Alt or Ctrl held is a real key and must still be stored; only a zero straight
        // from the table means that there is nothing to type.
        if (character == 0 && !alt && !ctrl) return; // a modifier or an unused position
        StoreKey(Word(storedScan, character));
        return;
    }
    if (scan >= 0x3B && scan <= 0x44) { // F1..F10
        // The later tests override the earlier ones, so Alt beats Ctrl and Ctrl beats Shift. F1
        // (3Bh) becomes 54h with Shift, 5Eh with Ctrl and 68h with Alt.
        if (shift) storedScan = static_cast<uint8_t>(scan + 0x19);
        if (ctrl) storedScan = static_cast<uint8_t>(scan + 0x23);
        if (alt) storedScan = static_cast<uint8_t>(scan + 0x2D);
        StoreKey(Word(storedScan, 0));
        return;
    }
    if (scan == 0x57 || scan == 0x58) { // F11, F12
        StoreKey(Word(static_cast<uint8_t>(scan + 0x2E), 0));
        return;
    }
    if (scan >= 0x47 && scan <= 0x53) { // the numeric keypad
        // Shift inverts Num Lock: with Num Lock on, key 48h gives 8 and Shift+48h gives 4800h,
        // cursor up. Minus and plus type their sign in either state.
        const bool digits = ((flags & ShiftNumLock) != 0) != shift;
        constexpr char Pad[] = "789-456+1230.";
        const char symbol = Pad[scan - 0x47];
        if (symbol == '-' || symbol == '+' || digits) {
            StoreKey(Word(scan, static_cast<uint8_t>(symbol)));
        } else {
            StoreKey(Word(scan, 0));
        }
    }
}

// DOS notices a Ctrl-Break at its next service call or wait: the type-ahead is dropped and
// the INT 23h handler runs.
void NoticeBreak() {
    if (!breakPending) return;
    // The flag is cleared before the handler runs, since the handler may call DOS services, which
    // come back here, or may not return at all. Setting the tail to the head empties the key
    // buffer, and a scan code still owed to the program is dropped with it.
    breakPending = false;
    SetBiosWord(BiosKeyTail, BiosWord(BiosKeyHead));
    dosScanPending = false;
    CtrlBreakHandler();
}

// Waits, without spinning, until the BIOS key buffer holds a key.
void WaitForKey(bool noticeBreak) {
    // Input can arrive without leaving a key, such as a release or a shift, so the buffer is
    // tested again after each wait. The screen is presented first so that the user sees the
    // current text while the program blocks. INT 16h passes false and receives a Ctrl-Break as the
    // key 0000h.
    for (;;) {
        if (noticeBreak && breakPending) NoticeBreak();
        if (!KeyBufferEmpty()) return;
        HostPresent();
        HostWaitForInput();
    }
}

// --- video BIOS --------------------------------------------------------------------------------

void SetCursorShape(uint16_t shape) {
    SetBiosWord(BiosCursorShape, shape);
}

void ClearTextMemory() {
    for (int i = 0; i < TextMemorySize; i += 2) {
        textMemory[i] = ' ';
        textMemory[i + 1] = 0x07;
    }
}

// Also wipes text memory and resets palette, DAC and cursor, so a caller that wants to keep the
// text has to save it beforehand, as VideoBios does. The BIOS data written here describes the
// mode: offset 84h holds the last row number, 24 for 25 rows.
void SetMode3() {
    ClearTextMemory();
    LoadDefaultDac();
    dacMask = 0xFF;
    std::memset(attributeRegisters, 0, sizeof attributeRegisters);
    std::memcpy(attributeRegisters, DefaultPaletteRegisters, 16);
    attributeRegisters[0x10] = ModeControlText;
    attributeRegisters[0x12] = 0x0F;
    attributeRegisters[0x13] = 0x08;
    attributeDataNext = false;
    biosData[0x49] = 3;
    SetBiosWord(0x4A, 80);
    biosData[0x84] = 24;
    SetBiosWord(0x85, 16);
    SetBiosWord(0x4C, 4096);
    biosData[0x62] = 0;
    SetCursorShape(0x0607);
    biosData[BiosCursorColumn] = 0;
    biosData[BiosCursorRow] = 0;
}

void ScrollUp() {
    std::memmove(textMemory, textMemory + 160, TextMemorySize - 160);
    for (int i = TextMemorySize - 160; i < TextMemorySize; i += 2) {
        textMemory[i] = ' ';
        textMemory[i + 1] = 0x07;
    }
}

void Teletype(uint8_t ch) {
    uint8_t& column = biosData[BiosCursorColumn];
    uint8_t& row = biosData[BiosCursorRow];
    // The cursor bytes can hold any value, because INT 10h AH 02h and direct stores do not check
    // them. Clamping keeps the cell index below inside text memory; the largest is 24 * 160 + 79 *
    // 2 = 3998.
    if (column > 79) column = 79;
    if (row > 24) row = 24;
    switch (ch) {
    case 0x07:
        return;
    case 0x08:
        if (column > 0) --column;
        return;
    case 0x0D:
        column = 0;
        return;
    case 0x0A:
        if (row == 24) {
            ScrollUp();
        } else {
            ++row;
        }
        return;
    default:
        break;
    }
    // Only the character byte is written, so the cell keeps the colours it had. Wrapping happens
    // at once after column 79, and on row 24 it scrolls the screen, so a character in the last
    // cell moves up one row immediately.
    textMemory[row * 160 + column * 2] = ch;
    if (++column == 80) {
        column = 0;
        if (row == 24) {
            ScrollUp();
        } else {
            ++row;
        }
    }
}

void VideoBios(Registers& r) {
    switch (High(r.ax)) {
    case 0x00:
        // Bit 7 of the mode number asks to keep the screen contents: 83h selects mode 3 like 03h
        // but restores the saved text and attributes after SetMode3 has cleared them.
        if ((Low(r.ax) & 0x7F) == 0x03) {
            const bool keep = (Low(r.ax) & 0x80) != 0;
            uint8_t saved[TextMemorySize];
            if (keep) std::memcpy(saved, textMemory, TextMemorySize);
            SetMode3();
            if (keep) std::memcpy(textMemory, saved, TextMemorySize);
        } else {
            r.carry = true;
        }
        return;
    case 0x01:
        SetCursorShape(Word(High(r.cx), Low(r.cx)));
        return;
    case 0x02:
        biosData[BiosCursorColumn] = Low(r.dx);
        biosData[BiosCursorRow] = High(r.dx);
        return;
    case 0x03:
        r.cx = BiosWord(BiosCursorShape);
        r.dx = Word(biosData[BiosCursorRow], biosData[BiosCursorColumn]);
        return;
    case 0x0E:
        Teletype(Low(r.ax));
        return;
    case 0x10:
        if (Low(r.ax) == 0x00 && Low(r.bx) < 16) {
            attributeRegisters[Low(r.bx)] = High(r.bx) & 0x3F;
        } else if (Low(r.ax) == 0x03) {
            if (Low(r.bx) == 0) attributeRegisters[0x10] &= static_cast<uint8_t>(~0x08);
            if (Low(r.bx) == 1) attributeRegisters[0x10] |= 0x08;
        } else {
            r.carry = true;
        }
        return;
    default:
        r.carry = true;
        return;
    }
}

// --- other BIOS services ---------------------------------------------------------------------

void SystemBios(Registers& r) {
    if (High(r.ax) != 0x86) {
        r.carry = true;
        return;
    }
    // CX holds the high word and DX the low word of the wait in microseconds: CX 0001h and DX
    // 86A0h make 100000, a tenth of a second. The screen is presented first so that it is current
    // during the wait.
    const uint32_t micros = (static_cast<uint32_t>(r.cx) << 16) | r.dx;
    HostPresent();
    HostSleepUntil(HostNow() + micros);
    r.carry = false;
}

void KeyboardBios(Registers& r) {
    switch (High(r.ax)) {
    case 0x00:
    case 0x10: {
        WaitForKey(false);
        uint16_t key = TakeKey();
        // Service 00h turns the enhanced marks back into the older codes: grey Up 48E0h becomes
        // 4800h, keypad Enter E00Dh becomes 1C0Dh and keypad slash E02Fh becomes 352Fh. Service
        // 10h returns the key as stored.
        if (High(r.ax) == 0x00) { // the old service knows no enhanced keys
            if (Low(key) == 0xE0 && High(key) != 0) key = Word(High(key), 0);
            if (High(key) == 0xE0) key = Word(Low(key) == '/' ? 0x35 : 0x1C, Low(key));
        }
        r.ax = key;
        return;
    }
    case 0x01:
    case 0x11:
        HostSleepUntil(HostNow());
        r.zero = KeyBufferEmpty();
        if (!r.zero) r.ax = BiosWord(BiosWord(BiosKeyHead));
        return;
    case 0x02:
        r.ax = Word(High(r.ax), biosData[BiosShiftFlags]);
        return;
    case 0x03:
        if (Low(r.ax) == 0x05) {
            typematicDelay = High(r.bx) & 0x03; // the keyboard takes two bits of delay
            typematicRate = Low(r.bx) & 0x1F;
        } else if (Low(r.ax) == 0x06) {
            r.bx = Word(typematicDelay, typematicRate);
        } else {
            r.carry = true;
        }
        return;
    default:
        r.carry = true;
        return;
    }
}

void WriteStdoutByte(uint8_t ch) {
    uint16_t done = 0;
    DosWrite(DosStdout, &ch, 1, &done);
}

// A key without a character takes two calls: grey Up, stored as 48E0h, returns 0 first and 48h on
// the next call. Keypad Enter and slash have E0h as their high byte and return their character in
// one call.
uint8_t DosReadCharacter() {
    if (dosScanPending) {
        dosScanPending = false;
        return dosScan;
    }
    WaitForKey(true);
    const uint16_t key = TakeKey();
    uint8_t ch = Low(key);
    if (ch == 0xE0 && High(key) != 0) ch = 0;
    if (High(key) == 0xE0) ch = Low(key);
    if (ch == 0) {
        dosScanPending = true;
        dosScan = High(key);
    }
    return ch;
}

void DosServices(Registers& r) {
    NoticeBreak();
    switch (High(r.ax)) {
    case 0x02:
        WriteStdoutByte(Low(r.dx));
        return;
    case 0x06:
        if (Low(r.dx) != 0xFF) {
            WriteStdoutByte(Low(r.dx));
            return;
        }
        HostSleepUntil(HostNow());
        // The zero flag must be taken before DosReadCharacter runs, because that call removes the
        // key or the pending scan code on which the flag depends.
        r.zero = !dosScanPending && KeyBufferEmpty();
        r.ax = Word(High(r.ax), r.zero ? 0 : DosReadCharacter());
        return;
    case 0x07:
    case 0x08:
        r.ax = Word(High(r.ax), DosReadCharacter());
        return;
    case 0x0B:
        HostSleepUntil(HostNow());
        r.ax = Word(High(r.ax), (dosScanPending || !KeyBufferEmpty()) ? 0xFF : 0x00);
        return;
    case 0x4C:
        // DosTerminate throws and does not return, so control cannot fall through into the default
        // case.
        DosTerminate(Low(r.ax));
    default:
        r.carry = true;
        return;
    }
}

// --- DOS files ---------------------------------------------------------------------------------

constexpr int DosHandles = 20;
constexpr int FirstFileHandle = 5;
// Maps DOS handles to host descriptors, with -1 for a free slot. Static storage starts as 0, which
// would count as in use, so MachineReset must run before the first DosOpen.
int hostFiles[DosHandles];

uint16_t DosErrorFor(int error, bool writing) {
    switch (error) {
    case ENOENT:
        return 2;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return 3;
    case EMFILE:
    case ENFILE:
        return 4;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
        return 5;
    case EBADF:
        return 6;
    case EROFS:
        return 150; // write-protected
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
        return 152; // drive not ready
    case ESPIPE:
        return 156; // seek error
    case EIO:
        return writing ? 160 : 161;
    default:
        return 162; // general failure
    }
}

// Returns -1 for the standard handles 0 to 4, for handles out of range and for free slots alike;
// the callers turn all of these into error 6.
int FindHostFile(uint16_t handle) {
    if (handle >= DosHandles || handle < FirstFileHandle) return -1;
    return hostFiles[handle];
}

bool EqualIgnoringCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        char x = *a, y = *b;
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y) return false;
    }
    // The loop stops at the end of the shorter string, so this is true only if both have ended; a
    // name that is merely a prefix of the other does not match.
    return *a == *b;
}

// DOS names are case-insensitive; on a case-sensitive file system the file is found by the
// one directory entry that matches its name in any case.
bool FindCaseInsensitive(const std::string& path, std::string& found) {
    const size_t slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    DIR* directory = opendir(dir.c_str());
    if (!directory) return false;
    int matches = 0;
    while (const dirent* entry = readdir(directory)) {
        if (EqualIgnoringCase(entry->d_name, base.c_str())) {
            ++matches;
            found = (slash == std::string::npos ? std::string() : dir) + entry->d_name;
        }
    }
    closedir(directory);
    // Two entries that differ only in case, such as Readme and README, are ambiguous and count as
    // not found. Only the last path component is matched this way; the directory part must exist
    // as spelled. The caller may use found only when the result is true.
    return matches == 1;
}

} // namespace

// ---------------------------------------------------------------------------------------------

uint16_t BiosWord(uint16_t offset) {
    // Words are stored low byte first, and offsets wrap within the 256 bytes: a word at FFh takes
    // its high byte from 00h. No offset can reach outside the array.
    return static_cast<uint16_t>(biosData[offset & 0xFF] | (biosData[(offset + 1) & 0xFF] << 8));
}

void SetBiosWord(uint16_t offset, uint16_t value) {
    biosData[offset & 0xFF] = Low(value);
    biosData[(offset + 1) & 0xFF] = High(value);
}

int64_t FrameStart(int64_t frame) {
    // Computed from the frame number rather than by adding up a rounded period, so the rounding
    // never accumulates: frame 1 starts at 14285 and frame 70 at exactly 1000000 microseconds.
    return frame * 1000000 / 70;
}

int64_t FrameAt(int64_t micros) {
    // FrameStart rounds down, so this estimate can be one frame off at a boundary: for 14285 it
    // gives 0 although frame 1 starts there. The two loops correct it so that FrameStart(frame) <=
    // micros < FrameStart(frame + 1).
    int64_t frame = micros * 70 / 1000000;
    while (FrameStart(frame + 1) <= micros) ++frame;
    while (frame > 0 && FrameStart(frame) > micros) --frame;
    return frame;
}

static bool RetraceAt(int64_t micros) {
    return micros - FrameStart(FrameAt(micros)) < RetraceMicros;
}

uint8_t PortIn(uint16_t port) {
    switch (port) {
    case PortKeyboardData:
        return keyboardData;
    case PortAttributeRead:
        return attributeIndex < sizeof attributeRegisters ? attributeRegisters[attributeIndex] : 0;
    case PortDacMask:
        return dacMask;
    case PortDacReadIndex:
        return dacState;
    case PortDacWriteIndex:
        return dacWriteIndex;
    case PortDacData: {
        const uint8_t value = dac[dacReadIndex][dacReadComponent];
        if (++dacReadComponent == 3) {
            dacReadComponent = 0;
            ++dacReadIndex;
        }
        return value;
    }
    case PortInputStatus: {
        // Reading the status port also resets the flip-flop of port 3C0h, so a program reads here
        // first to be sure that its next write to 3C0h is taken as an index.
        attributeDataNext = false;
        const int64_t now = HostNow();
        bool bit = RetraceAt(now);
        const int64_t frame = FrameAt(now);
        // Within one frame the bit changes once: the same value as the last read in the same
        // frame means that the program polls for the change. Let the time pass to the edge
        // instead of spinning.
        if (bit == lastRetraceBit && lastStatusRead >= 0 && FrameAt(lastStatusRead) == frame) {
            // Retrace occupies the first RetraceMicros of a frame. If the bit was set, the edge is
            // the end of retrace in this frame, otherwise the start of the next frame. Recording
            // the edge as the read time lets a loop that waits for the opposite change sleep again
            // on its next read.
            const int64_t edge = bit ? FrameStart(frame) + RetraceMicros : FrameStart(frame + 1);
            HostSleepUntil(edge);
            bit = !bit;
            if (bit) HostPresent();
            NoticeBreak();
            lastStatusRead = edge;
        } else {
            lastStatusRead = now;
        }
        lastRetraceBit = bit;
        return bit ? (StatusVerticalRetrace | 0x01) : 0x00;
    }
    default:
        return 0xFF;
    }
}

void PortOut(uint16_t port, uint8_t value) {
    switch (port) {
    case PortAttributeController:
        if (!attributeDataNext) {
            attributeIndex = value & 0x1F;
        } else if (attributeIndex < sizeof attributeRegisters) {
            // The 16 palette registers hold six bits, the others all eight. Data for an index of
            // 15h or above is ignored, yet the flip-flop still turns, so index and data writes
            // stay paired.
            attributeRegisters[attributeIndex] = attributeIndex < 16 ? (value & 0x3F) : value;
        }
        attributeDataNext = !attributeDataNext;
        return;
    case PortDacMask:
        dacMask = value;
        return;
    case PortDacReadIndex:
        dacReadIndex = value;
        dacReadComponent = 0;
        dacState = 0x03;
        return;
    case PortDacWriteIndex:
        dacWriteIndex = value;
        dacWriteComponent = 0;
        dacState = 0x00;
        return;
    case PortDacData:
        // The three components collect in the latch and reach the DAC together with the third
        // byte, so no half-changed colour is ever visible. Writing an index resets the count and
        // thereby discards an unfinished triple.
        dacWriteLatch[dacWriteComponent] = value & 0x3F;
        if (++dacWriteComponent == 3) {
            std::memcpy(dac[dacWriteIndex], dacWriteLatch, 3);
            dacWriteComponent = 0;
            ++dacWriteIndex;
        }
        return;
    default:
        return;
    }
}

void Intr(uint8_t vector, Registers& regs) {
    // The flags are cleared first, so a service reports failure by setting carry and a successful
    // one need not touch it. The host sees the call before the service runs, with the registers as
    // the program passed them.
    regs.carry = false;
    regs.zero = false;
    HostBiosCall(vector, regs);
    switch (vector) {
    case 0x10:
        VideoBios(regs);
        return;
    case 0x15:
        SystemBios(regs);
        return;
    case 0x16:
        KeyboardBios(regs);
        return;
    case 0x21:
        DosServices(regs);
        return;
    default:
        regs.carry = true;
        return;
    }
}

uint16_t DosOpen(const char* name, uint8_t access, uint16_t* handle) {
    NoticeBreak();
    int slot = -1;
    for (int h = FirstFileHandle; h < DosHandles; ++h) {
        if (hostFiles[h] < 0) {
            slot = h;
            break;
        }
    }
    if (slot < 0) return 4;
    int flags = O_RDONLY;
    if ((access & 3) == DosAccessWrite) flags = O_WRONLY;
    if ((access & 3) == DosAccessReadWrite) flags = O_RDWR;
    if ((access & 3) == 3) return 12; // invalid access code
    flags |= O_CLOEXEC | O_NOCTTY;
    std::string path = name;
    int fd = open(path.c_str(), flags);
    if (fd < 0 && errno == ENOENT) {
        std::string found;
        if (FindCaseInsensitive(path, found)) {
            fd = open(found.c_str(), flags);
        } else {
            const size_t slash = path.find_last_of('/');
            struct stat info;
            if (slash != std::string::npos && stat(path.substr(0, slash + 1).c_str(), &info) != 0) {
                return 3;
            }
            // The directory search and stat above may have changed errno. It is set back so that a
            // missing file in an existing directory gives error 2, while a missing directory has
            // already returned 3.
            errno = ENOENT;
        }
    }
    if (fd < 0) return DosErrorFor(errno, false);
    struct stat info;
    // The host can open a directory read-only without an error, so the type is checked on the open
    // descriptor, which is closed again before returning. The slot is filled only after this test,
    // so a failed open uses up no handle.
    if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        close(fd);
        return 5; // DOS opens no directory as a file
    }
    hostFiles[slot] = fd;
    *handle = static_cast<uint16_t>(slot);
    return 0;
}

uint16_t DosRead(uint16_t handle, void* buffer, uint16_t count, uint16_t* done) {
    NoticeBreak();
    *done = 0;
    const int fd = FindHostFile(handle);
    if (fd < 0) return 6;
    uint8_t* bytes = static_cast<uint8_t*>(buffer);
    size_t total = 0;
    // The host may deliver fewer bytes than asked, so reading goes on until the count is reached
    // or the file ends. End of file is no error: the result is 0 with done below count. After a
    // failure done stays 0, even if part of the buffer was filled.
    while (total < count) {
        const ssize_t got = read(fd, bytes + total, count - total);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return DosErrorFor(errno, false);
        if (got == 0) break;
        total += static_cast<size_t>(got);
    }
    *done = static_cast<uint16_t>(total);
    return 0;
}

uint16_t DosWrite(uint16_t handle, const void* buffer, uint16_t count, uint16_t* done) {
    *done = 0;
    if (handle == DosStdout) {
        HostWriteStdout(static_cast<const uint8_t*>(buffer), count);
        *done = count;
        return 0;
    }
    const int fd = FindHostFile(handle);
    if (fd < 0) return 6;
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
    size_t total = 0;
    while (total < count) {
        const ssize_t put = write(fd, bytes + total, count - total);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return DosErrorFor(errno, true);
        total += static_cast<size_t>(put);
    }
    *done = count;
    return 0;
}

uint16_t DosSeek(uint16_t handle, uint32_t position) {
    const int fd = FindHostFile(handle);
    if (fd < 0) return 6;
    if (lseek(fd, static_cast<off_t>(position), SEEK_SET) < 0) return DosErrorFor(errno, false);
    return 0;
}

uint16_t DosFileSize(uint16_t handle, uint32_t* size) {
    const int fd = FindHostFile(handle);
    if (fd < 0) return 6;
    struct stat info;
    if (fstat(fd, &info) != 0) return DosErrorFor(errno, false);
    *size = info.st_size > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<uint32_t>(info.st_size);
    return 0;
}

uint16_t DosClose(uint16_t handle) {
    const int fd = FindHostFile(handle);
    if (fd < 0) return 6;
    // The slot is freed before the close, so the handle is gone even if an error is reported. An
    // interrupted close is not retried: Linux has released the descriptor by then, and the number
    // may already belong to another file.
    hostFiles[handle] = -1;
    if (close(fd) != 0 && errno != EINTR) return DosErrorFor(errno, false);
    return 0;
}

void DosTerminate(uint8_t exitCode) {
    for (int h = FirstFileHandle; h < DosHandles; ++h) {
        if (hostFiles[h] >= 0) close(hostFiles[h]);
        hostFiles[h] = -1;
    }
    // The files are closed here because the exception only unwinds the stack, and hostFiles is
    // static. Callers must let MachineStop pass through to the host.
    throw MachineStop{exitCode};
}

void MachineReset() {
    std::memset(biosData, 0, sizeof biosData);
    // The queue pointers must be set after the clearing and before any key arrives; with zeros in
    // them StoreKey would write over the start of the BIOS data. Offsets 80h and 82h publish the
    // buffer limits to programs, while the code here uses the constants.
    SetBiosWord(BiosKeyHead, BiosKeyBuffer);
    SetBiosWord(BiosKeyTail, BiosKeyBuffer);
    SetBiosWord(0x80, BiosKeyBuffer);
    SetBiosWord(0x82, BiosKeyBufferEnd);
    biosData[BiosShiftFlags] = ShiftNumLock;
    SetMode3();
    dacReadIndex = dacReadComponent = dacWriteIndex = dacWriteComponent = 0;
    dacState = 0;
    attributeIndex = 0;
    lastRetraceBit = false;
    lastStatusRead = -1;
    keyboardData = 0;
    extendedPrefix = false;
    typematicDelay = 1; // the keyboard's power-on setting: 500 ms, 10.9 a second
    typematicRate = 0x0B;
    breakPending = false;
    dosScanPending = false;
    dosScan = 0;
    for (int h = 0; h < DosHandles; ++h) {
        // The test is > 0 because before the first reset the table still holds zeros, and closing
        // descriptor 0 would take away the host's standard input.
        if (h >= FirstFileHandle && hostFiles[h] > 0) close(hostFiles[h]);
        hostFiles[h] = -1;
    }
}

void MachineKeyboardByte(uint8_t code) {
    keyboardData = code;
    KeyboardInterrupt(code);
}

// Empties the buffer and stores the key 0000h, which ends a wait in INT 16h. Bit 7 at offset 71h
// is the BIOS break flag. The handler does not run here but later, in NoticeBreak, on the
// program's own path.
void MachineCtrlBreak() {
    SetBiosWord(BiosKeyTail, BiosWord(BiosKeyHead));
    StoreKey(0x0000);
    biosData[0x71] |= 0x80;
    breakPending = true;
}

bool MachineBreakPending() {
    return breakPending;
}

void ConsoleDeviceWrite(uint8_t ch) {
    Teletype(ch);
}

uint8_t MachineTypematicDelay() {
    return typematicDelay;
}
uint8_t MachineTypematicRate() {
    return typematicRate;
}

int64_t TypematicDelayMicros(uint8_t delay) {
    // Codes 0 to 3 give 250, 500, 750 and 1000 milliseconds.
    return (static_cast<int64_t>(delay & 3) + 1) * 250000;
}

int64_t TypematicPeriodMicros(uint8_t rate) {
    // 1/240 s x (8 + A) x 2^B, with A bits 0-2 and B bits 3-4 of the rate code.
    const int64_t a = rate & 7;
    const int64_t b = (rate >> 3) & 3;
    // Code 0Bh has A = 3 and B = 1: 11 * 2 / 240 s is 91666 microseconds, about 10.9 keys a
    // second. The range runs from 33333 for code 0 to 500000 for code 1Fh.
    return (8 + a) * (int64_t{1} << b) * 1000000 / 240;
}

void CaptureDisplay(DisplayState& state) {
    std::memcpy(state.text, textMemory, TextMemorySize);
    const uint8_t mode = attributeRegisters[0x10];
    const uint8_t select = attributeRegisters[0x14];
    for (int c = 0; c < 16; ++c) {
        uint8_t index = attributeRegisters[c] & 0x3F;
        // With bit 7 of the mode control register set, DAC index bits 4 and 5 come from the colour
        // select register instead of the palette register. Bits 6 and 7 come from colour select in
        // either case, and the DAC mask is applied last.
        if (mode & 0x80) index = static_cast<uint8_t>((index & 0x0F) | ((select & 0x03) << 4));
        index = static_cast<uint8_t>((index | ((select & 0x0C) << 4)) & dacMask);
        std::memcpy(state.colours[c], dac[index], 3);
    }
    state.cursorColumn = biosData[BiosCursorColumn];
    state.cursorRow = biosData[BiosCursorRow];
    const uint16_t shape = BiosWord(BiosCursorShape);
    // Bit 5 of the start line hides the cursor, so shape 2000h makes it invisible; the line
    // numbers themselves use the low five bits.
    state.cursorVisible = (High(shape) & 0x20) == 0;
    state.cursorStart = High(shape) & 0x1F;
    state.cursorEnd = Low(shape) & 0x1F;
    state.blinkEnabled = (mode & 0x08) != 0;
    state.frame = FrameAt(HostNow());
    // Blinking text shows for 16 frames and hides for 16, so frames 0 to 15 are on and 16 to 31
    // off; the cursor runs twice as fast, with 8 and 8. Both derive from the frame number and need
    // no state of their own.
    state.blinkOn = ((state.frame / 16) & 1) == 0;
    state.cursorBlinkOn = ((state.frame / 8) & 1) == 0;
}

void ReadDac(uint8_t out[256][3]) {
    std::memcpy(out, dac, sizeof dac);
}
// Replaces all 256 entries at once and leaves the port indexes and the write latch alone. The
// components are stored as given, without the 6-bit mask of port 3C9h, so the caller must supply 0
// to 63.
void WriteDac(const uint8_t in[256][3]) {
    std::memcpy(dac, in, sizeof dac);
}
uint8_t PaletteRegister(int colour) {
    return attributeRegisters[colour & 15];
}
