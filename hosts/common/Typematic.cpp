/*
 * Keeps one held key and the time its next repeat is due: a press sets both, a matching release
 * clears them, and each repeat taken moves the time on.
 */
#include "hosts/common/Typematic.h"

void TypematicReset(Typematic& typematic) {
    typematic = Typematic{false, {0, false}, TypematicNever};
}

void TypematicPress(Typematic& typematic, TypematicKey key, int64_t now, int64_t delayMicros) {
    typematic.holding = true;
    typematic.key = key;
    typematic.nextRepeat = now + (delayMicros > 0 ? delayMicros : 0);
}

void TypematicRelease(Typematic& typematic, TypematicKey key) {
    // The prefix counts too, as two keys can share a make code and differ only in E0h.
    if (!typematic.holding || typematic.key.scan != key.scan ||
        typematic.key.extended != key.extended) {
        return;
    }
    TypematicReset(typematic);
}

int64_t TypematicNextRepeat(const Typematic& typematic) {
    return typematic.holding ? typematic.nextRepeat : TypematicNever;
}

int64_t TypematicWake(const Typematic& typematic, int64_t deadline, bool retrace) {
    const int64_t next = TypematicNextRepeat(typematic);
    return retrace && next <= deadline ? TypematicNever : next;
}

bool TypematicTakeRepeat(Typematic& typematic, int64_t now, int64_t periodMicros,
                         TypematicKey& key) {
    if (!typematic.holding || now < typematic.nextRepeat) return false;
    key = typematic.key;
    // At least 1, so that the division below is never by zero.
    const int64_t period = periodMicros > 0 ? periodMicros : 1;
    typematic.nextRepeat += period;
    // Due at 100 with period 30, taken at 175: 130 has passed too, so two more periods give 190,
    // later than now.
    if (typematic.nextRepeat <= now) {
        // Late by more than a period: the next repeat keeps to the period's grid.
        typematic.nextRepeat += ((now - typematic.nextRepeat) / period + 1) * period;
    }
    return true;
}
