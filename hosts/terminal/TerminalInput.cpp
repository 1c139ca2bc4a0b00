#include "hosts/terminal/TerminalInput.h"

#include "hosts/common/HeldKeys.h"
#include "hosts/common/ScanCodes.h"

#include <cstring>

namespace {

constexpr uint8_t Esc = 0x1B;

// Scan codes beyond the named ones the hosts share.
constexpr uint8_t ScanPadStar = 0x37, ScanPadMinus = 0x4A, ScanPadPlus = 0x4E, ScanZ = 0x2C;
// With the E0h prefix.
constexpr uint8_t ScanPrintScreen = 0x37, ScanPadSlash = 0x35, ScanLeftWindows = 0x5B;
constexpr uint8_t ScanRightWindows = 0x5C, ScanMenu = 0x5D;
constexpr uint8_t Released = ScanBreakBit;

constexpr TerminalKey Key(uint8_t scan, bool extended = false, uint8_t modifiers = 0) {
    return TerminalKey{scan, extended, modifiers};
}
constexpr TerminalKey NoKey = Key(0);

// --- key tables ----------------------------------------------------------------------------------

// A number or byte a terminal sends for a key, and the PC key it stands for.
struct CodedKey {
    int32_t code;
    TerminalKey key;
};

// Control bytes outside any sequence. Ctrl and a letter, and the printable characters, go
// through the US layout.
constexpr CodedKey ControlKeys[] = {
    {0x0D, Key(ScanEnter)},     {0x0A, Key(ScanEnter)},
    {0x09, Key(ScanTab)},       {0x08, Key(ScanBackspace)},
    {0x7F, Key(ScanBackspace)}, {0x00, Key(ScanSpace, false, TerminalCtrl)},
};

// The final byte of `CSI letter`, `CSI 1 ; modifiers letter` and `SS3 letter`.
constexpr CodedKey LetterKeys[] = {
    {'A', Key(ScanUp, true)},    {'B', Key(ScanDown, true)},
    {'C', Key(ScanRight, true)}, {'D', Key(ScanLeft, true)},
    {'H', Key(ScanHome, true)},  {'F', Key(ScanEnd, true)},
    {'E', Key(ScanCentre)},      {'P', Key(ScanF1)},
    {'Q', Key(ScanF1 + 1)},      {'R', Key(ScanF1 + 2)},
    {'S', Key(ScanF1 + 3)},      {'Z', Key(ScanTab, false, TerminalShift)}, // back tab
};

// The keypad in application mode: `SS3 final` beyond the letters.
constexpr CodedKey KeypadKeys[] = {
    {'M', Key(ScanEnter, true)}, {'p', Key(ScanInsert)},
    {'q', Key(ScanEnd)},         {'r', Key(ScanDown)},
    {'s', Key(ScanPgDn)},        {'t', Key(ScanLeft)},
    {'u', Key(ScanCentre)},      {'v', Key(ScanRight)},
    {'w', Key(ScanHome)},        {'x', Key(ScanUp)},
    {'y', Key(ScanPgUp)},        {'n', Key(ScanDelete)},
    {'k', Key(ScanPadPlus)},     {'m', Key(ScanPadMinus)},
    {'j', Key(ScanPadStar)},     {'o', Key(ScanPadSlash, true)},
};

// The number of `CSI number ~`: xterm, VTE, tmux, rxvt and the Linux console.
constexpr CodedKey TildeKeys[] = {
    {1, Key(ScanHome, true)},   {7, Key(ScanHome, true)}, {2, Key(ScanInsert, true)},
    {3, Key(ScanDelete, true)}, {4, Key(ScanEnd, true)},  {8, Key(ScanEnd, true)},
    {5, Key(ScanPgUp, true)},   {6, Key(ScanPgDn, true)}, {11, Key(ScanF1)},
    {12, Key(ScanF1 + 1)},      {13, Key(ScanF1 + 2)},    {14, Key(ScanF1 + 3)},
    {15, Key(ScanF1 + 4)},      {17, Key(ScanF1 + 5)},    {18, Key(ScanF1 + 6)},
    {19, Key(ScanF1 + 7)},      {20, Key(ScanF1 + 8)},    {21, Key(ScanF1 + 9)},
    {23, Key(ScanF11)},         {24, Key(ScanF12)},       {57427, Key(ScanCentre)},
};

// The kitty protocol's key codes of `CSI code u` that are no printable character: the
// control characters of their keys and the private-use functional keys. The keypad's keys
// come as digits and operators with Num Lock on, and as cursor keys with it off.
constexpr CodedKey KittyKeys[] = {
    {27, Key(ScanEsc)},
    {13, Key(ScanEnter)},
    {9, Key(ScanTab)},
    {127, Key(ScanBackspace)},
    {8, Key(ScanBackspace)},
    {57358, Key(ScanCapsLock)},
    {57359, Key(ScanScrollLock)},
    {57360, Key(ScanNumLock)},
    {57361, Key(ScanPrintScreen, true)},
    {57363, Key(ScanMenu, true)},
    {57441, Key(ScanLeftShift)},
    {57442, Key(ScanCtrl)},
    {57443, Key(ScanAlt)},
    {57444, Key(ScanLeftWindows, true)},
    {57447, Key(ScanRightShift)},
    {57448, Key(ScanCtrl, true)},
    {57449, Key(ScanAlt, true)},
    {57450, Key(ScanRightWindows, true)},
    {57399, Key(ScanInsert)},
    {57400, Key(ScanEnd)},
    {57401, Key(ScanDown)},
    {57402, Key(ScanPgDn)},
    {57403, Key(ScanLeft)},
    {57404, Key(ScanCentre)},
    {57405, Key(ScanRight)},
    {57406, Key(ScanHome)},
    {57407, Key(ScanUp)},
    {57408, Key(ScanPgUp)},
    {57409, Key(ScanDelete)},
    {57410, Key(ScanPadSlash, true)},
    {57411, Key(ScanPadStar)},
    {57412, Key(ScanPadMinus)},
    {57413, Key(ScanPadPlus)},
    {57414, Key(ScanEnter, true)},
    {57417, Key(ScanLeft, true)},
    {57418, Key(ScanRight, true)},
    {57419, Key(ScanUp, true)},
    {57420, Key(ScanDown, true)},
    {57421, Key(ScanPgUp, true)},
    {57422, Key(ScanPgDn, true)},
    {57423, Key(ScanHome, true)},
    {57424, Key(ScanEnd, true)},
    {57425, Key(ScanInsert, true)},
    {57426, Key(ScanDelete, true)},
    {57427, Key(ScanCentre)},
};

// Kitty's Pause key: with Ctrl, the Break key.
constexpr int32_t KittyPause = 57362;

template <size_t N> TerminalKey FindKey(const CodedKey (&table)[N], int32_t code) {
    for (const CodedKey& k : table) {
        if (k.code == code) return k.key;
    }
    return NoKey;
}

// Every key of a table is a key (a make code below 80h, so that its break is distinct and the
// table of keys down has a place for it), and no code stands for two keys.
template <size_t N> constexpr bool WellFormed(const CodedKey (&table)[N]) {
    for (size_t i = 0; i < N; ++i) {
        if (table[i].key.scan == 0 || table[i].key.scan >= Released) return false;
        for (size_t j = 0; j < i; ++j) {
            if (table[j].code == table[i].code) return false;
        }
    }
    return true;
}
static_assert(WellFormed(ControlKeys) && WellFormed(LetterKeys) && WellFormed(KeypadKeys) &&
              WellFormed(TildeKeys) && WellFormed(KittyKeys));
static_assert(2 * Released <= TerminalDownCapacity, "room for every key there is");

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

// The bytes of a key's break, with those of the modifiers pressed with it.
int BreakByteCount(const TerminalKey& key) {
    const uint8_t m = key.modifiers;
    return (key.extended ? 2 : 1) + ((m & TerminalShift) ? 1 : 0) + ((m & TerminalAlt) ? 1 : 0) +
           ((m & TerminalCtrl) ? 1 : 0);
}

// The queue always keeps room for the breaks of every key down: letting keys go (at the end of
// a hold, on a release, by a release of them all) never finds it full.
int ReservedBytes(const TerminalInput& in) {
    return in.downBytes + (in.down ? BreakByteCount(in.lastKey) : 0);
}

bool EventRoom(const TerminalInput& in, int needed) {
    return in.eventCount + ReservedBytes(in) + needed <= TerminalEventCapacity;
}

// One byte fed queues at most a release (from the reserve) and a press with its modifiers,
// five bytes, which reserve as many for their release.
constexpr int FeedRoom = 16;

void QueueByte(TerminalInput& in, uint8_t byte, int64_t due) {
    due = Max(due, in.lastDue);
    TerminalEvent& e = in.events[(in.eventHead + in.eventCount) % TerminalEventCapacity];
    std::memset(&e, 0, sizeof e);
    e.due = due;
    e.kind = TerminalEventKind::Scan;
    e.scan = byte;
    ++in.eventCount;
    in.lastDue = due;
}

// A key's make or break code, with its E0h prefix: both or, were the queue full, neither.
void QueueScan(TerminalInput& in, uint8_t scan, bool extended, bool release, int64_t due) {
    const PcKey key{scan, extended};
    const KeyBytes bytes = release ? BreakBytes(key) : MakeBytes(key);
    if (in.eventCount + bytes.count > TerminalEventCapacity) return;
    for (int i = 0; i < bytes.count; ++i) QueueByte(in, bytes.bytes[i], due);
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

// The keys waiting fill the PC's key buffer already: a new one is dropped.
bool KeysBehind(const TerminalInput& in, int64_t now) {
    return in.lastDue > now && in.lastDue - now >= TerminalKeysAhead * TerminalTapMicros;
}

// --- legacy terminals: inferred holding ----------------------------------------------------------

void ReleaseLegacy(TerminalInput& in, int64_t due) {
    if (!in.down) return;
    in.down = false; // its reserve is what the release takes
    QueueRelease(in, in.lastKey, Max(due, in.makeDue + TerminalTapMicros));
}

// --- legacy terminals: the repeats' clock and their jitter -------------------------------------

void AddArrival(TerminalInput& in, int64_t at) {
    const int slot = (in.arrivalHead + in.arrivalCount) % TerminalArrivalCapacity;
    in.arrivals[slot] = at;
    if (in.arrivalCount < TerminalArrivalCapacity) {
        ++in.arrivalCount;
    } else {
        in.arrivalHead = (in.arrivalHead + 1) % TerminalArrivalCapacity;
    }
}

int64_t ArrivalAt(const TerminalInput& in, int i) {
    return in.arrivals[(in.arrivalHead + i) % TerminalArrivalCapacity];
}

// The repeats' own clock, fitted to their arrivals (least squares, arrival i against i): the
// interval, the moment the next is due at the earliest (the line through the earliest
// arrival), and the spread of the lateness, unbiased for a spread drawn evenly over a range.
struct RepeatClock {
    double interval;
    double nextEarliest; // from the first arrival
    double spread;
};

RepeatClock FitRepeats(const TerminalInput& in) {
    const int n = in.arrivalCount;
    const int64_t origin = ArrivalAt(in, 0);
    double meanX = (n - 1) / 2.0, meanY = 0;
    for (int i = 0; i < n; ++i) meanY += static_cast<double>(ArrivalAt(in, i) - origin);
    meanY /= n;
    double sxy = 0, sxx = 0;
    for (int i = 0; i < n; ++i) {
        const double dx = i - meanX;
        sxy += dx * (static_cast<double>(ArrivalAt(in, i) - origin) - meanY);
        sxx += dx * dx;
    }
    RepeatClock clock{};
    clock.interval = sxx > 0 ? sxy / sxx : 0;
    const double intercept = meanY - clock.interval * meanX;
    double least = 0, most = 0;
    for (int i = 0; i < n; ++i) {
        const double late =
            static_cast<double>(ArrivalAt(in, i) - origin) - intercept - clock.interval * i;
        if (i == 0 || late < least) least = late;
        if (i == 0 || late > most) most = late;
    }
    clock.nextEarliest = intercept + clock.interval * n + least;
    const int gaps = n - 1;
    clock.spread = gaps > 1 ? (most - least) * (gaps + 1) / (gaps - 1) : 0;
    return clock;
}

// The hold over: what its repeats tell of the jitter is kept for the next hold.
void EndHold(TerminalInput& in) {
    if (in.arrivalCount - 1 >= TerminalJitterFitGaps) {
        in.jitter = static_cast<int64_t>(FitRepeats(in).spread);
        in.jitterKnown = true;
    }
    in.arrivalCount = 0;
    in.arrivalHead = 0;
}

// When a key whose repeats arrived up to `now` is let go, unless another comes first.
int64_t HoldUntil(TerminalInput& in, int64_t now) {
    const RepeatClock clock = FitRepeats(in);
    const int64_t interval = static_cast<int64_t>(clock.interval);
    in.repeatInterval = interval;
    double spread;
    if (in.arrivalCount - 1 < TerminalJitterFitGaps) {
        // Too few repeats to tell their jitter: what an earlier hold told, else as long as an
        // auto-repeat gap may be.
        spread =
            static_cast<double>(in.jitterKnown ? in.jitter : TerminalRepeatGapMicros - interval);
    } else {
        spread = clock.spread;
        if (in.jitterKnown && in.jitter > spread) spread = static_cast<double>(in.jitter);
    }
    const int64_t due = ArrivalAt(in, 0) + static_cast<int64_t>(clock.nextEarliest + spread) +
                        TerminalJitterMarginMicros;
    const int64_t hold = Max(due - now, interval + interval / 2);
    return now + Min(Max(hold, TerminalHoldMinMicros), TerminalHoldMaxMicros);
}

// A key's sequence arrived from a terminal that reports no releases.
void LegacyArrival(TerminalInput& in, const TerminalKey& key, int64_t now) {
    const bool same = in.lastKeyValid && SameKey(in.lastKey, key);
    const int64_t gap = same ? now - in.lastArrival : INT64_MAX;
    if (in.down && !same) ReleaseLegacy(in, now);
    if (KeysBehind(in, now)) return;
    // Within the hold, or soon enough after the last arrival: its auto-repeat.
    const bool repeating = same && (gap <= TerminalRepeatGapMicros || in.down);
    if (in.down && same) {
        QueueScan(in, key.scan, key.extended, false, now); // a repeat: the key's make alone
        in.makeDue = in.lastDue;
    } else {
        in.makeDue = QueuePress(in, key, now);
    }
    in.down = true;
    if (repeating) {
        if (in.arrivalCount == 0) AddArrival(in, in.lastArrival);
        AddArrival(in, now);
        in.releaseAt = Max(HoldUntil(in, now), in.makeDue + TerminalTapMicros);
    } else {
        EndHold(in);
        in.releaseAt = in.makeDue + TerminalTapMicros;
    }
    in.lastKey = key;
    in.lastKeyValid = true;
    in.lastArrival = now;
}

// --- kitty terminals: explicit events ----------------------------------------------------------

int FindDown(const TerminalInput& in, const TerminalKey& key) {
    for (int i = 0; i < in.downCount; ++i) {
        if (in.downKeys[i].scan == key.scan && in.downKeys[i].extended == key.extended) return i;
    }
    return -1;
}

// The table of keys down has a place for every key there is, so no key is ever forgotten
// while down; the keys stay in the order they were pressed.
void KittyEvent(TerminalInput& in, const TerminalKey& key, int event, int64_t now) {
    const int found = FindDown(in, key);
    if (event == 3) { // release: seen down for at least one frame
        if (found < 0) return;
        const int64_t due = Max(now, in.downKeys[found].makeDue + TerminalTapMicros);
        in.downBytes -= BreakByteCount(key);
        --in.downCount;
        std::memmove(in.downKeys + found, in.downKeys + found + 1,
                     sizeof in.downKeys[0] * static_cast<size_t>(in.downCount - found));
        QueueScan(in, key.scan, key.extended, true, due);
        return;
    }
    if (KeysBehind(in, now)) return;                   // a press is lost, a key down stays down
    QueueScan(in, key.scan, key.extended, false, now); // press or repeat: a make code
    int slot = found;
    if (slot < 0) {
        slot = in.downCount++;
        in.downKeys[slot].scan = key.scan;
        in.downKeys[slot].extended = key.extended;
        in.downBytes += BreakByteCount(key);
    }
    in.downKeys[slot].makeDue = in.lastDue;
}

// A key from a sequence: `event` 1 press, 2 repeat, 3 release. A kitty terminal also reports
// modifier keys by themselves, so the key is pressed without the modifiers of its sequence;
// so does a sequence that `reports` its release in a protocol of its own (win32-input-mode).
void KeyEvent(TerminalInput& in, TerminalKey key, int event, bool ctrl, int64_t now,
              bool reports = false) {
    if (key.scan == 0 || key.scan >= Released) return;
    if (in.pasting && event != 3) return; // a release still lets a key go
    // Ctrl-Z suspends, once however long it is held.
    if (ctrl && key.scan == ScanZ && !key.extended && event != 3) {
        if (event == 1) NewReply(in, TerminalEventKind::Suspend, now);
        return;
    }
    // Ctrl-C is Ctrl-Break. Its release lets go a C pressed before Ctrl, if there is one.
    if (ctrl && key.scan == ScanC && !key.extended && event != 3) {
        NewReply(in, TerminalEventKind::CtrlBreak, now);
        return;
    }
    if (in.kittyKeys || reports) {
        key.modifiers = 0;
        KittyEvent(in, key, event, now);
    } else if (event != 3) {
        LegacyArrival(in, key, now);
    }
}

// --- decoding ----------------------------------------------------------------------------------

// The key that types a printable ASCII character on the US layout; NoKey for others.
TerminalKey TypedCharacter(int32_t code) {
    uint8_t scan = 0;
    bool shift = false;
    if (code < 0x20 || code >= 0x7F || !UsLayoutKeyFor(static_cast<char>(code), scan, shift)) {
        return NoKey;
    }
    return Key(scan, false, shift ? TerminalShift : 0);
}

// A plain byte outside any sequence; `alt` when an Esc came just before it.
void GroundByte(TerminalInput& in, uint8_t b, bool alt, int64_t now) {
    if (in.pasting) return;
    if (b == 0x03) {
        NewReply(in, TerminalEventKind::CtrlBreak, now);
        return;
    }
    if (b == 0x1A) {
        NewReply(in, TerminalEventKind::Suspend, now);
        return;
    }
    TerminalKey key = FindKey(ControlKeys, b);
    if (key.scan == 0 && b >= 0x01 && b <= 0x1A) { // Ctrl and a letter
        key = TypedCharacter('a' + b - 1);
        key.modifiers = TerminalCtrl;
    }
    if (key.scan == 0) key = TypedCharacter(b);
    if (key.scan == 0) return; // other controls and bytes of UTF-8 text
    if (alt) key.modifiers |= TerminalAlt;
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

// Windows Terminal's win32-input-mode: CSI Vk ; Sc ; Uc ; Kd ; Cs ; Rc _, every key as the
// console's key event: its virtual key, its scan code (set 1, the make code), its character,
// down (1) or up (0), the control key state (0x100: an enhanced key, E0h-prefixed; 0x04 and
// 0x08: a Ctrl key held) and a repeat count. The make and break codes are the keyboard's own.
void DispatchWin32Key(TerminalInput& in, const CsiParameters& p, int64_t now) {
    constexpr int32_t CtrlHeld = 0x04 | 0x08, Enhanced = 0x100, VirtualCancel = 0x03;
    const int32_t virtualKey = Field(p, 0, 0, 0), scan = Field(p, 1, 0, 0);
    const int32_t character = Field(p, 2, 0, 0), down = Field(p, 3, 0, 0);
    const int32_t state = Field(p, 4, 0, 0);
    const bool ctrl = (state & CtrlHeld) != 0;
    if (virtualKey == VirtualCancel) { // Ctrl-Break
        if (down && !in.pasting) NewReply(in, TerminalEventKind::CtrlBreak, now);
        return;
    }
    // 60h and 61h are no key's make code: their breaks would be the E0h and E1h prefixes.
    if (scan <= 0 || scan >= Released || scan == 0x60 || scan == 0x61) {
        // No scan code: a character made up by the terminal (an input method, a paste), a
        // key without a release, as a legacy terminal's.
        if (down && !in.pasting) {
            const TerminalKey typed = TypedCharacter(character);
            if (typed.scan != 0) LegacyArrival(in, typed, now);
        }
        return;
    }
    const TerminalKey key = Key(static_cast<uint8_t>(scan), (state & Enhanced) != 0);
    const bool held = FindDown(in, key) >= 0;
    KeyEvent(in, key, down ? (held ? 2 : 1) : 3, ctrl, now, true);
}

void DispatchCsi(TerminalInput& in, const uint8_t* body, int length, int64_t now) {
    CsiParameters p;
    ParseCsi(body, length, p);
    if (p.prefix == 0 && p.intermediate == 0 && p.final == '_') {
        DispatchWin32Key(in, p, now);
        return;
    }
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
    if (p.prefix == '>' && p.final == 'c' && p.intermediate == 0) {
        QueueReply(in, TerminalReplyKind::SecondaryAttributes, now, Field(p, 0, 0, 0),
                   Field(p, 1, 0, 0));
        return;
    }
    if (p.prefix != 0) return;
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
    if (p.final == 'u') {
        const int32_t code = Field(p, 0, 0, 0);
        if (code == KittyPause && ctrl) { // Ctrl-Pause is Break
            if (event != 3) NewReply(in, TerminalEventKind::CtrlBreak, now);
            return;
        }
        key = FindKey(KittyKeys, code);
        if (key.scan == 0) key = TypedCharacter(code);
    } else if (p.final == '~') {
        const int32_t number = Field(p, 0, 0, 0);
        if (number == 200 || number == 201) { // a bracketed paste begins or ends
            in.pasting = number == 200;
            in.pasteLast = now;
            return;
        }
        key = FindKey(TildeKeys, number);
    } else {
        key = FindKey(LetterKeys, p.final);
    }
    key.modifiers |= mods;
    KeyEvent(in, key, event, ctrl, now);
}

void DispatchSs3(TerminalInput& in, uint8_t final, int64_t now) {
    TerminalKey key = FindKey(KeypadKeys, final);
    if (key.scan == 0) key = FindKey(LetterKeys, final);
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
    if (kind == 'P' && length >= 2 && text[0] == '>' && text[1] == '|') {
        TerminalEvent& e = NewReply(in, TerminalEventKind::Reply, now);
        e.reply = TerminalReplyKind::TerminalName;
        const int n = length - 2 < static_cast<int>(sizeof e.values)
                          ? length - 2
                          : static_cast<int>(sizeof e.values);
        std::memcpy(e.values, text + 2, static_cast<size_t>(n));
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

// Past the capacity the last place holds the last byte, which is all a skipped sequence's end
// needs: its final byte, or the Esc of a string terminator.
void Append(TerminalInput& in, uint8_t b) {
    if (in.sequenceLength < TerminalSequenceCapacity) {
        in.sequence[in.sequenceLength++] = b;
    } else {
        in.sequenceTooLong = true;
        in.sequence[TerminalSequenceCapacity - 1] = b;
    }
}

bool IsStringIntroducer(uint8_t b) {
    return b == ']' || b == 'P' || b == '_' || b == '^' || b == 'X';
}

void FeedByte(TerminalInput& in, uint8_t b, int64_t now) {
    if (in.pasting) {
        if (now - in.pasteLast >= TerminalPasteStaleMicros) in.pasting = false;
        in.pasteLast = now;
    }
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
        } else if (b == Esc) { // Esc Esc: the first is the Esc key (a kitty terminal's is a
                               // sequence of its own)
            ClearSequence(in);
            if (!in.kittyKeys) KeyEvent(in, Key(ScanEsc), 1, false, now);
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
    // A string, ended by BEL or ST (Esc \), or by an Esc alone: urxvt ends its answers with
    // the first byte of ST only, so an answer also ends where the next sequence starts. ST
    // also comes as its 8-bit byte 9Ch, or as C2h 9Ch from a terminal in UTF-8 mode; a 9Ch
    // after any other byte above 7Fh continues a UTF-8 character of the string's text.
    if (b == 0x07 || (b == 0x9C && s[n - 1] < 0x80 && s[n - 1] != Esc)) { // BEL, ST
        if (!in.sequenceTooLong) DispatchString(in, s[1], s + 2, n - 2, now);
        ClearSequence(in);
        return;
    }
    if (b == 0x9C && n > 2 && s[n - 1] == 0xC2) { // ST in UTF-8
        if (!in.sequenceTooLong) DispatchString(in, s[1], s + 2, n - 3, now);
        ClearSequence(in);
        return;
    }
    if (n > 2 && s[n - 1] == Esc) {
        if (!in.sequenceTooLong) DispatchString(in, s[1], s + 2, n - 3, now);
        if (b == '\\') {
            ClearSequence(in);
        } else {
            StartSequence(in, now);
            FeedByte(in, b, now);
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
    while (taken < count && EventRoom(input, FeedRoom)) FeedByte(input, bytes[taken++], now);
    return taken;
}

// Whether Advance would act on an unfinished sequence at some moment. A kitty terminal sends
// every key, Esc included, as a whole sequence: an Esc alone is the start of one whose rest is
// still on its way, however late, and an unfinished one is cut off by the next key's Esc.
bool SequenceTimes(const TerminalInput& input) {
    return !input.kittyKeys && input.sequenceLength > 0 && EventRoom(input, FeedRoom);
}

int64_t SequenceDeadline(const TerminalInput& input) {
    return input.sequenceStart +
           (input.sequenceLength == 1 ? TerminalEscMicros : TerminalStaleMicros);
}

void TerminalInputAdvance(TerminalInput& input, int64_t now) {
    if (input.down && now >= input.releaseAt) ReleaseLegacy(input, input.releaseAt);
    if (!SequenceTimes(input) || now < SequenceDeadline(input)) return;
    const bool esc = input.sequenceLength == 1;
    ClearSequence(input);
    if (esc) KeyEvent(input, Key(ScanEsc), 1, false, now);
}

int64_t TerminalInputNextDeadline(const TerminalInput& input) {
    int64_t next = INT64_MAX;
    if (input.replyCount > 0) next = input.replies[input.replyHead].due;
    if (input.eventCount > 0) next = Min(next, input.events[input.eventHead].due);
    if (SequenceTimes(input)) next = Min(next, SequenceDeadline(input));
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
    EndHold(input);
    input.lastKeyValid = false;
    const int count = input.downCount;
    input.downCount = 0;
    input.downBytes = 0;
    for (int i = 0; i < count; ++i) {
        const TerminalDownKey& k = input.downKeys[i];
        QueueScan(input, k.scan, k.extended, true, Max(now, k.makeDue + TerminalTapMicros));
    }
}
