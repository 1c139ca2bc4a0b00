// The key gate: the scan code bytes a host's keyboard gives out, on their way to the PC's
// keyboard controller. The scroll viewer reads port 60h once a retrace, right after the retrace
// begins, so a make code stays there until the PC has read it before the byte that ends it (its
// release) goes in; the bytes behind a held release wait in order. The host tells the gate
// when the PC reads: when it lets the program run at the start of a retrace. No make goes in
// just before that read (it waits until the read is over), so a make is first read by the
// next retrace's read and its release goes in before the one after: exactly one frame sees a
// tap, however late the host wakes. A program that waits for no retrace has a make seen once
// two retraces have begun. While the PC's screen cannot be seen (a terminal too small to
// show it), keys are let go but not pressed. The host keyboard's locks go through the gate
// too, behind the bytes. A record and its procedures, without I/O: the caller passes the time.
#pragma once

#include "toolkit/machine/MachineHost.h"

#include <cstdint>

inline constexpr int KeyGateCapacity = 64;
// For a program that waits for no retrace: how long after the second retrace a make counts
// as read.
inline constexpr int64_t KeyGateReadMicros = 1000;

struct KeyGate {
    uint8_t backlog[KeyGateCapacity];
    int backlogCount;
    bool makeUnread;       // a make went to the PC, and the PC has not read port 60h since
    bool readNext;         // the PC reads port 60h right after what the gate gives now
    int64_t makeSeenUntil; // when it counts as read all the same
    bool locksWaiting;     // `locks` are still to be given to the PC
    KeyboardLocks locks;
};

void KeyGateReset(KeyGate& gate);

// Whether the gate can take `bytes` more bytes; the caller keeps the rest (a key's bytes go
// in whole or not at all).
bool KeyGateRoom(const KeyGate& gate, int bytes = 1);

// A byte from the keyboard, due now. Ignored when there is no room.
void KeyGatePut(KeyGate& gate, uint8_t byte);

// The next byte for the PC at `now`, taken out of the gate; false when none may go yet.
// `hidden`: the PC's screen cannot be seen, so press bytes (make codes and their E0h
// prefixes) are dropped instead of given; releases still go.
bool KeyGateTake(KeyGate& gate, int64_t now, bool hidden, uint8_t& byte);

// The host keyboard's locks (Num Lock, Caps Lock) as they stand after the bytes put so far,
// at the start and whenever they change. They are for the PC once the gate has let every byte
// go (KeyGateTakeLocks): by then the lock keys' own bytes, which toggle the PC's locks, have
// reached it, and these set the outcome, whatever the host's keyboard did while the PC could
// not hear it. Newer locks replace older ones still waiting.
void KeyGatePutLocks(KeyGate& gate, KeyboardLocks locks);
// The locks for the PC (MachineKeyboardLocks), once, when the gate holds no byte.
bool KeyGateTakeLocks(KeyGate& gate, KeyboardLocks& locks);

// Whether a sleep to `deadline` is a wait for the retrace: it ends where a frame starts, and
// the program reads port 60h once it runs again (the host then calls KeyGateBeforeRead and
// KeyGateRead around its last delivery).
bool KeyGateReadAfterSleep(int64_t deadline);

// A retrace has begun: the program runs right after the bytes the gate gives now, and reads
// port 60h. Makes wait until KeyGateRead.
void KeyGateBeforeRead(KeyGate& gate);
// The program runs: the PC reads port 60h now, after the bytes given so far.
void KeyGateRead(KeyGate& gate);

// When the gate may next let a byte go; INT64_MAX when it holds none, or only an E0h prefix,
// which waits for the byte it belongs to.
int64_t KeyGateDeadline(const KeyGate& gate);
