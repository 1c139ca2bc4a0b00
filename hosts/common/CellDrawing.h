// The text screen as a VGA draws it: 9x16 character cells from a code page 437 bitmap font,
// the displayed colours as the DAC holds them, blink in its current phase, the cursor, drawn
// into an RGB buffer. Shared by the hosts that show pixels and by the screenshot tool.
#pragma once

#include "toolkit/machine/MachineHost.h"

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int CellWidth = 9;
inline constexpr int CellHeight = 16;

// The console font the pictures are drawn with (console-data).
inline constexpr const char* DefaultScreenFont = "/usr/share/consolefonts/default8x16.psf.gz";

// A bitmap font of 256 glyphs in code page 437 order, 8 pixels wide, `height` rows a glyph,
// one byte a row, the leftmost pixel in bit 7.
struct ScreenFont {
    int height = 0;
    std::vector<uint8_t> glyphs; // 256 x height bytes
};

// Reads a PSF1 or PSF2 font, gzip-compressed or not (ScreenFontFile.cpp), as ParseScreenFont.
bool LoadScreenFont(const std::string& path, ScreenFont& font, std::string& error,
                    std::string* warning = nullptr);

// The bytes of an uncompressed PSF1 or PSF2 font as the 256 glyphs of code page 437, 16 rows
// each (PsfFont.cpp): through the font's Unicode table where it has one, glyph N for byte N
// where it has none; glyphs of another height stretched or shrunk to 16 rows. False with a
// message when the bytes are no such font, its glyphs are not 8 pixels wide, or it lacks any
// of ASCII or the line and block characters. Other characters it lacks are drawn as its
// U+FFFD (or "?"), and `warning` names them. `name` names the font in the messages.
bool ParseScreenFont(const std::vector<uint8_t>& bytes, const std::string& name, ScreenFont& font,
                     std::string& error, std::string* warning = nullptr);

// An RGB picture, 3 bytes a pixel, rows from the top.
struct ScreenPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

// How the cells are shown: the 16 displayed colours (6-bit DAC values) and attribute bit 7.
struct PictureColours {
    uint8_t colours[16][3];
    bool blinkEnabled = true; // bit 7 blinks; otherwise it brightens the background
    bool blinkOn = true;      // the phase in which blinking characters are shown
};

// The standard colours of text mode after a mode set.
PictureColours DefaultPictureColours();

// Draws `rows` rows of 80 cells (character, attribute). Cells are CellWidth x CellHeight
// pixels; glyphs shorter than 16 rows are centred.
ScreenPicture DrawCells(const uint8_t* cells, int rows, const PictureColours& colours,
                        const ScreenFont& font);

// What a display shows, the cursor included when it is on in this phase.
ScreenPicture DrawDisplay(const DisplayState& display, const ScreenFont& font);

// The same drawing into a picture that exists already: the cells from (`column`, `row`),
// counted from 0, `columns` wide and `rows` high, go to their own place in `pixels`, the
// 720-pixel-wide RGB picture of the whole screen, `pitch` bytes a line. Only that area's pixels
// are written. DrawCellArea takes rows of 80 cells and colours; DrawDisplayArea a display, its
// cursor included where it lies in the area.
void DrawCellArea(const uint8_t* cells, const PictureColours& colours, const ScreenFont& font,
                  int column, int row, int columns, int rows, uint8_t* pixels, int pitch);
void DrawDisplayArea(const DisplayState& display, const ScreenFont& font, int column, int row,
                     int columns, int rows, uint8_t* pixels, int pitch);

// The colours and blink a display shows its cells with.
PictureColours DisplayColours(const DisplayState& display);

// --- drawing in colour indices ------------------------------------------------------------------
// Every picture above is drawn as colour indices first (one byte a pixel, 0-15, what the
// attribute controller sends to the DAC), then turned into colours in one pass through the 16
// displayed colours: a change of the DAC alone changes no index.

// A font's glyph rows as they are drawn, prepared once: for each character and each of the
// cell's 16 lines, the 9 pixels (glyphs shorter than 16 rows centred, the line-drawing block's
// eighth column repeated in the ninth), 0xFF where the glyph has a pixel, 0 elsewhere.
struct GlyphRows {
    uint8_t mask[256][CellHeight][CellWidth];
    int fontRows; // the font's height: the cursor's scan lines count in it
    int topPad;   // the lines above the glyph's first row
};
void PrepareGlyphRows(const ScreenFont& font, GlyphRows& rows);

// The cells from (`column`, `row`), `columns` wide and `rows` high, of rows of 80 cells
// (character, attribute) drawn as colour indices into `indices`, 720 bytes a line, each text
// row in the text row of `indices` that `rowAt` names for it (at its own place where `rowAt`
// is null). `blinkEnabled` and `blinkOn` as in PictureColours.
void DrawIndexedCells(const uint8_t* cells, bool blinkEnabled, bool blinkOn,
                      const GlyphRows& glyphs, int column, int row, int columns, int rows,
                      const uint8_t* rowAt, uint8_t* indices);
// The same for a display's 25 rows, its cursor included where it lies in the area and is on in
// this phase.
void DrawIndexedDisplay(const DisplayState& display, const GlyphRows& glyphs, int column, int row,
                        int columns, int rows, const uint8_t* rowAt, uint8_t* indices);

// How a 32-bit pixel holds its colour: ARGB in a native word (SDL's ARGB8888), or the bytes
// red, green, blue, alpha in memory (a canvas's ImageData).
enum class PixelOrder { ArgbWord, RgbaBytes };
// The 16 displayed colours (6-bit DAC values) as opaque 32-bit pixels; every pair of them (the
// first index in the low four bits), for turning indices into pixels two at a time; and each
// byte of the pixels in memory order as a table of 16, for vector byte lookups.
struct ColourTable {
    uint32_t words[16];
    uint64_t pairs[256];
    uint8_t planes[4][16];
};
void MakeColourTable(const uint8_t colours[16][3], PixelOrder order, ColourTable& table);
// `count` indices turned into pixels through the table, in one pass.
void IndicesToWords(const uint8_t* indices, size_t count, const ColourTable& table, uint32_t* out);
