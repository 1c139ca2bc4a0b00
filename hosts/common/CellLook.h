// What a cell of the PC's text screen shows, from its two bytes in text memory, the attribute
// controller's mode (attribute bit 7 blinks the character, or brightens the background), the
// 16 displayed colours the DAC holds and the blink phases; and, built on it, whether two
// displays show the same picture and when the blink next changes what is shown. Every host
// decides these here, whatever it draws with: pixels, terminal cells or recordings.
#pragma once

#include "toolkit/machine/MachineHost.h"

#include <cstddef>
#include <cstdint>

inline constexpr int ScreenColumns = 80;
inline constexpr int ScreenRows = 25;
inline constexpr int ScreenCells = ScreenColumns * ScreenRows;
// The blink phases last this many frames each: the text's 16, the cursor's 8.
inline constexpr int64_t TextBlinkFrames = 16;
inline constexpr int64_t CursorBlinkFrames = 8;

// Whether `count` bytes at `a` and `b` are equal: memcmp's answer, eight bytes at a time (the
// browser's memcmp goes a byte at a time, and screens are compared at every retrace).
bool SameBytes(const uint8_t* a, const uint8_t* b, size_t count);

// An attribute byte as the attribute controller shows it.
struct AttributeLook {
    uint8_t foreground; // colour 0-15
    uint8_t background; // colour 0-15; 0-7 where bit 7 blinks
    bool blinks;        // bit 7 blinks the character
    bool glyphShown;    // the character is drawn in this phase (false in a blink's off phase)
};
AttributeLook LookOfAttribute(uint8_t attribute, bool blinkEnabled, bool blinkOn);

// Glyphs without a pixel in code page 437's fonts: NUL, space and 255.
bool BlankGlyph(uint8_t character);

// Everything that decides the pixels of one cell in both blink phases, the cursor aside.
struct CellLook {
    uint8_t background[3]; // red, green, blue as the DAC holds them, 0-63
    bool ink;              // the glyph has pixels that differ from the background
    // With ink only (zero otherwise):
    bool blinks; // the ink shows only in the blink's on phase
    uint8_t character;
    uint8_t foreground[3];
};
// Cell `cell` (row * 80 + column) of `display`.
CellLook LookOfCell(const DisplayState& display, int cell);
bool SameLook(const CellLook& a, const CellLook& b);

// Whether the blink phase changes what the cell shows: a blinking character with pixels of
// their own colour.
bool CellBlinks(const DisplayState& display, int cell);
// Whether the blink phase changes anything on the screen.
bool AnythingBlinks(const DisplayState& display);

// The cursor is on the screen with a shape (it is drawn in the on phase of its blink).
bool CursorOnScreen(const DisplayState& display);

// Whether two displays show the same picture: every cell's look, the text blink phase where
// something blinks, the cursor where it is on the screen (its place, shape and colour, and,
// with `cursorPhaseCounts`, its blink phase; a host that blinks the cursor itself leaves it
// out). The moment the states were taken does not count.
bool SamePicture(const DisplayState& a, const DisplayState& b, bool cursorPhaseCounts = true);

// The frame at which the blink next changes what `display` shows, after `frame`: the text
// blink where a cell blinks, and with `cursorCounts` the cursor's where it is on the screen.
// INT64_MAX when nothing blinks.
int64_t NextBlinkFrame(const DisplayState& display, int64_t frame, bool cursorCounts = true);
