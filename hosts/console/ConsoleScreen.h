// The PC's display as the bytes and tables a Linux virtual console takes, for the console host.
// On a VGA in text mode the console is the PC's own display: its palette entries are the DAC's
// entries (ESC ] P n rrggbb, the console's colour n in ANSI order at DAC entry n with red and
// blue swapped, as the PC numbers them), its cells carry the PC's attribute byte (SGR 30-37
// with 1 for the bright foreground, 40-47, and 5 for attribute bit 7, which the VGA blinks
// itself), its characters are UTF-8 that the console's Unicode map turns into glyph numbers,
// and its font can be the reader's 8x16 one, with the map that puts each code page 437
// character at its own glyph. Pure functions: the host writes what they return and passes the
// tables to the console.
#pragma once

#include "hosts/common/CellDrawing.h"
#include "toolkit/machine/MachineHost.h"

#include <cstdint>
#include <string>
#include <vector>

// The console's colour number (ANSI order: 1 red, 4 blue) of the PC's colour `colour`.
int ConsoleColourOfPcColour(int colour);

// Sets the console's palette entries to the PC's 16 displayed colours (6-bit DAC values, PC
// order): those that differ from `shown` (all of them when `shown` is null).
void AppendConsolePalette(std::string& out, const uint8_t colours[16][3],
                          const uint8_t (*shown)[3] = nullptr);

// Sets the console's palette back to a colour map as the console reports it (GIO_CMAP): 16
// entries in the console's order, red, green, blue, 0-255 each.
void AppendConsoleColourMap(std::string& out, const uint8_t map[48]);

// The SGR that gives a cell the PC's attribute byte: SGR 0, the foreground's colour (with 1
// where it is bright), the background's, and 5 for bit 7 where it blinks; where the attribute
// controller takes bit 7 for a bright background, the console shows the dark one.
void AppendConsoleAttribute(std::string& out, uint8_t attribute, bool blinkEnabled);

// Where the PC's screen lies on a console of `columns` x `rows` cells: centred, from 0.
struct ConsolePlace {
    int column;
    int row;
};
ConsolePlace ConsolePlaceOnScreen(int columns, int rows);

// The bytes that make the console show `now`: the palette entries, the cells and the cursor
// that differ from `shown`, or, with `shown` null, everything, over a console cleared in colour
// 0 (the border around the PC's screen on a larger console). The blink is the VGA's own: the
// blink phase alone changes nothing.
void RenderConsoleFrame(const DisplayState& now, const DisplayState* shown, ConsolePlace place,
                        std::string& out);

// The bytes the console gets when the reader takes it: UTF-8 output, the cursor hidden, the
// PC's palette next (in the first frame).
std::string ConsoleEnterBytes();

// The bytes that give the console back its own look, whatever was written before (a crash may
// come in the middle of a sequence): the colour map `map`, default colours, the cursor shown
// in its own shape, and UTF-8 output left on only where it was (`utf8`).
std::string ConsoleLeaveBytes(const uint8_t map[48], bool utf8);

// The reader's font as the console takes it (KDFONTOP): 256 glyphs, 8 pixels wide, 32 rows a
// glyph of which the font's height are used. False when the font is not 8x16 or smaller.
bool ConsoleFontData(const ScreenFont& font, std::vector<uint8_t>& data);

// One entry of a console's Unicode map: a code point and the glyph it shows.
struct ConsoleUnicodePair {
    uint16_t unicode;
    uint16_t glyph;
};
// The map for a font in code page 437 order: each character's code point at its own glyph, and
// the code points that UTF-8 from the PC's characters can take (a space for 00h).
std::vector<ConsoleUnicodePair> ConsoleCp437Map();
