#include "hosts/terminal/TerminalInput.h"

#include <cstring>

namespace {

constexpr uint8_t Esc = 0x1B;

// Scan codes of scan code set 1.
constexpr uint8_t ScanEsc = 0x01, ScanBackspace = 0x0E, ScanTab = 0x0F, ScanEnter = 0x1C;
constexpr uint8_t ScanCtrl = 0x1D, ScanLeftShift = 0x2A, ScanRightShift = 0x36, ScanAlt = 0x38;
constexpr uint8_t ScanSpace = 0x39, ScanCapsLock = 0x3A, ScanF1 = 0x3B, ScanNumLock = 0x45;
constexpr uint8_t ScanScrollLock = 0x46, ScanHome = 0x47, ScanUp = 0x48, ScanPgUp = 0x49;
constexpr uint8_t ScanLeft = 0x4B, ScanCentre = 0x4C, ScanRight = 0x4D, ScanEnd = 0x4F;
constexpr uint8_t ScanDown = 0x50, ScanPgDn = 0x51, ScanInsert = 0x52, ScanDelete = 0x53;
constexpr uint8_t ScanF11 = 0x57, ScanF12 = 0x58, ScanC = 0x2E;
constexpr uint8_t Released = 0x80;

// The US layout: the key and the Shift state that type each printable ASCII character, from
// 20h to 7Eh. 0 for none.
struct TypedKey {
    uint8_t scan = 0;
    bool shift = false;
};

constexpr TypedKey MakeTyped(uint8_t scan, bool shift) {
    return TypedKey{scan, shift};
}

struct AsciiKeys {
    TypedKey keys[128];
    constexpr AsciiKeys() : keys() {
        const char* plain[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`", "\\zxcvbnm,./"};
        const char* shifted[] = {"!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~", "|ZXCVBNM<>?"};
        const uint8_t firstScan[] = {0x02, 0x10, 0x1E, 0x2B};
        for (int row = 0; row < 4; ++row) {
            for (int i = 0; plain[row][i]; ++i) {
                const uint8_t scan = static_cast<uint8_t>(firstScan[row] + i);
                keys[static_cast<unsigned char>(plain[row][i])] = MakeTyped(scan, false);
                keys[static_cast<unsigned char>(shifted[row][i])] = MakeTyped(scan, true);
            }
        }
        keys[' '] = MakeTyped(ScanSpace, false);
    }
};
constexpr AsciiKeys Ascii;

constexpr TerminalKey Key(uint8_t scan, bool extended = false, uint8_t modifiers = 0) {
    return TerminalKey{scan, extended, modifiers};
}
constexpr TerminalKey NoKey = Key(0);

bool SameKey(const TerminalKey& a, const TerminalKey& b) {
    return a.scan == b.scan && a.extended == b.extended && a.modifiers == b.modifiers;
}

int64_t Max(int64_t a, int64_t b) {
    return a > b ? a : b;
}
int64_t Min(int64_t a, int64_t b) {
    return a < b ? a : b;
}

// --- queues ------------------------------------------------------------------------------------

bool EventRoom(const TerminalInput& in, int needed) {
    return in.eventCount + needed <= TerminalEventCapacity;
}

void QueueByte(TerminalInput& in, uint8_t byte, int64_t due) {
    if (!EventRoom(in, 1)) return;
    due = Max(due, in.lastDue);
    TerminalEvent& e = in.events[(in.eventHead + in.eventCount) % TerminalEventCapacity];
    std::memset(&e, 0, sizeof e);
    e.due = due;
    e.kind = TerminalEventKind::Scan;
    e.scan = byte;
    ++in.eventCount;
    in.lastDue = due;
}

void QueueScan(TerminalInput& in, uint8_t scan, bool extended, bool release, int64_t due) {
    if (extended) QueueByte(in, 0xE0, due);
    QueueByte(in, static_cast<uint8_t>(release ? scan | Released : scan), due);
}

// Queues the key's press (its modifiers first) and returns when its make takes effect.
int64_t QueuePress(TerminalInput& in, const TerminalKey& key, int64_t now) {
    if (key.modifiers & TerminalCtrl) QueueScan(in, ScanCtrl, false, false, now);
    if (key.modifiers & TerminalShift) QueueScan(in, ScanLeftShift, false, false, now);
    if (key.modifiers & TerminalAlt) QueueScan(in, ScanAlt, false, false, now);
    QueueScan(in, key.scan, key.extended, false, now);
    return in.lastDue;
}

void QueueRelease(TerminalInput& in, const TerminalKey& key, int64_t due) {
    QueueScan(in, key.scan, key.extended, true, due);
    if (key.modifiers & TerminalAlt) QueueScan(in, ScanAlt, false, true, due);
    if (key.modifiers & TerminalShift) QueueScan(in, ScanLeftShift, false, true, due);
    if (key.modifiers & TerminalCtrl) QueueScan(in, ScanCtrl, false, true, due);
}

TerminalEvent& NewReply(TerminalInput& in, TerminalEventKind kind, int64_t now) {
    if (in.replyCount == TerminalReplyCapacity) { // full: the oldest goes
        in.replyHead = (in.replyHead + 1) % TerminalReplyCapacity;
        --in.replyCount;
    }
    TerminalEvent& e = in.replies[(in.replyHead + in.replyCount) % TerminalReplyCapacity];
    std::memset(&e, 0, sizeof e);
    e.due = now;
    e.kind = kind;
    ++in.replyCount;
    return e;
}

void QueueReply(TerminalInput& in, TerminalReplyKind reply, int64_t now, int32_t a, int32_t b = 0,
                int32_t c = 0, int32_t d = 0) {
    TerminalEvent& e = NewReply(in, TerminalEventKind::Reply, now);
    e.reply = reply;
    e.values[0] = a;
    e.values[1] = b;
    e.values[2] = c;
    e.values[3] = d;
}

// --- legacy terminals: inferred holding ----------------------------------------------------------

void ReleaseLegacy(TerminalInput& in, int64_t due) {
    if (!in.down) return;
    QueueRelease(in, in.lastKey, Max(due, in.makeDue + TerminalTapMicros));
    in.down = false;
}

// A key's sequence arrived from a terminal that reports no releases.
void LegacyArrival(TerminalInput& in, const TerminalKey& key, int64_t now) {
    const bool same = in.lastKeyValid && SameKey(in.lastKey, key);
    const int64_t gap = same ? now - in.lastArrival : INT64_MAX;
    if (in.down && !same) ReleaseLegacy(in, now);
    const bool repeating = same && gap <= TerminalRepeatGapMicros;
    if (in.down && same) {
        QueueScan(in, key.scan, key.extended, false, now); // a repeat: the key's make alone
        in.makeDue = in.lastDue;
    } else {
        in.makeDue = QueuePress(in, key, now);
    }
    in.down = true;
    if (repeating) {
        const int64_t gaps = Max(gap, in.lastGap);
        in.lastGap = gap;
        const int64_t hold =
            Min(Max(gaps + gaps / 2 + 5000, TerminalHoldMinMicros), TerminalHoldMaxMicros);
        in.releaseAt = Max(now + hold, in.makeDue + TerminalTapMicros);
    } else {
        in.lastGap = 0;
        in.releaseAt = in.makeDue + TerminalTapMicros;
    }
    in.lastKey = key;
    in.lastKeyValid = true;
    in.lastArrival = now;
}

// --- kitty terminals: explicit events
// --------------------------------------------------------------

int FindDown(const TerminalInput& in, const TerminalKey& key) {
    for (int i = 0; i < in.downCount; ++i) {
        if (in.downKeys[i].scan == key.scan && in.downKeys[i].extended == key.extended) return i;
    }
    return -1;
}

void KittyEvent(TerminalInput& in, const TerminalKey& key, int event, int64_t now) {
    const int found = FindDown(in, key);
    if (event == 3) { // release: seen down for at least one frame
        if (found < 0) return;
        const int64_t due = Max(now, in.downKeys[found].makeDue + TerminalTapMicros);
        QueueScan(in, key.scan, key.extended, true, due);
        in.downKeys[found] = in.downKeys[--in.downCount];
        return;
    }
    QueueScan(in, key.scan, key.extended, false, now); // press or repeat: a make code
    int slot = found;
    if (slot < 0) {
        if (in.downCount == TerminalDownCapacity) { // the oldest is forgotten
            std::memmove(in.downKeys, in.downKeys + 1,
                         sizeof in.downKeys[0] * (TerminalDownCapacity - 1));
            --in.downCount;
        }
        slot = in.downCount++;
        in.downKeys[slot].scan = key.scan;
        in.downKeys[slot].extended = key.extended;
    }
    in.downKeys[slot].makeDue = in.lastDue;
}

// A key from a sequence: `event` 1 press, 2 repeat, 3 release; `explicitEvents` when the
// sequence comes from the kitty protocol, which also reports modifier keys by themselves.
void KeyEvent(TerminalInput& in, TerminalKey key, int event, bool ctrl, int64_t now) {
    if (key.scan == 0) return;
    if (ctrl && key.scan == ScanC && !key.extended) {
        if (event != 3) NewReply(in, TerminalEventKind::CtrlBreak, now);
        return;
    }
    if (in.kittyKeys) {
        key.modifiers = 0;
        KittyEvent(in, key, event, now);
    } else if (event != 3) {
        LegacyArrival(in, key, now);
    }
}

// --- decoding
// --------------------------------------------------------------------------------------

// A plain byte outside any sequence; `alt` when an Esc came just before it.
void GroundByte(TerminalInput& in, uint8_t b, bool alt, int64_t now) {
    const uint8_t altBit = alt ? TerminalAlt : 0;
    TerminalKey key = NoKey;
    switch (b) {
    case 0x03:
        NewReply(in, TerminalEventKind::CtrlBreak, now);
        return;
    case 0x0D:
    case 0x0A:
        key = Key(ScanEnter);
        break;
    case 0x09:
        key = Key(ScanTab);
        break;
    case 0x08:
    case 0x7F:
        key = Key(ScanBackspace);
        break;
    case 0x00:
        key = Key(ScanSpace, false, TerminalCtrl);
        break;
    default:
        if (b >= 0x01 && b <= 0x1A) {
            key = Key(Ascii.keys['a' + b - 1].scan, false, TerminalCtrl);
        } else if (b >= 0x20 && b < 0x7F && Ascii.keys[b].scan) {
            key = Key(Ascii.keys[b].scan, false, Ascii.keys[b].shift ? TerminalShift : 0);
        } else {
            return; // other controls and bytes of UTF-8 text
        }
        break;
    }
    key.modifiers |= altBit;
    // Plain bytes carry no release, even from a kitty terminal (pasted text): the holding is
    // inferred.
    LegacyArrival(in, key, now);
}

// The parameters of a CSI sequence: up to 8 fields of up to 4 sub-fields; -1 where absent.
struct CsiParameters {
    uint8_t prefix; // '?', '>', '<', '=' or 0
    uint8_t intermediate;
    uint8_t final;
    int32_t fields[8][4];
    int fieldCount;
};

void ParseCsi(const uint8_t* body, int length, CsiParameters& p) {
    std::memset(&p, 0, sizeof p);
    for (auto& field : p.fields) {
        for (int32_t& v : field) v = -1;
    }
    p.final = body[length - 1];
    int at = 0;
    if (at < length - 1 && body[at] >= 0x3C && body[at] <= 0x3F) p.prefix = body[at++];
    int field = 0, sub = 0;
    bool any = false;
    for (; at < length - 1; ++at) {
        const uint8_t c = body[at];
        if (c >= '0' && c <= '9') {
            int32_t& v = p.fields[field][sub];
            if (v < 0) v = 0;
            if (v < 100000000) v = v * 10 + (c - '0');
            any = true;
        } else if (c == ';') {
            if (field < 7) ++field;
            sub = 0;
            any = true;
        } else if (c == ':') {
            if (sub < 3) ++sub;
        } else if (c >= 0x20 && c <= 0x2F) {
            p.intermediate = c;
        }
    }
    p.fieldCount = any ? field + 1 : 0;
}

int32_t Field(const CsiParameters& p, int field, int sub, int32_t fallback) {
    const int32_t v = p.fields[field][sub];
    return v < 0 ? fallback : v;
}

// The key of a kitty key code (a Unicode code point or a private-use functional key).
TerminalKey KittyCodeKey(int32_t code) {
    switch (code) {
    case 27:
        return Key(ScanEsc);
    case 13:
        return Key(ScanEnter);
    case 9:
        return Key(ScanTab);
    case 127:
    case 8:
        return Key(ScanBackspace);
    case 57358:
        return Key(ScanCapsLock);
    case 57359:
        return Key(ScanScrollLock);
    case 57360:
        return Key(ScanNumLock);
    case 57361:
        return Key(0x37, true); // Print Screen
    case 57363:
        return Key(0x5D, true); // Menu
    case 57441:
        return Key(ScanLeftShift);
    case 57442:
        return Key(ScanCtrl);
    case 57443:
        return Key(ScanAlt);
    case 57444:
        return Key(0x5B, true); // left Windows key
    case 57447:
        return Key(ScanRightShift);
    case 57448:
        return Key(ScanCtrl, true);
    case 57449:
        return Key(ScanAlt, true);
    case 57450:
        return Key(0x5C, true); // right Windows key
    // The keypad: digits and operators, and its keys as cursor keys with Num Lock off.
    case 57399:
        return Key(ScanInsert);
    case 57400:
        return Key(ScanEnd);
    case 57401:
        return Key(ScanDown);
    case 57402:
        return Key(ScanPgDn);
    case 57403:
        return Key(ScanLeft);
    case 57404:
        return Key(ScanCentre);
    case 57405:
        return Key(ScanRight);
    case 57406:
        return Key(ScanHome);
    case 57407:
        return Key(ScanUp);
    case 57408:
        return Key(ScanPgUp);
    case 57409:
        return Key(ScanDelete);
    case 57410:
        return Key(0x35, true); // keypad /
    case 57411:
        return Key(0x37); // keypad *
    case 57412:
        return Key(0x4A); // keypad -
    case 57413:
        return Key(0x4E); // keypad +
    case 57414:
        return Key(ScanEnter, true);
    case 57417:
        return Key(ScanLeft, true);
    case 57418:
        return Key(ScanRight, true);
    case 57419:
        return Key(ScanUp, true);
    case 57420:
        return Key(ScanDown, true);
    case 57421:
        return Key(ScanPgUp, true);
    case 57422:
        return Key(ScanPgDn, true);
    case 57423:
        return Key(ScanHome, true);
    case 57424:
        return Key(ScanEnd, true);
    case 57425:
        return Key(ScanInsert, true);
    case 57426:
        return Key(ScanDelete, true);
    case 57427:
        return Key(ScanCentre);
    default:
        break;
    }
    if (code >= 0x20 && code < 0x7F && Ascii.keys[code].scan) {
        return Key(Ascii.keys[code].scan, false, Ascii.keys[code].shift ? TerminalShift : 0);
    }
    return NoKey;
}

// The key of `CSI number ~`.
TerminalKey TildeKey(int32_t number) {
    switch (number) {
    case 1:
    case 7:
        return Key(ScanHome, true);
    case 2:
        return Key(ScanInsert, true);
    case 3:
        return Key(ScanDelete, true);
    case 4:
    case 8:
        return Key(ScanEnd, true);
    case 5:
        return Key(ScanPgUp, true);
    case 6:
        return Key(ScanPgDn, true);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
        return Key(static_cast<uint8_t>(ScanF1 + number - 11));
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
        return Key(static_cast<uint8_t>(ScanF1 + 5 + number - 17));
    case 23:
        return Key(ScanF11);
    case 24:
        return Key(ScanF12);
    case 57427:
        return Key(ScanCentre); // keypad 5 with Num Lock off
    default:
        return NoKey;
    }
}

// The key of `CSI letter`, `CSI 1 ; mods letter` and `SS3 letter`.
TerminalKey LetterKey(uint8_t final) {
    switch (final) {
    case 'A':
        return Key(ScanUp, true);
    case 'B':
        return Key(ScanDown, true);
    case 'C':
        return Key(ScanRight, true);
    case 'D':
        return Key(ScanLeft, true);
    case 'H':
        return Key(ScanHome, true);
    case 'F':
        return Key(ScanEnd, true);
    case 'E':
        return Key(ScanCentre);
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
        return Key(static_cast<uint8_t>(ScanF1 + final - 'P'));
    default:
        return NoKey;
    }
}

// The modifier bits of a protocol modifier field (1 + bits), Caps Lock and Num Lock masked.
uint8_t Modifiers(int32_t field) {
    if (field < 1) return 0;
    const int32_t bits = field - 1;
    uint8_t m = 0;
    if (bits & 1) m |= TerminalShift;
    if (bits & 2) m |= TerminalAlt;
    if (bits & 4) m |= TerminalCtrl;
    return m;
}

void DispatchCsi(TerminalInput& in, const uint8_t* body, int length, int64_t now) {
    CsiParameters p;
    ParseCsi(body, length, p);
    if (p.prefix == '?') {
        if (p.final == 'c' && p.intermediate == 0) {
            QueueReply(in, TerminalReplyKind::DeviceAttributes, now, Field(p, 0, 0, 0));
        } else if (p.final == 'y' && p.intermediate == '$') {
            QueueReply(in, TerminalReplyKind::ModeReport, now, Field(p, 0, 0, 0),
                       Field(p, 1, 0, 0));
        } else if (p.final == 'u' && p.intermediate == 0) {
            QueueReply(in, TerminalReplyKind::KeyboardFlags, now, Field(p, 0, 0, 0));
        } else if (p.final == 'Q' && p.intermediate == '#') {
            QueueReply(in, TerminalReplyKind::ColourStack, now, Field(p, 0, 0, 0),
                       Field(p, 1, 0, 0));
        }
        return;
    }
    if (p.prefix != 0) return; // secondary attributes and the like
    if (p.intermediate == '#' && p.final == 'Q') {
        QueueReply(in, TerminalReplyKind::ColourStack, now, Field(p, 0, 0, 0), Field(p, 1, 0, 0));
        return;
    }
    if (p.intermediate != 0) return;
    if (p.final == 'R' && in.cursorReports && p.fieldCount == 2) {
        QueueReply(in, TerminalReplyKind::CursorPosition, now, Field(p, 0, 0, 1),
                   Field(p, 1, 0, 1));
        return;
    }
    const uint8_t mods = Modifiers(Field(p, 1, 0, 1));
    const int event = Field(p, 1, 1, 1);
    const bool ctrl = (mods & TerminalCtrl) != 0;
    TerminalKey key = NoKey;
    switch (p.final) {
    case 'u': {
        const int32_t code = Field(p, 0, 0, 0);
        key = KittyCodeKey(code);
        if (code == 57362 && ctrl) { // Ctrl-Pause is Break
            if (event != 3) NewReply(in, TerminalEventKind::CtrlBreak, now);
            return;
        }
        break;
    }
    case '~':
        key = TildeKey(Field(p, 0, 0, 0));
        break;
    case 'Z':
        key = Key(ScanTab, false, TerminalShift);
        break;
    default:
        key = LetterKey(p.final);
        break;
    }
    key.modifiers |= mods;
    KeyEvent(in, key, event, ctrl, now);
}

void DispatchSs3(TerminalInput& in, uint8_t final, int64_t now) {
    TerminalKey key = LetterKey(final);
    if (final == 'M') key = Key(ScanEnter, true);
    // The keypad in application mode: digits p..y, and . + - * /.
    constexpr uint8_t PadDigits[10] = {ScanInsert, ScanEnd,   ScanDown, ScanPgDn, ScanLeft,
                                       ScanCentre, ScanRight, ScanHome, ScanUp,   ScanPgUp};
    if (final >= 'p' && final <= 'y') key = Key(PadDigits[final - 'p']);
    if (final == 'n') key = Key(ScanDelete);
    if (final == 'k') key = Key(0x4E);
    if (final == 'm') key = Key(0x4A);
    if (final == 'j') key = Key(0x37);
    if (final == 'o') key = Key(0x35, true);
    KeyEvent(in, key, 1, false, now);
}

int HexDigit(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "rgb:R/G/B" with one to four hex digits each, as 0..255 values.
bool ParseRgb(const uint8_t* text, int length, int32_t rgb[3]) {
    if (length < 4 || std::memcmp(text, "rgb:", 4) != 0) return false;
    int at = 4;
    for (int c = 0; c < 3; ++c) {
        int32_t value = 0, digits = 0;
        while (at < length && HexDigit(text[at]) >= 0 && digits < 4) {
            value = value * 16 + HexDigit(text[at++]);
            ++digits;
        }
        if (digits == 0) return false;
        const int32_t top = (1 << (4 * digits)) - 1;
        rgb[c] = (value * 255 + top / 2) / top;
        if (c < 2) {
            if (at >= length || text[at] != '/') return false;
            ++at;
        }
    }
    return true;
}

bool Contains(const uint8_t* text, int length, const char* needle) {
    const int n = static_cast<int>(std::strlen(needle));
    for (int i = 0; i + n <= length; ++i) {
        if (std::memcmp(text + i, needle, static_cast<size_t>(n)) == 0) return true;
    }
    return false;
}

// A string (OSC, DCS...) without its introducer and terminator.
void DispatchString(TerminalInput& in, uint8_t kind, const uint8_t* text, int length, int64_t now) {
    if (kind == ']' && length > 2 && text[0] == '4' && text[1] == ';') {
        int at = 2;
        int32_t index = 0;
        while (at < length && text[at] >= '0' && text[at] <= '9') {
            index = index * 10 + (text[at++] - '0');
            if (index > 255) return;
        }
        if (at >= length || text[at] != ';') return;
        ++at;
        int32_t rgb[3];
        if (ParseRgb(text + at, length - at, rgb)) {
            QueueReply(in, TerminalReplyKind::PaletteColour, now, index, rgb[0], rgb[1], rgb[2]);
        }
        return;
    }
    if (kind == 'P' && length >= 3 && text[1] == '$' && text[2] == 'r') {
        const bool valid = text[0] == '1';
        const bool direct =
            valid && (Contains(text, length, "1:2:3") || Contains(text, length, "1;2;3"));
        QueueReply(in, TerminalReplyKind::SgrReport, now, direct ? 1 : 0);
    }
}

void ClearSequence(TerminalInput& in) {
    in.sequenceLength = 0;
    in.sequenceTooLong = false;
}

void StartSequence(TerminalInput& in, int64_t now) {
    in.sequence[0] = Esc;
    in.sequenceLength = 1;
    in.sequenceTooLong = false;
    in.sequenceStart = now;
}

void Append(TerminalInput& in, uint8_t b) {
    if (in.sequenceLength < TerminalSequenceCapacity) {
        in.sequence[in.sequenceLength++] = b;
    } else {
        in.sequenceTooLong = true;
    }
}

bool IsStringIntroducer(uint8_t b) {
    return b == ']' || b == 'P' || b == '_' || b == '^' || b == 'X';
}

void FeedByte(TerminalInput& in, uint8_t b, int64_t now) {
    if (in.sequenceLength == 0) {
        if (b == Esc) {
            StartSequence(in, now);
        } else {
            GroundByte(in, b, false, now);
        }
        return;
    }
    uint8_t* s = in.sequence;
    const int n = in.sequenceLength;
    if (n == 1) { // after an Esc
        if (b == '[' || b == 'O' || IsStringIntroducer(b)) {
            Append(in, b);
        } else if (b == Esc) { // Esc Esc: the first is the Esc key
            ClearSequence(in);
            KeyEvent(in, Key(ScanEsc), 1, false, now);
            StartSequence(in, now);
        } else { // Alt and a key
            ClearSequence(in);
            GroundByte(in, b, true, now);
        }
        return;
    }
    if (s[1] == '[') {
        if (n == 3 && s[2] == '[') { // the Linux console's F1-F5: CSI [ A..E
            ClearSequence(in);
            if (b >= 'A' && b <= 'E') {
                KeyEvent(in, Key(static_cast<uint8_t>(ScanF1 + b - 'A')), 1, false, now);
            }
            return;
        }
        if (n == 2 && b == '[') {
            Append(in, b);
        } else if (b >= 0x20 && b <= 0x3F) {
            Append(in, b);
        } else if (b >= 0x40 && b <= 0x7E) {
            Append(in, b);
            if (!in.sequenceTooLong) DispatchCsi(in, s + 2, in.sequenceLength - 2, now);
            ClearSequence(in);
        } else { // a control inside: the sequence is cut off
            ClearSequence(in);
            FeedByte(in, b, now);
        }
        return;
    }
    if (s[1] == 'O') {
        ClearSequence(in);
        if (b >= 0x40 && b <= 0x7E) {
            DispatchSs3(in, b, now);
        } else {
            FeedByte(in, b, now);
        }
        return;
    }
    // A string, ended by BEL or ST (Esc \).
    if (b == 0x07) {
        if (!in.sequenceTooLong) DispatchString(in, s[1], s + 2, n - 2, now);
        ClearSequence(in);
        return;
    }
    if (s[n - 1] == Esc && !in.sequenceTooLong) {
        if (b == '\\') {
            DispatchString(in, s[1], s + 2, n - 3, now);
            ClearSequence(in);
        } else { // cut off by a new sequence
            ClearSequence(in);
            StartSequence(in, now);
            FeedByte(in, b, now);
        }
        return;
    }
    if (in.sequenceTooLong) { // skipping: only the terminator matters
        if (b == '\\' && in.sequence[0] == Esc) {
            ClearSequence(in);
        } else {
            in.sequence[0] = b == Esc ? Esc : 0; // remembers an Esc just seen
        }
        return;
    }
    Append(in, b);
}

} // namespace

void TerminalInputReset(TerminalInput& input, bool kittyKeys) {
    std::memset(&input, 0, sizeof input);
    input.kittyKeys = kittyKeys;
    input.lastDue = INT64_MIN;
}

size_t TerminalInputFeed(TerminalInput& input, const uint8_t* bytes, size_t count, int64_t now) {
    TerminalInputAdvance(input, now);
    size_t taken = 0;
    // One byte queues at most a release and a press with their modifiers: 10 bytes.
    while (taken < count && EventRoom(input, 16)) FeedByte(input, bytes[taken++], now);
    return taken;
}

void TerminalInputAdvance(TerminalInput& input, int64_t now) {
    if (!EventRoom(input, 16)) return;
    if (input.sequenceLength == 1 && now - input.sequenceStart >= TerminalEscMicros) {
        ClearSequence(input);
        KeyEvent(input, Key(ScanEsc), 1, false, now);
    } else if (input.sequenceLength > 1 && now - input.sequenceStart >= TerminalStaleMicros) {
        ClearSequence(input);
    }
    if (input.down && now >= input.releaseAt) ReleaseLegacy(input, input.releaseAt);
}

int64_t TerminalInputNextDeadline(const TerminalInput& input) {
    int64_t next = INT64_MAX;
    if (input.replyCount > 0) next = input.replies[input.replyHead].due;
    if (input.eventCount > 0) next = Min(next, input.events[input.eventHead].due);
    if (input.sequenceLength == 1) next = Min(next, input.sequenceStart + TerminalEscMicros);
    if (input.sequenceLength > 1) next = Min(next, input.sequenceStart + TerminalStaleMicros);
    if (input.down) next = Min(next, input.releaseAt);
    return next;
}

bool TerminalInputTake(TerminalInput& input, int64_t now, TerminalEvent& event) {
    if (input.replyCount > 0) {
        event = input.replies[input.replyHead];
        input.replyHead = (input.replyHead + 1) % TerminalReplyCapacity;
        --input.replyCount;
        return true;
    }
    if (input.eventCount > 0 && input.events[input.eventHead].due <= now) {
        event = input.events[input.eventHead];
        input.eventHead = (input.eventHead + 1) % TerminalEventCapacity;
        --input.eventCount;
        return true;
    }
    return false;
}

void TerminalInputReleaseAll(TerminalInput& input, int64_t now) {
    ReleaseLegacy(input, now);
    input.lastKeyValid = false;
    for (int i = 0; i < input.downCount; ++i) {
        const TerminalDownKey& k = input.downKeys[i];
        QueueScan(input, k.scan, k.extended, true, Max(now, k.makeDue + TerminalTapMicros));
    }
    input.downCount = 0;
}
