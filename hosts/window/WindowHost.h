// The window host: the PC's screen, palette, retrace and keyboard in a desktop window (SDL2).
// The functions of MachineHost.h, plus the run of a program in the window.
//
// Two threads. The window thread (the process's main thread) owns SDL: it takes the window
// system's events and presents frames at the display's vertical sync. The PC thread runs the
// program on the PC core and the functions of MachineHost.h: its clock is the real one, it
// sleeps until the next retrace, a key, or a blink, and at each retrace that changed what the
// screen shows it hands the frame to the window thread, which shows the latest one it has.
#pragma once

#include "hosts/window/WindowScreen.h"

#include <string>

// The exit status of a run ended by closing the window, as a hang-up ends a terminal's.
inline constexpr int WindowClosedStatus = 129;

struct WindowHostSettings {
    WindowScreenSettings screen;
    std::string fontPath;
    std::string tracePath; // empty: no trace
};

// Opens the window on the PC's start screen (the PC must be powered on: MachineReset). False
// with a message when there is no display, no font or no window.
bool WindowHostOpen(const WindowHostSettings& settings, std::string& error);

// There is no issue to read (`why` says why not): the window says so on the PC's screen, with
// how to give one, and waits. An issue dropped on the window (a file named `issueFile` in any
// case, or a folder that holds one) becomes the current folder; a key goes on without one. The
// PC's screen is the start screen again after it. False when the window was closed.
bool WindowHostAskForIssue(const std::string& why, const char* issueFile);

// Runs `entry` on the PC until it ends; then keeps the last screen, with the standard output
// under it as DOS prints it, until a key or the close button. Returns the program's exit code,
// or WindowClosedStatus when the window was closed while the program ran.
int WindowHostRun(void (*entry)());

void WindowHostClose();
