// Whether a terminal is a Linux virtual console in text mode: the console itself answers
// (KDGETMODE, VT_GETSTATE), whatever TERM says. Over ssh, in a terminal emulator or in a
// multiplexer the answer is no, also with TERM=linux; on a console in graphics mode (a display
// server's) too.
#pragma once

bool IsTextVirtualConsole(int fd);
