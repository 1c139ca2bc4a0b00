// The frame log: where TEXTZINE_FRAME_LOG names a file, the terminal host (and the console host,
// in the same lines) appends to it one line for each frame it sends to the terminal, each key
// byte it gives the PC, each read of the terminal's bytes and each read of the keyboard port at
// a retrace, every line with its
// moment on CLOCK_MONOTONIC in microseconds (the clock every process on the machine shares).
// So a test that drives a real terminal can tell from it which frames saw which key, against
// the moments it took itself, without reading the screen at the right instant. Lines, fields
// separated by tabs:
//
//   frame  T  BYTES  HASH  ROW1 ... ROW25   a frame of BYTES bytes written; HASH (8 hex digits)
//                                           of its text memory; the rows' characters, trailing
//                                           blanks left out, all but printable ASCII as '.'
//   key    T  XX                            scan code byte XX (hex) given to the PC
//   input  T  XX...                         bytes read from the terminal, in hex
//   read   T                                the PC reads its keyboard port at a retrace
//   note   T  TEXT                          what the host decided about the terminal (once)
//
// Without the variable nothing is opened and each call returns at once: no system calls. The
// log is never the terminal: a name that opens anything but a regular file is refused.
#pragma once

#include "toolkit/machine/MachineHost.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Opens the file `path` names for appending (nothing when `path` is null). False, with
// `error` set, when it cannot be opened or is not a regular file.
bool TerminalFrameLogOpen(const char* path, std::string& error);
void TerminalFrameLogClose();

void TerminalFrameLogFrame(const DisplayState& shown, size_t bytes);
void TerminalFrameLogKey(uint8_t byte);
void TerminalFrameLogInput(const uint8_t* bytes, size_t count);
void TerminalFrameLogRead();
void TerminalFrameLogNote(const char* text);
