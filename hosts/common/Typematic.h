// The repeats of a held key, made by the host the way a PC keyboard makes them: the key
// pressed last repeats its make code, first after the typematic delay, then once a period,
// until it is released. Pressing another key stops the repeats of the one before. The host
// passes its clock and the delay and period the program set through the keyboard BIOS; a host
// that comes late gets one repeat and the rest of the missed ones are dropped, as a keyboard
// whose buffer is full drops them.
#pragma once

#include <cstdint>

inline constexpr int64_t TypematicNever = INT64_MAX;

// A key as the keyboard sends it: its set-1 make code and whether E0h comes before it.
struct TypematicKey {
    uint8_t scan;
    bool extended;
};

struct Typematic {
    bool holding;     // a key repeats
    TypematicKey key; // that key
    int64_t nextRepeat;
};

// No key held.
void TypematicReset(Typematic& typematic);

// `key` went down at `now`: it repeats from now + delay on.
void TypematicPress(Typematic& typematic, TypematicKey key, int64_t now, int64_t delayMicros);

// `key` went up: its repeats end (a release of another key changes nothing).
void TypematicRelease(Typematic& typematic, TypematicKey key);

// When the next repeat is due, TypematicNever when no key repeats.
int64_t TypematicNextRepeat(const Typematic& typematic);

// When a host sleeping until `deadline` has to wake for the repeats: at the next repeat, but
// where the sleep ends at a retrace that the program reads after (KeyGateReadAfterSleep), not
// for a repeat due before then: it goes at the delivery at the deadline, and the program, asleep
// until then, sees it the same. A host then wakes once a retrace while a key repeats, not once
// more for each repeat. TypematicNever when no wake is needed for them.
int64_t TypematicWake(const Typematic& typematic, int64_t deadline, bool retrace);

// Takes the repeat due at `now`, if there is one: true with its key. The one after it comes a
// period later; repeats that `now` has already passed are not made up.
bool TypematicTakeRepeat(Typematic& typematic, int64_t now, int64_t periodMicros,
                         TypematicKey& key);
