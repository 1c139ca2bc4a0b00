// What a host supplies to the PC core. A program links exactly one host: the virtual host
// (deterministic, simulated time; VirtualHost.cpp) or the terminal host (TerminalHost.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

struct Registers;

// The host's clock in microseconds, from 0 at the start of the run. Never goes back.
int64_t HostNow();

// Lets time pass until the clock reads at least `deadline`, delivering keyboard bytes
// (MachineKeyboardByte) and Ctrl-Break (MachineCtrlBreak) as they arrive. Returns at once when
// the deadline has passed. A real host sleeps; the virtual host advances its clock.
void HostSleepUntil(int64_t deadline);

// Waits until at least one keyboard byte or Ctrl-Break has been delivered, then returns.
// The core calls it only when the BIOS key buffer is empty.
void HostWaitForInput();

// The display may have changed: a vertical retrace has begun, or the program is about to wait.
// The host shows what the PC shows now (CaptureDisplay).
void HostPresent();

// Bytes written to standard output (DOS handle 1).
void HostWriteStdout(const uint8_t* bytes, size_t count);

// A BIOS service was called (for the trace of the virtual host; the terminal host learns of
// typematic settings and cursor shapes from it).
void HostBiosCall(uint8_t vector, const Registers& regs);
