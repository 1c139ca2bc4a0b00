/*
 * Fades the screen by stepping the DAC's own entries, so the hardware holds a fade's progress and
 * savedPalette its goal. SavePalette has to run before FadeOut darkens the entries, because FadeIn
 * climbs from what the DAC holds toward that snapshot.
 */
#include "toolkit/Palette.h"

#include "toolkit/machine/Machine.h"

SavedPaletteEntry savedPalette[256];

void ReadDacEntry(uint8_t index, uint8_t& red, uint8_t& green, uint8_t& blue) {
    PortOut(PortDacReadIndex, index);
    red = PortIn(PortDacData);
    green = PortIn(PortDacData);
    blue = PortIn(PortDacData);
}

void WriteDacEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
    PortOut(PortDacWriteIndex, index);
    PortOut(PortDacData, red);
    PortOut(PortDacData, green);
    PortOut(PortDacData, blue);
}

void SavePalette() {
    for (int e = 0; e < 256; ++e) {
        SavedPaletteEntry& s = savedPalette[e];
        ReadDacEntry(static_cast<uint8_t>(e), s.red, s.green, s.blue);
    }
}

void WaitRetrace() {
    // Waiting out a retrace already under way makes the call return at the start of a new one;
    // otherwise several fade steps could fall into one retrace.
    while (PortIn(PortInputStatus) & StatusVerticalRetrace) {
    }
    while (!(PortIn(PortInputStatus) & StatusVerticalRetrace)) {
    }
}

void FadeOut() {
    // DAC components have 6 bits, so 63 steps bring even the brightest to 0.
    for (int step = 1; step <= 64; ++step) {
        WaitRetrace();
        // Entry 0 is left alone: it is the border and the black of the screen.
        for (int e = 1; e <= 255; ++e) {
            uint8_t r, g, b;
            ReadDacEntry(static_cast<uint8_t>(e), r, g, b);
            if (r > 0) --r;
            if (g > 0) --g;
            if (b > 0) --b;
            WriteDacEntry(static_cast<uint8_t>(e), r, g, b);
        }
    }
}

void FadeIn() {
    for (int step = 1; step <= 64; ++step) {
        WaitRetrace();
        for (int e = 0; e <= 255; ++e) {
            const SavedPaletteEntry& s = savedPalette[e];
            uint8_t r, g, b;
            ReadDacEntry(static_cast<uint8_t>(e), r, g, b);
            // A component stops at its saved value: from 0 to 40 takes 40 steps, and the other 24
            // leave it alone.
            if (r < s.red) ++r;
            if (g < s.green) ++g;
            if (b < s.blue) ++b;
            WriteDacEntry(static_cast<uint8_t>(e), r, g, b);
        }
    }
}

void SetTextMode() {
    Registers r{};
    r.ax = 0x0003;
    Intr(0x10, r);
}
