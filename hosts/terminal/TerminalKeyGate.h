// The key gate: the scan code bytes the decoder gives out, on their way to the PC's keyboard
// controller. The PC reads port 60h once a retrace at most, so a make code stays there until
// a retrace has passed before the byte that ends it (its release) goes in; the bytes behind a
// held release wait in order. While the terminal is too small to show the PC's screen, keys
// are let go but not pressed. A record and its procedures, without I/O: the caller passes the
// time.
#pragma once

#include <cstdint>

inline constexpr int TerminalGateCapacity = 64;
// How long after a retrace begins the PC has surely read port 60h.
inline constexpr int64_t TerminalGateReadMicros = 1000;

struct TerminalKeyGate {
    uint8_t backlog[TerminalGateCapacity];
    int backlogCount;
    int64_t makeSeenUntil; // no release goes to the PC before this moment
};

void TerminalGateReset(TerminalKeyGate& gate);

// Whether the gate can take another byte; the caller leaves the rest with the decoder.
bool TerminalGateRoom(const TerminalKeyGate& gate);

// A byte from the decoder, due now. Ignored when there is no room.
void TerminalGatePut(TerminalKeyGate& gate, uint8_t byte);

// The next byte for the PC at `now`, taken out of the gate; false when none may go yet.
// `hidden`: the PC's screen cannot be seen, so press bytes (make codes and their E0h
// prefixes) are dropped instead of given; releases still go.
bool TerminalGateTake(TerminalKeyGate& gate, int64_t now, bool hidden, uint8_t& byte);

// When the gate may next let a byte go; INT64_MAX when it holds none.
int64_t TerminalGateDeadline(const TerminalKeyGate& gate);
