// The PC's buses: the BIOS data area, the I/O ports and the software interrupts, each handed
// to its device, the BIOS wait, and the power-on of the whole machine.
//
// Ports: 60h keyboard data (KeyboardController), 3C7h-3C9h DAC (Dac), 3DAh input status
//   (CrtTiming), E9h the debug port (here: the program's notes, a line at each LF, for the
//   host to take). Reads of other ports give FFh; writes to them are lost.
// Interrupts: INT 10h video BIOS, INT 16h keyboard BIOS, INT 21h DOS, and INT 15h AH 86h
//   here: wait CX:DX microseconds. Every call is shown to the host first (HostBiosCall);
//   other vectors and services return with carry set.
#include "toolkit/machine/Devices.h"

#include <cstring>
#include <utility>

uint8_t biosData[BiosDataSize];
DebugPortState debugPort;

namespace {

void DebugPortOut(uint8_t value) {
    if (value != '\n') {
        if (debugPort.line.size() < MaxDebugLineLength) debugPort.line += static_cast<char>(value);
        return;
    }
    // Untaken lines beyond the last few are dropped, the oldest first: a program that writes
    // notes without end never fills the host's memory.
    if (debugPort.pending.size() == MaxDebugLines)
        debugPort.pending.erase(debugPort.pending.begin());
    debugPort.pending.push_back({FrameAt(HostNow()), debugPort.line});
    debugPort.line.clear();
}

// INT 15h, the system BIOS: AH 86h waits.
void SystemBios(Registers& r) {
    if (High(r.ax) != 0x86) {
        r.carry = true;
        return;
    }
    const uint32_t micros = (static_cast<uint32_t>(r.cx) << 16) | r.dx;
    HostPresent();
    HostSleepUntil(HostNow() + micros);
    r.carry = false;
}

} // namespace

uint16_t BiosWord(uint16_t offset) {
    return static_cast<uint16_t>(biosData[offset & 0xFF] | (biosData[(offset + 1) & 0xFF] << 8));
}

void SetBiosWord(uint16_t offset, uint16_t value) {
    biosData[offset & 0xFF] = Low(value);
    biosData[(offset + 1) & 0xFF] = High(value);
}

uint8_t PortIn(uint16_t port) {
    switch (port) {
    case PortKeyboardData:
        return keyboard.data;
    case PortDacReadIndex:
    case PortDacWriteIndex:
    case PortDacData:
        return DacPortIn(port);
    case PortInputStatus:
        return ReadInputStatus();
    default:
        return 0xFF;
    }
}

void PortOut(uint16_t port, uint8_t value) {
    switch (port) {
    case PortDacReadIndex:
    case PortDacWriteIndex:
    case PortDacData:
        DacPortOut(port, value);
        return;
    case PortDebug:
        DebugPortOut(value);
        return;
    default:
        return;
    }
}

void Intr(uint8_t vector, Registers& regs) {
    regs.carry = false;
    regs.zero = false;
    HostBiosCall(vector, regs);
    switch (vector) {
    case 0x10:
        VideoBios(regs);
        return;
    case 0x15:
        SystemBios(regs);
        return;
    case 0x16:
        KeyboardBios(regs);
        return;
    case 0x21:
        DosServices(regs);
        return;
    default:
        regs.carry = true;
        return;
    }
}

void MachineReset() {
    std::memset(biosData, 0, sizeof biosData);
    keyboard = KeyboardState{};
    ResetKeyboardBiosData();
    crtTiming = CrtTimingState{};
    SetMode3();
    ResetDos();
    debugPort = DebugPortState{};
}

bool MachineTakeDebugLine(DebugLine& line) {
    if (debugPort.pending.empty()) return false;
    line = std::move(debugPort.pending.front());
    debugPort.pending.erase(debugPort.pending.begin());
    return true;
}
