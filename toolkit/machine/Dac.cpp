// The VGA DAC: 256 colours of 6-bit red, green and blue.
//
// Ports: 3C7h write: the entry to read next; read: 00h after a write index, 03h after a read
// index. 3C8h write: the entry to write next; read: that index. 3C9h: three reads or writes
// carry one entry's red, green, blue (6 bits kept), then the index moves on to the next
// entry, wrapping after FFh.
#include "toolkit/machine/Devices.h"

#include <cstring>

DacState dac;

// The VGA BIOS loads the 64 colours of the EGA in text modes: bits 0-2 blue, green, red at
// two thirds, bits 3-5 blue, green, red at one third. The table repeats over all 256 entries.
void DacLoadTextColours() {
    for (int e = 0; e < 256; ++e) {
        const int i = e & 63;
        const int red = ((i >> 2) & 1) * 42 + ((i >> 5) & 1) * 21;
        const int green = ((i >> 1) & 1) * 42 + ((i >> 4) & 1) * 21;
        const int blue = (i & 1) * 42 + ((i >> 3) & 1) * 21;
        dac.entries[e][0] = static_cast<uint8_t>(red);
        dac.entries[e][1] = static_cast<uint8_t>(green);
        dac.entries[e][2] = static_cast<uint8_t>(blue);
    }
}

uint8_t DacPortIn(uint16_t port) {
    switch (port) {
    case PortDacReadIndex:
        return dac.state;
    case PortDacWriteIndex:
        return dac.writeIndex;
    case PortDacData: {
        const uint8_t value = dac.entries[dac.readIndex][dac.readComponent];
        if (++dac.readComponent == 3) {
            dac.readComponent = 0;
            ++dac.readIndex;
        }
        return value;
    }
    default:
        return 0xFF;
    }
}

void DacPortOut(uint16_t port, uint8_t value) {
    switch (port) {
    case PortDacReadIndex:
        dac.readIndex = value;
        dac.readComponent = 0;
        dac.state = 0x03;
        return;
    case PortDacWriteIndex:
        dac.writeIndex = value;
        dac.writeComponent = 0;
        dac.state = 0x00;
        return;
    case PortDacData:
        dac.writeLatch[dac.writeComponent] = value & 0x3F;
        if (++dac.writeComponent == 3) {
            std::memcpy(dac.entries[dac.writeIndex], dac.writeLatch, 3);
            dac.writeComponent = 0;
            ++dac.writeIndex;
        }
        return;
    default:
        return;
    }
}

void ReadDac(uint8_t out[256][3]) {
    std::memcpy(out, dac.entries, sizeof dac.entries);
}

void WriteDac(const uint8_t in[256][3]) {
    std::memcpy(dac.entries, in, sizeof dac.entries);
}
