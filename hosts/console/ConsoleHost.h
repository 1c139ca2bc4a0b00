// The console host: the PC's screen, palette, font, retrace and keyboard on the Linux virtual
// console the program runs on (/dev/tty), a VGA in text mode. What MachineHost.h asks of a host,
// plus taking and giving back the console around a run.
#pragma once

#include <string>

// Thrown out of the machine when the run must end at once, quietly: the console hung up
// (SIGHUP), or a second SIGTERM came. `exitCode` is the process's code.
struct ConsoleHangUp {
    int exitCode;
};

// Takes the console: its keyboard in raw mode (the keyboard's own make and break codes), the
// console switches answered by the program, the reader's font and Unicode map where the console
// takes them, the PC's palette, the signal handlers; each of them with what gives it back
// prepared before it is changed. The PC (MachineReset) must be powered on already. Returns
// false with a message when the terminal is no virtual console in text mode of 80x25 cells
// or more.
bool ConsoleHostOpen(std::string& error);

// Gives the console back whatever ended the run: keyboard mode, console switching, font and
// map, palette, cursor, termios. Then, when `farewell`, the PC's screen as it is now in the
// console's own colours and font, and the standard output that was held back because it went
// to the same console. Safe to call more than once.
void ConsoleHostClose(bool farewell);
