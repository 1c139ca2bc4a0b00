// The host's side of the PC machine: what a host (chosen at link time) supplies to the core,
// and what the core offers it: power-on, keyboard bytes, Ctrl-Break, the display as it shows
// now. A program links exactly one host, one folder of hosts/ each: the virtual PC
// (deterministic, simulated time; virtual), the terminal (terminal), the Linux console
// (console), the SDL window (window) or the browser (browser). The program side (Machine.h)
// never includes this header.
#pragma once

#include "toolkit/machine/Machine.h"

#include <cstddef>
#include <cstdint>
#include <string>

// ---------------------------------------------------------------------------------------------
// What a host supplies to the core.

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

// ---------------------------------------------------------------------------------------------
// What the machine offers its host.

// Power on: every register, memory and device in its state after boot and a mode-3 set,
// with no files open and nothing pending. The host then draws the user's screen.
void MachineReset();

// The keyboard controller received a byte (scan code set 1): it lands in port 60h and the
// BIOS keyboard interrupt runs.
void MachineKeyboardByte(uint8_t code);

// A note the program wrote to the debug port (PortDebug), with the frame in which its line
// ended. Hosts that keep a trace take them in order; the core keeps the last few untaken.
struct DebugLine {
    int64_t frame;
    std::string text;
};
bool MachineTakeDebugLine(DebugLine& line);

// The locks of the host's keyboard. A PC's keyboard BIOS keeps the lock states itself and
// starts with Num Lock on; the host's keyboard keeps its own, so the host tells the PC what
// they are: the BIOS's Num Lock and Caps Lock flags take these values. The lock keys' own
// bytes toggle the flags as on a PC (hosts/common/KeyGate.h orders the two).
struct KeyboardLocks {
    bool numLock;
    bool capsLock;
};
void MachineKeyboardLocks(KeyboardLocks locks);

// Ctrl-Break was pressed: the BIOS empties the key buffer, puts 0000h in it and raises the
// break flag, which DOS notices at its next service call or wait.
void MachineCtrlBreak();
bool MachineBreakPending();

// DOS console output when standard output is the screen: the BIOS teletype at the cursor,
// with CR, LF, backspace and scrolling. A host whose standard output is the PC's console (the
// virtual host) echoes standard output through it.
void ConsoleDeviceWrite(uint8_t ch);

// The typematic delay (0..3: 250 to 1000 ms) and rate code (00h..1Fh) the keyboard now has,
// and the repeat period in microseconds that the rate code gives.
uint8_t MachineTypematicDelay();
uint8_t MachineTypematicRate();
int64_t TypematicDelayMicros(uint8_t delay);
int64_t TypematicPeriodMicros(uint8_t rate);

// The 70 Hz vertical refresh of 80x25 text mode. Frame k starts at FrameStart(k); bit 3 of
// port 3DAh is set for the first RetraceMicros of each frame.
inline constexpr int64_t RetraceMicros = 64;
int64_t FrameStart(int64_t frame);
int64_t FrameAt(int64_t micros); // the frame that is running at that time

// What the display shows.
struct DisplayState {
    uint8_t text[TextMemorySize];
    uint8_t colours[16][3]; // the 16 displayed colours, red, green, blue, 0..63 each
    uint8_t cursorColumn;   // from the BIOS data area, from 0
    uint8_t cursorRow;
    bool cursorVisible;  // cursor shape not switched off
    uint8_t cursorStart; // scan lines of the cursor shape
    uint8_t cursorEnd;
    bool blinkEnabled;  // attribute bit 7 blinks (else it is the bright background bit)
    bool blinkOn;       // blinking characters are shown in this phase
    bool cursorBlinkOn; // the cursor is shown in this phase
    int64_t frame;      // the frame of the moment the state was taken
};
void CaptureDisplay(DisplayState& state);

// The DAC, all 256 entries, for hosts and tests: red, green, blue, 0..63 each.
void ReadDac(uint8_t dac[256][3]);
void WriteDac(const uint8_t dac[256][3]);
// The 16 attribute-controller palette registers.
uint8_t PaletteRegister(int colour);
