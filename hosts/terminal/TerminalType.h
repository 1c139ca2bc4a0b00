// Whether the terminal type named by TERM can draw the PC's screen at all: it has to place
// the cursor anywhere. Asked before the terminal is touched, so that a terminal that cannot
// draw gets one clear line instead of escape sequences it would print.
#pragma once

#include <string>

// False, with the reason in `why`, for no TERM, TERM=dumb, and a type that terminfo knows as
// unable to address the cursor (a hardcopy terminal, or one without cursor addressing). A
// type terminfo does not know is taken to draw: terminals newer than this system's database
// still speak the common sequences.
bool TerminalTypeCanDraw(const char* term, std::string& why);

// What terminfo declares for `term` about drawing: how many colours (colors; 0 where it
// declares none, -1 for a type it does not know) and rep as CSI n b (false for a type it does
// not know).
void TerminalTypeColours(const char* term, int& colours, bool& rep);

// Whether the terminal type erases (and fills the rows a scroll brings in) with the current
// background colour: false only where terminfo knows `term` and does not declare bce (screen,
// tmux). A type it does not know is taken to, as the common terminals do.
bool TerminalTypeBackgroundErase(const char* term);
