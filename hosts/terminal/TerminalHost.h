// The terminal host: the PC's screen, palette, retrace and keyboard on the user's terminal
// (/dev/tty), with standard output left as the program's. What MachineHost.h asks of a host,
// plus opening and closing the terminal around a run.
#pragma once

#include "hosts/terminal/TerminalRenderer.h"

#include <string>

// Thrown out of the machine when the run must end at once, quietly: the terminal hung up
// (SIGHUP, or it was closed), or a second SIGTERM came. The host notes the end where it finds
// it and throws this where the wait the PC is in returns (HostSleepUntil, HostWaitForInput),
// or out of TerminalHostOpen when it came during the probes. `exitCode` is the process's code.
struct TerminalHangUp {
    int exitCode;
};

// Takes the terminal: raw mode, the alternate screen, the capability probes (bounded in time),
// the kitty keyboard flags and the palette saved where the terminal has them, the signal
// handlers. The PC (MachineReset) must be powered on already. Returns false with a message
// when there is no terminal to take; throws TerminalHangUp when it hangs up meanwhile.
bool TerminalHostOpen(std::string& error);

// Gives the terminal back whatever ended the run: modes reset, keyboard flags popped, palette
// restored, cursor shown, alternate screen left, termios restored. Then, when `farewell`, the
// main screen shows the PC's screen as it is now (the cleared screen with what the program
// left on it, the cursor where the PC's is) and the standard output that was held back
// because it went to the same terminal. Safe to call more than once.
void TerminalHostClose(bool farewell);
