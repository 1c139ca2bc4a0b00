// The terminal's keyboard as a PC keyboard: turns the bytes a terminal sends into the scan code
// set 1 bytes a PC keyboard would send, with the moments they take effect. A pure decoder: no
// I/O and no clock; the caller passes the time with every call.
//
// Two kinds of terminal:
// - Terminals that speak the kitty keyboard protocol, with flags 1|2|8 pushed (disambiguate,
//   event types, every key as an escape code): press, repeat and release arrive and become
//   make, make and break codes.
// - Every other terminal sends a key's sequence on a press and on each of its own auto-repeats,
//   and nothing on release. The decoder infers the holding: a key stays down while the
//   repeats keep coming and is let go when they stop. The first arrival is taken as a tap (the
//   key is let go one frame later, so the PC sees it down for exactly one retrace); once the
//   repeats come at the terminal's repeat rate the key stays down until the next repeat is
//   later than their arrivals so far allow. The repeats are made on a steady clock and reach
//   the reader late by a varying delay (a network's jitter, a multiplexer that hands two over
//   at once): a line fitted to their arrivals gives the interval and when the next one is due
//   at the earliest, the spread of their lateness around it the jitter, and the key is let go
//   once the next repeat is that spread (and a little more) past its earliest moment, but no
//   sooner than 1.5 intervals after the last one. The jitter learned in one hold carries to
//   the next (a link's jitter lasts); before any is known, the first few repeats of a hold
//   keep the key down as long as an auto-repeat gap may be. So on a steady link the key is
//   let go within half an interval of the moment the next repeat would have come; on one
//   with jitter, within the jitter's worth of it, and no repeat that comes within the jitter
//   finds the key let go.
//
// Whatever the bytes, the PC sees whole keys (an E0h prefix is always followed by its key), in
// the order of their moments, and every key it sees pressed is released again: by the
// terminal's release, at the end of its inferred holding, or by TerminalInputReleaseAll.
//
// The terminal's answers to the host's queries (device attributes, mode reports, keyboard
// flags, palette colours, SGR settings, the colour stack) come out as replies, apart from the
// keys. Sequences the decoder does not know are skipped whole.
#pragma once

#include <cstddef>
#include <cstdint>

// One frame of the 70 Hz refresh: the least time a key is seen down.
inline constexpr int64_t TerminalTapMicros = 1000000 / 70 + 1;
// An Esc byte with nothing after it for this long is the Esc key.
inline constexpr int64_t TerminalEscMicros = 50000;
// Two arrivals of the same key at most this far apart are the terminal's auto-repeat; a
// longer gap (a new press, or the terminal's initial repeat delay) starts over with a tap.
inline constexpr int64_t TerminalRepeatGapMicros = 125000;
// Bounds of the time a repeating key is kept down after its last arrival.
inline constexpr int64_t TerminalHoldMinMicros = 2 * TerminalTapMicros;
inline constexpr int64_t TerminalHoldMaxMicros = 250000;
// The arrivals of a hold that its fit is made from (the last ones), and the fewest repeat
// gaps from which its lateness is taken as the jitter.
inline constexpr int TerminalArrivalCapacity = 128;
inline constexpr int TerminalJitterFitGaps = 6;
// Beyond the learned spread of the lateness: the error of its estimate.
inline constexpr int64_t TerminalJitterMarginMicros = 10000;
// An unfinished escape sequence or string is dropped after this long.
inline constexpr int64_t TerminalStaleMicros = 1000000;
// The PC's BIOS keeps at most 15 keys that the program has not read; a key typed beyond them
// is lost. The decoder keeps no more waiting: a key pressed while 15 wait before it (each
// takes a frame at least) is dropped, so a flood never makes the PC's keys late, nor holds
// Ctrl-C back.
inline constexpr int TerminalKeysAhead = 15;
// A bracketed paste that is not ended within this long after its last byte is over.
inline constexpr int64_t TerminalPasteStaleMicros = 1000000;

enum class TerminalEventKind : uint8_t {
    Scan,      // `scan`: one byte of scan code set 1 (an E0h prefix is a byte of its own)
    CtrlBreak, // Ctrl-C or Ctrl-Break
    Suspend,   // Ctrl-Z: the user stops the program, as the terminal's suspend key does
    Reply      // an answer to a query, see `reply`
};

enum class TerminalReplyKind : uint8_t {
    DeviceAttributes,    // CSI ? ... c (DA1): values[0] the first parameter
    ModeReport,          // CSI ? mode ; state $ y (DECRQM): values[0] mode, values[1] state
    KeyboardFlags,       // CSI ? flags u: values[0] flags
    PaletteColour,       // OSC 4 ; index ; rgb:... : values[0] index, values[1..3] red, green, blue
                         // 0..255
    SgrReport,           // DCS 1 $ r ... m: values[0] 1 when it holds direct colour 1, 2, 3
    ColourStack,         // CSI ... # Q (XTREPORTCOLORS): values[0], values[1] its parameters
    CursorPosition,      // CSI row ; column R, while `cursorReports` is set: values[0] row,
                         // values[1] column, from 1
    SecondaryAttributes, // CSI > kind ; version ; ... c (DA2): values[0] kind, values[1]
                         // version
    TerminalName         // DCS > | name ST (XTVERSION): the first 16 bytes of the name in
                         // `values`, as bytes, NUL-padded
};

struct TerminalEvent {
    int64_t due; // when it takes effect
    TerminalEventKind kind;
    uint8_t scan;
    TerminalReplyKind reply;
    int32_t values[4];
};

inline constexpr int TerminalEventCapacity = 512;
// The probes are answered with up to 40 replies in one read (colours 0-15 twice among them).
inline constexpr int TerminalReplyCapacity = 64;
inline constexpr int TerminalSequenceCapacity = 300;
// Every key there is: 128 scan codes, with and without the E0h prefix. The table of keys down
// cannot fill, so no key is forgotten while it is down.
inline constexpr int TerminalDownCapacity = 256;

// A PC key: scan code, E0h prefix, and the modifiers (TerminalShift...) held with it.
struct TerminalKey {
    uint8_t scan;
    bool extended;
    uint8_t modifiers;
};

inline constexpr uint8_t TerminalShift = 1;
inline constexpr uint8_t TerminalAlt = 2;
inline constexpr uint8_t TerminalCtrl = 4;

struct TerminalDownKey {
    uint8_t scan;
    bool extended;
    int64_t makeDue; // when its last make code takes effect
};

struct TerminalInput {
    bool kittyKeys;     // the terminal reports press, repeat and release
    bool cursorReports; // CSI row ; column R is a cursor position report, not a key
    // Within a bracketed paste (CSI 200 ~ ... CSI 201 ~): what is pasted is no keys, and the
    // whole of it is dropped.
    bool pasting;
    int64_t pasteLast; // when its last byte came

    // The escape sequence or string being read.
    uint8_t sequence[TerminalSequenceCapacity];
    int sequenceLength;
    bool sequenceTooLong; // the rest of it is skipped
    int64_t sequenceStart;

    // Key bytes, in the order they take effect (a ring).
    TerminalEvent events[TerminalEventCapacity];
    int eventHead;
    int eventCount;
    int64_t lastDue;
    // Replies and breaks, which wait for no key (a ring).
    TerminalEvent replies[TerminalReplyCapacity];
    int replyHead;
    int replyCount;

    // Legacy terminals: the last key that arrived and its inferred holding.
    TerminalKey lastKey;
    bool lastKeyValid;
    int64_t lastArrival;
    // The arrivals of the repeats of the key now held (a ring), from the first of them.
    int64_t arrivals[TerminalArrivalCapacity];
    int arrivalHead;
    int arrivalCount;
    int64_t repeatInterval; // fitted to them, as their lateness
    int64_t jitter;         // learned from a hold before: the spread of the lateness
    bool jitterKnown;
    bool down;       // its make went out and its break has not
    int64_t makeDue; // when its make takes effect
    int64_t releaseAt;

    // Kitty terminals: the keys down now, in the order they were pressed.
    TerminalDownKey downKeys[TerminalDownCapacity];
    int downCount;
    int downBytes; // the bytes of their breaks, which the event queue keeps free
};

// Empties the decoder: no key down, nothing queued.
void TerminalInputReset(TerminalInput& input, bool kittyKeys);

// The bytes that arrived at `now`. Returns how many were taken: fewer than `count` only when
// the queue is nearly full, and then the caller takes events and feeds the rest.
size_t TerminalInputFeed(TerminalInput& input, const uint8_t* bytes, size_t count, int64_t now);

// Lets the decoder's time reach `now`: a key whose repeats stopped is let go; from a terminal
// without the kitty protocol, an Esc waiting longer than TerminalEscMicros becomes the Esc key
// and a stale unfinished sequence is dropped. (A kitty terminal sends every key as a whole
// sequence: what is unfinished waits for its rest, or for the next key to cut it off.)
void TerminalInputAdvance(TerminalInput& input, int64_t now);

// The next moment at which an event becomes due or Advance has something to do; INT64_MAX
// when nothing is waiting.
int64_t TerminalInputNextDeadline(const TerminalInput& input);

// Takes the next event due at `now` (replies and breaks first); false when there is none.
bool TerminalInputTake(TerminalInput& input, int64_t now, TerminalEvent& event);

// Lets every key that is down go at `now` (the terminal lost the keys, e.g. after a resize
// notice or a stop): their breaks are queued.
void TerminalInputReleaseAll(TerminalInput& input, int64_t now);
