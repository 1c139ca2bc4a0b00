// Keyboard repeat settings, cursor shape, key reading, the BIOS wait and screen slots.
#pragma once

#include <cstdint>

struct TypematicSetting {
    uint8_t delayCode;
    uint8_t rateCode;
};

struct ScreenSlot {
    uint8_t* block; // 4000 bytes of text memory, or null
    uint8_t column; // cursor position as CursorColumn and CursorRow gave it
    uint8_t row;
};

inline constexpr int ScreenSlotCount = 3;
inline constexpr uint32_t ScreenBytes = 4000;

extern TypematicSetting savedTypematic;
extern ScreenSlot screenSlots[ScreenSlotCount];

void SaveTypematic();
void SetFastTypematic();
void RestoreTypematic(); // hands the keyboard the saved pair, (0, 0) before any save
bool TypematicSaved();   // SaveTypematic has run: there is a setting to put back
void HideCursor();
void ShowCursor();
void SaveScreen(uint8_t slot);
void RestoreScreen(uint8_t slot);
void FlushKeyBuffer();
uint8_t ReadKey();
void DelayMs(uint16_t milliseconds);
