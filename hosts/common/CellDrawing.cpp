#include "hosts/common/CellDrawing.h"

#include "hosts/common/CellLook.h"
#include "hosts/common/PcColours.h"

#include <cstring>

PictureColours DefaultPictureColours() {
    PictureColours colours;
    std::memcpy(colours.colours, StandardPcColours, sizeof StandardPcColours);
    return colours;
}

void DrawCellArea(const uint8_t* cells, const PictureColours& colours, const ScreenFont& font,
                  int column, int row, int columns, int rows, uint8_t* pixels, int pitch) {
    uint8_t rgb[16][3];
    for (int c = 0; c < 16; ++c) {
        for (int k = 0; k < 3; ++k) rgb[c][k] = Dac6To8(colours.colours[c][k]);
    }
    const int glyphHeight = font.height > 0 && font.height <= CellHeight ? font.height : 0;
    const int topPad = (CellHeight - glyphHeight) / 2;
    const int lastColumn = column + columns < ScreenColumns ? column + columns : ScreenColumns;
    for (int r = row; r < row + rows; ++r) {
        for (int c = column < 0 ? 0 : column; c < lastColumn; ++c) {
            const uint8_t ch = cells[(r * ScreenColumns + c) * 2];
            const uint8_t attribute = cells[(r * ScreenColumns + c) * 2 + 1];
            const AttributeLook look =
                LookOfAttribute(attribute, colours.blinkEnabled, colours.blinkOn);
            const int foreground = look.foreground;
            const int background = look.background;
            const bool hidden = !look.glyphShown;
            // The line-drawing block repeats its eighth column in the ninth.
            const bool extend = ch >= 0xC0 && ch <= 0xDF;
            for (int y = 0; y < CellHeight; ++y) {
                const int glyphRow = y - topPad;
                uint8_t bits = 0;
                if (!hidden && glyphRow >= 0 && glyphRow < glyphHeight) {
                    bits = font.glyphs[static_cast<size_t>(ch) * font.height + glyphRow];
                }
                uint8_t* out = pixels + (static_cast<size_t>(r) * CellHeight + y) * pitch +
                               static_cast<size_t>(c) * CellWidth * 3;
                for (int x = 0; x < CellWidth; ++x) {
                    bool on = false;
                    if (x < 8)
                        on = (bits >> (7 - x)) & 1;
                    else
                        on = extend && (bits & 1);
                    const uint8_t* colour = rgb[on ? foreground : background];
                    out[x * 3] = colour[0];
                    out[x * 3 + 1] = colour[1];
                    out[x * 3 + 2] = colour[2];
                }
            }
        }
    }
}

ScreenPicture DrawCells(const uint8_t* cells, int rows, const PictureColours& colours,
                        const ScreenFont& font) {
    ScreenPicture picture;
    if (rows < 0) rows = 0;
    picture.width = ScreenColumns * CellWidth;
    picture.height = rows * CellHeight;
    picture.pixels.assign(static_cast<size_t>(picture.width) * picture.height * 3, 0);
    DrawCellArea(cells, colours, font, 0, 0, ScreenColumns, rows, picture.pixels.data(),
                 picture.width * 3);
    return picture;
}

PictureColours DisplayColours(const DisplayState& display) {
    PictureColours colours;
    std::memcpy(colours.colours, display.colours, sizeof colours.colours);
    colours.blinkEnabled = display.blinkEnabled;
    colours.blinkOn = display.blinkOn;
    return colours;
}

void DrawDisplayArea(const DisplayState& display, const ScreenFont& font, int column, int row,
                     int columns, int rows, uint8_t* pixels, int pitch) {
    if (row < 0) row = 0;
    if (row + rows > ScreenRows) rows = ScreenRows - row;
    if (rows <= 0) return;
    DrawCellArea(display.text, DisplayColours(display), font, column, row, columns, rows, pixels,
                 pitch);
    const bool inArea = display.cursorColumn >= column && display.cursorColumn < column + columns &&
                        display.cursorRow >= row && display.cursorRow < row + rows;
    if (inArea && CursorOnScreen(display) && display.cursorBlinkOn) {
        const uint8_t attribute =
            display.text[(display.cursorRow * ScreenColumns + display.cursorColumn) * 2 + 1];
        const uint8_t* c = display.colours[attribute & 0x0F];
        const uint8_t colour[3] = {Dac6To8(c[0]), Dac6To8(c[1]), Dac6To8(c[2])};
        // Cursor scan lines count in the font's rows.
        const int topPad = (CellHeight - font.height) / 2;
        for (int line = display.cursorStart; line <= display.cursorEnd; ++line) {
            const int y = display.cursorRow * CellHeight + topPad + line;
            if (line >= font.height || y >= ScreenRows * CellHeight) break;
            for (int x = 0; x < 8; ++x) {
                uint8_t* out = pixels + static_cast<size_t>(y) * pitch +
                               (static_cast<size_t>(display.cursorColumn) * CellWidth + x) * 3;
                std::memcpy(out, colour, 3);
            }
        }
    }
}

ScreenPicture DrawDisplay(const DisplayState& display, const ScreenFont& font) {
    ScreenPicture picture;
    picture.width = ScreenColumns * CellWidth;
    picture.height = ScreenRows * CellHeight;
    picture.pixels.assign(static_cast<size_t>(picture.width) * picture.height * 3, 0);
    DrawDisplayArea(display, font, 0, 0, ScreenColumns, ScreenRows, picture.pixels.data(),
                    picture.width * 3);
    return picture;
}
