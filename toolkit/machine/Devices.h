// The devices of the PC core as they see one another: each device keeps its state in one
// record whose member initialisers are its power-on state (a reset assigns a fresh record),
// and offers the few operations other devices call. Only the core's own units include this.
#pragma once

#include "toolkit/machine/MachineHost.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// --- video memory and attribute controller (VideoMemory.cpp) ---------------------------------

// The attribute controller as mode 3 programs it: the palette registers map the 16 colours to
// DAC entries (0-5 to 0-5, 6 to 20 for brown, 7 to 7, 8-15 to 56-63), the mode control
// register enables line graphics (the ninth column) and blink.
inline constexpr uint8_t ModeControlLineGraphics = 0x04;
inline constexpr uint8_t ModeControlBlink = 0x08;
struct AttributeController {
    uint8_t palette[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                           0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
    uint8_t modeControl = ModeControlLineGraphics | ModeControlBlink;
};
extern AttributeController attributeController;

void ClearTextMemory(); // spaces in light grey on black
void ScrollTextUp();    // one row, a blank row at the bottom

// --- DAC (Dac.cpp) ---------------------------------------------------------------------------

struct DacState {
    uint8_t entries[256][3] = {}; // red, green, blue, 0..63 each
    uint8_t readIndex = 0;
    uint8_t readComponent = 0;
    uint8_t writeIndex = 0;
    uint8_t writeComponent = 0;
    uint8_t writeLatch[3] = {};
    uint8_t state = 0; // as port 3C7h reads it: 00h after a write index, 03h after a read index
};
extern DacState dac;

void DacLoadTextColours(); // the 64 EGA colours, repeated over the 256 entries
uint8_t DacPortIn(uint16_t port);
void DacPortOut(uint16_t port, uint8_t value);

// --- CRT timing (CrtTiming.cpp) --------------------------------------------------------------

struct CrtTimingState {
    bool lastRetraceBit = false;
    int64_t lastStatusRead = -1; // when port 3DAh was read last, -1 before the first read
};
extern CrtTimingState crtTiming;

uint8_t ReadInputStatus(); // port 3DAh

// --- keyboard controller and keyboard BIOS (KeyboardController.cpp) --------------------------

struct KeyboardState {
    uint8_t data = 0;             // port 60h: the last byte from the keyboard
    bool extendedPrefix = false;  // an E0h came before this byte
    uint8_t pauseBytesLeft = 0;   // bytes still to come of a Pause half (E1h and two more)
    uint8_t typematicDelay = 1;   // the keyboard's power-on setting: 500 ms,
    uint8_t typematicRate = 0x0B; // 10.9 a second
    bool breakPending = false;    // Ctrl-Break seen by the BIOS, not yet noticed by DOS
};
extern KeyboardState keyboard;

void ResetKeyboardBiosData(); // the key buffer empty, Num Lock on
bool KeyBufferEmpty();
void StoreKey(uint16_t key); // dropped when the buffer is full
uint16_t TakeKey();
void DropTypeAhead();
void KeyboardBios(Registers& r); // INT 16h

// --- video BIOS (VideoBios.cpp) --------------------------------------------------------------

void SetMode3();
void Teletype(uint8_t ch);
void VideoBios(Registers& r); // INT 10h

// --- DOS (Dos.cpp) ---------------------------------------------------------------------------

inline constexpr int DosHandles = 20;
inline constexpr int FirstFileHandle = 5; // 0-4 are the standard devices

struct DosState {
    bool scanPending = false; // INT 21h gave 0 for an extended key; the scan code comes next
    uint8_t scan = 0;
    CtrlBreakHandler ctrlBreakVector = nullptr; // INT 23h, set by the program
    std::array<int, DosHandles> hostFiles = [] {
        std::array<int, DosHandles> none{};
        none.fill(-1);
        return none;
    }();
};
extern DosState dos;

void NoticeBreak();             // DOS looks for a Ctrl-Break, at its services and waits
void DosServices(Registers& r); // INT 21h
void ResetDos();                // closes what is open

// --- the debug port (Dispatch.cpp) -----------------------------------------------------------

// Port E9h, where emulators take a program's notes: the line being written, and the lines
// written whole that the host has not taken yet (at most MaxDebugLines, each cut at
// MaxDebugLineLength characters).
inline constexpr size_t MaxDebugLines = 64;
inline constexpr size_t MaxDebugLineLength = 200;
struct DebugPortState {
    std::string line;
    std::vector<DebugLine> pending;
};
extern DebugPortState debugPort;
