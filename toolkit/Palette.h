// Palette fades: one snapshot of the DAC at start-up, fades to black and back one step per
// vertical retrace, the retrace wait, and the mode set.
#pragma once

#include <cstdint>

struct SavedPaletteEntry {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
};

extern SavedPaletteEntry savedPalette[256];

void SavePalette();
void FadeOut();
void FadeIn();
void WaitRetrace();
void SetTextMode();
void ReadDacEntry(uint8_t index, uint8_t& red, uint8_t& green, uint8_t& blue);
void WriteDacEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);
