// The PC's screen before the reader starts, as every host shows it: the DOS prompt from which
// the reader was started, in the default colours.
#pragma once

// The name in the prompt, its folder and its program (1 to 8 letters, digits, _ or -),
// which the program's entry gives the host before it starts; "zirko5" until then.
void SetStartScreenName(const char* dosName);

// Writes the prompt through the BIOS teletype of a PC just powered on (MachineReset).
void DrawStartScreen();
