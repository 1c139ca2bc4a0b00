// The PC's screen before the reader starts, as every host shows it: the DOS prompt from which
// the reader was started, in the default colours.
#pragma once

// Writes the prompt through the BIOS teletype of a PC just powered on (MachineReset).
void DrawStartScreen();
