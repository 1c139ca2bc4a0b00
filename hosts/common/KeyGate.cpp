#include "hosts/common/KeyGate.h"

#include "hosts/common/ScanCodes.h"
#include "toolkit/machine/MachineHost.h"

#include <cstring>

void KeyGateReset(KeyGate& gate) {
    gate = KeyGate{};
}

bool KeyGateRoom(const KeyGate& gate, int bytes) {
    return gate.backlogCount + bytes <= KeyGateCapacity;
}

void KeyGatePut(KeyGate& gate, uint8_t byte) {
    if (KeyGateRoom(gate)) gate.backlog[gate.backlogCount++] = byte;
}

bool KeyGateTake(KeyGate& gate, int64_t now, bool hidden, uint8_t& byte) {
    while (gate.backlogCount > 0) {
        const uint8_t b = gate.backlog[0];
        // An E0h prefix goes with the byte it belongs to, which tells whether it is a press.
        if (b == ScanExtendedPrefix && gate.backlogCount == 1) return false;
        const bool release = (b & 0x80) && b != 0xE0 && b != 0xE1;
        const bool releasePrefix = b == 0xE0 && gate.backlogCount > 1 && (gate.backlog[1] & 0x80);
        // A release waits while the make before it is unread: until the PC's read, or for a
        // program that waits for no retrace, a moment. Never when the read comes next: a host
        // that wakes late for the retrace finds the moment past, and the read would see the
        // release instead of the make.
        if ((release || releasePrefix) && gate.makeUnread &&
            (now < gate.makeSeenUntil || gate.readNext)) {
            return false;
        }
        if (!release && !releasePrefix && gate.readNext && !hidden) return false;
        std::memmove(gate.backlog, gate.backlog + 1, static_cast<size_t>(--gate.backlogCount));
        if (hidden && !release && !releasePrefix) continue;
        if (!(b & 0x80)) {
            gate.makeUnread = true;
            gate.makeSeenUntil = FrameStart(FrameAt(now) + 2) + KeyGateReadMicros;
        }
        byte = b;
        return true;
    }
    return false;
}

void KeyGatePutLocks(KeyGate& gate, KeyboardLocks locks) {
    gate.locks = locks;
    gate.locksWaiting = true;
}

bool KeyGateTakeLocks(KeyGate& gate, KeyboardLocks& locks) {
    if (!gate.locksWaiting || gate.backlogCount > 0) return false;
    gate.locksWaiting = false;
    locks = gate.locks;
    return true;
}

bool KeyGateReadAfterSleep(int64_t deadline) {
    return deadline == FrameStart(FrameAt(deadline));
}

void KeyGateBeforeRead(KeyGate& gate) {
    gate.readNext = true;
}

void KeyGateRead(KeyGate& gate) {
    gate.makeUnread = false;
    gate.readNext = false;
}

int64_t KeyGateDeadline(const KeyGate& gate) {
    if (gate.backlogCount == 0) return INT64_MAX;
    // A prefix alone waits for the byte it belongs to, which is put, not a moment.
    if (gate.backlogCount == 1 && gate.backlog[0] == ScanExtendedPrefix) return INT64_MAX;
    return gate.makeUnread ? gate.makeSeenUntil : INT64_MIN;
}
