// The PC text-mode machine: the facilities of a VGA PC under DOS that the reader reaches,
// with the effects real hardware has. This core is shared by every host; a host (chosen at
// link time, see MachineHost.h) supplies the clock, the keys, the display and standard output.
// This header is the program's side of the machine; it never sees the host's.
//
// The reader's code uses these facilities by their PC numbers: text memory at B800h, the
// BIOS data area at 0040h, ports 3C7h/3C8h/3C9h/3DAh/60h, INT 10h/15h/16h/21h.
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------------------------
// Memory

inline constexpr int TextMemorySize = 4000; // 25 rows of 80 cells, character then attribute
inline constexpr int BiosDataSize = 256;    // segment 0040h, offsets 00h..FFh

// Colour text memory, segment B800h. What is stored shows at once.
extern uint8_t textMemory[TextMemorySize];

// The BIOS data area, segment 0040h.
extern uint8_t biosData[BiosDataSize];

inline constexpr uint16_t BiosKeyHead = 0x1A;   // word: offset of the next key to read
inline constexpr uint16_t BiosKeyTail = 0x1C;   // word: offset where the next key is stored
inline constexpr uint16_t BiosKeyBuffer = 0x1E; // 16 words, 15 keys
inline constexpr uint16_t BiosKeyBufferEnd = 0x3E;
inline constexpr uint16_t BiosCursorColumn = 0x50; // page-0 cursor column, from 0
inline constexpr uint16_t BiosCursorRow = 0x51;    // page-0 cursor row, from 0
inline constexpr uint16_t BiosCursorShape = 0x60;  // word: end line (low), start line (high)

uint16_t BiosWord(uint16_t offset);
void SetBiosWord(uint16_t offset, uint16_t value);

// ---------------------------------------------------------------------------------------------
// Ports

uint8_t PortIn(uint16_t port);
void PortOut(uint16_t port, uint8_t value);

inline constexpr uint16_t PortKeyboardData = 0x60;
inline constexpr uint16_t PortDacReadIndex = 0x3C7;
inline constexpr uint16_t PortDacWriteIndex = 0x3C8;
inline constexpr uint16_t PortDacData = 0x3C9;
inline constexpr uint16_t PortInputStatus = 0x3DA;
// The emulator's debug port: the characters written to it are the program's notes for the
// host's trace, a line at each LF (0Ah). A real PC has nothing there, and the writes are lost.
inline constexpr uint16_t PortDebug = 0xE9;

inline constexpr uint8_t StatusVerticalRetrace = 0x08;

// ---------------------------------------------------------------------------------------------
// Interrupts

struct Registers {
    uint16_t ax;
    uint16_t bx;
    uint16_t cx;
    uint16_t dx;
    bool carry;
    bool zero;
};

inline uint8_t High(uint16_t word) {
    return static_cast<uint8_t>(word >> 8);
}
inline uint8_t Low(uint16_t word) {
    return static_cast<uint8_t>(word & 0xFF);
}
inline uint16_t Word(uint8_t high, uint8_t low) {
    return static_cast<uint16_t>((high << 8) | low);
}

// Software interrupt. Provided: INT 10h (AX 0003h set mode 3, AH 01h cursor shape), INT 15h
// AH 86h wait, INT 16h (AH 00h/01h read and look at a key, AX 0305h/0306h typematic), INT 21h
// AH 07h key without echo. Anything else returns with the carry flag set.
void Intr(uint8_t vector, Registers& regs);

// ---------------------------------------------------------------------------------------------
// DOS file and process services. Each returns 0 or a DOS error code: 2 file not found, 3 path
// not found, 4 no free handle, 5 access denied, 6 invalid handle, 12 invalid access code,
// 150 + device code for a device fault (152 drive not ready, 161 read fault, 162 general
// failure). Files are only ever read: every access code opens for reading, and DosWrite
// takes standard output alone.

inline constexpr uint8_t DosAccessRead = 0;
inline constexpr uint8_t DosAccessWrite = 1;
inline constexpr uint8_t DosAccessReadWrite = 2;
inline constexpr uint16_t DosStdout = 1;

uint16_t DosOpen(const char* name, uint8_t access, uint16_t* handle);                   // 3Dh
uint16_t DosRead(uint16_t handle, void* buffer, uint16_t count, uint16_t* done);        // 3Fh
uint16_t DosWrite(uint16_t handle, const void* buffer, uint16_t count, uint16_t* done); // 40h
uint16_t DosSeek(uint16_t handle, uint32_t position);                                   // 42h/00h
uint16_t DosFileSize(uint16_t handle, uint32_t* size); // 42h/02h, then back to where it was
uint16_t DosClose(uint16_t handle);                    // 3Eh

// INT 21h AH 4Ch: ends the program. Unwinds to the host's entry as a MachineStop.
struct MachineStop {
    int exitCode;
};
[[noreturn]] void DosTerminate(uint8_t exitCode);

// INT 21h AH 25h for vector 23h: the program's Ctrl-Break handler, which DOS calls when it
// notices a Ctrl-Break. The handler ends the program, or returns; DOS then takes the break as a
// key press (the key 0000h). The vector is empty at power-on and again once the program has
// ended (DOS puts back its own): a break noticed then ends the program with exit code 255.
using CtrlBreakHandler = void (*)();
void DosSetCtrlBreakVector(CtrlBreakHandler handler);
