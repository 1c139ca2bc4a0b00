/*
 * Turns text cells (a character byte and an attribute byte each) into pixels in two stages: a cell
 * first becomes colour indices, one byte a pixel, and the indices then become RGB bytes or 32-bit
 * words. The RGB functions build the glyph masks themselves and convert a strip of one cell row at
 * a time, while the indexed functions take masks prepared with PrepareGlyphRows and leave the
 * indices for IndicesToWords, which needs a table from MakeColourTable. Cells are drawn before the
 * cursor, which overwrites part of its cell. Nothing is kept between calls: results go into the
 * caller's buffers or a returned picture.
 */
#include "hosts/common/CellDrawing.h"

#include "hosts/common/CellLook.h"
#include "hosts/common/PcColours.h"

#ifdef __wasm_simd128__
#include <wasm_simd128.h>
#endif

#include <bit>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// An index picture's line: 80 cells of 9 pixels, one byte each.
constexpr size_t IndexPitch = static_cast<size_t>(ScreenColumns) * CellWidth;

} // namespace

// The copy is sized by the standard table, so that table must fit in PictureColours. The blink
// settings are left as PictureColours starts them.
PictureColours DefaultPictureColours() {
    PictureColours colours;
    std::memcpy(colours.colours, StandardPcColours, sizeof StandardPcColours);
    return colours;
}

void PrepareGlyphRows(const ScreenFont& font, GlyphRows& rows) {
    const int glyphHeight = font.height > 0 && font.height <= CellHeight ? font.height : 0;
    rows.fontRows = font.height;
    rows.topPad = (CellHeight - glyphHeight) / 2;
    std::memset(rows.mask, 0, sizeof rows.mask);
    for (int ch = 0; ch < 256; ++ch) {
        // The line-drawing block repeats its eighth column in the ninth.
        const bool extend = ch >= 0xC0 && ch <= 0xDF;
        for (int glyphRow = 0; glyphRow < glyphHeight; ++glyphRow) {
            const size_t at = static_cast<size_t>(ch) * font.height + glyphRow;
            // A font with fewer glyphs than 256 gives blank masks for the missing characters
            // instead of a read past its end.
            const uint8_t bits = at < font.glyphs.size() ? font.glyphs[at] : 0;
            uint8_t* line = rows.mask[ch][rows.topPad + glyphRow];
            // Bit 7 is the leftmost pixel. The mask is 0xFF or 0, not 1 or 0, so that
            // DrawIndexedCell can AND it with a whole index byte.
            for (int x = 0; x < 8; ++x) line[x] = (bits >> (7 - x)) & 1 ? 0xFF : 0;
            line[8] = extend && (bits & 1) ? 0xFF : 0;
        }
    }
}

namespace {

// One cell as colour indices at `at`, `pitch` bytes a line: each line is the background's
// index with the foreground's where the glyph's mask is set, 8 pixels in one word and the
// ninth.
void DrawIndexedCell(uint8_t character, uint8_t attribute, bool blinkEnabled, bool blinkOn,
                     const GlyphRows& glyphs, uint8_t* at, size_t pitch) {
    // The look already takes blinking into account, so below this point there are just two indices
    // and whether the glyph is seen.
    const AttributeLook look = LookOfAttribute(attribute, blinkEnabled, blinkOn);
    constexpr uint64_t Bytes = 0x0101010101010101ull;
    // Multiplying by Bytes repeats the index in all eight bytes, so index 1 becomes
    // 0x0101010101010101.
    const uint64_t background = look.background * Bytes;
    const uint64_t difference = (look.foreground ^ look.background) * Bytes;
    // A hidden or blank glyph, or one in its background's index, is the background alone.
    if (!look.glyphShown || difference == 0) {
        for (int y = 0; y < CellHeight; ++y, at += pitch) {
            std::memcpy(at, &background, 8);
            at[8] = look.background;
        }
        return;
    }
    const uint8_t(*mask)[CellWidth] = glyphs.mask[character];
    for (int y = 0; y < CellHeight; ++y, at += pitch) {
        uint64_t ink;
        // The mask lines are 9 bytes apart and so mostly not aligned for a 64-bit read; memcpy
        // allows any address. Byte order does not matter, since each byte is worked on separately
        // and goes back to its own place.
        std::memcpy(&ink, mask[y], 8);
        // XOR with the difference turns background into foreground where the ink is 0xFF. With
        // foreground 7 on background 1 the difference is 6: 1 ^ 6 gives 7 under ink, and 1 ^ 0
        // leaves 1 elsewhere.
        const uint64_t line = background ^ (difference & ink);
        std::memcpy(at, &line, 8);
        at[8] = static_cast<uint8_t>(look.background ^
                                     ((look.foreground ^ look.background) & mask[y][8]));
    }
}

// The cursor's scan lines as colour indices in its cell at `at` (the cell's top left), in the
// foreground's index of the cell under it. The lines count in the font's rows, centred as the
// glyphs are; lines outside the cell are not drawn.
void DrawIndexedCursor(const DisplayState& display, const GlyphRows& glyphs, uint8_t* at,
                       size_t pitch) {
    // The cursor's position is used unchecked here, so callers ask CursorDrawnAt first. The
    // attribute is the odd byte of the cell's pair.
    const uint8_t attribute =
        display.text[(display.cursorRow * ScreenColumns + display.cursorColumn) * 2 + 1];
    const int topPad = (CellHeight - glyphs.fontRows) / 2;
    // A start line below the end line draws nothing.
    for (int line = display.cursorStart; line <= display.cursorEnd; ++line) {
        const int y = topPad + line;
        if (line >= glyphs.fontRows || y >= CellHeight) break;
        if (y < 0) continue;
        // Only the first eight columns are filled; the ninth keeps what the cell drew there. The
        // low four bits of the attribute are the foreground's index.
        std::memset(at + static_cast<size_t>(y) * pitch, attribute & 0x0F, 8);
    }
}

bool CursorDrawnAt(const DisplayState& display, int column, int row) {
    // The blink phase counts as well as the position: in the off phase the cell is drawn without a
    // cursor, which is what removes it from the picture.
    return CursorOnScreen(display) && display.cursorBlinkOn && display.cursorColumn == column &&
           display.cursorRow == row;
}

// The 16 displayed colours as 8-bit red, green, blue.
void ColoursRgb(const uint8_t colours[16][3], uint8_t rgb[16][3]) {
    for (int c = 0; c < 16; ++c) {
        for (int k = 0; k < 3; ++k) rgb[c][k] = Dac6To8(colours[c][k]);
    }
}

// `count` indices turned into RGB bytes.
void IndicesToRgb(const uint8_t* indices, size_t count, const uint8_t rgb[16][3], uint8_t* out) {
    for (size_t i = 0; i < count; ++i, out += 3) {
        // Masking with 15 keeps the lookup inside the 16 colours whatever the index byte holds.
        const uint8_t* colour = rgb[indices[i] & 15];
        out[0] = colour[0];
        out[1] = colour[1];
        out[2] = colour[2];
    }
}

// One row of cells as indices in `strip` (16 lines of 720), then as RGB in the picture. With
// `display`, its cursor is drawn where it lies in the row.
void DrawRgbRow(const uint8_t* cells, const PictureColours& colours, const GlyphRows& glyphs,
                const DisplayState* display, int first, int last, int row, uint8_t* strip,
                uint8_t* pixels, int pitch) {
    uint8_t rgb[16][3];
    ColoursRgb(colours.colours, rgb);
    // Only columns `first` to `last` of the strip are written, and only those are converted below,
    // so what an earlier row left in it does no harm.
    for (int c = first; c < last; ++c) {
        const size_t cell = static_cast<size_t>(row) * ScreenColumns + c;
        DrawIndexedCell(cells[cell * 2], cells[cell * 2 + 1], colours.blinkEnabled, colours.blinkOn,
                        glyphs, strip + c * CellWidth, IndexPitch);
        if (display && CursorDrawnAt(*display, c, row)) {
            DrawIndexedCursor(*display, glyphs, strip + c * CellWidth, IndexPitch);
        }
    }
    for (int y = 0; y < CellHeight; ++y) {
        IndicesToRgb(strip + y * IndexPitch + first * CellWidth,
                     static_cast<size_t>(last - first) * CellWidth, rgb,
                     pixels + (static_cast<size_t>(row) * CellHeight + y) * pitch +
                         static_cast<size_t>(first) * CellWidth * 3);
    }
}

// Columns are clipped to the screen, so column -2 with 5 columns draws columns 0 to 2. Rows are
// taken as given: the caller must keep them inside both the cells and the picture.
void DrawRgbArea(const uint8_t* cells, const PictureColours& colours, const ScreenFont& font,
                 const DisplayState* display, int column, int row, int columns, int rows,
                 uint8_t* pixels, int pitch) {
    const int first = column < 0 ? 0 : column;
    const int last = column + columns < ScreenColumns ? column + columns : ScreenColumns;
    if (first >= last || rows <= 0) return;
    // The masks take 256 * 16 * 9 = 36,864 bytes, so they are held on the heap rather than the
    // stack.
    const auto glyphs = std::make_unique<GlyphRows>();
    PrepareGlyphRows(font, *glyphs);
    std::vector<uint8_t> strip(static_cast<size_t>(CellHeight) * IndexPitch);
    for (int r = row; r < row + rows; ++r) {
        DrawRgbRow(cells, colours, *glyphs, display, first, last, r, strip.data(), pixels, pitch);
    }
}

} // namespace

void DrawIndexedCells(const uint8_t* cells, bool blinkEnabled, bool blinkOn,
                      const GlyphRows& glyphs, int column, int row, int columns, int rows,
                      const uint8_t* rowAt, uint8_t* indices) {
    const int first = column < 0 ? 0 : column;
    const int last = column + columns < ScreenColumns ? column + columns : ScreenColumns;
    for (int r = row < 0 ? 0 : row; r < row + rows; ++r) {
        uint8_t* line =
            indices + static_cast<size_t>(rowAt ? rowAt[r] : r) * CellHeight * IndexPitch;
        for (int c = first; c < last; ++c) {
            const size_t cell = static_cast<size_t>(r) * ScreenColumns + c;
            DrawIndexedCell(cells[cell * 2], cells[cell * 2 + 1], blinkEnabled, blinkOn, glyphs,
                            line + c * CellWidth, IndexPitch);
        }
    }
}

void DrawIndexedDisplay(const DisplayState& display, const GlyphRows& glyphs, int column, int row,
                        int columns, int rows, const uint8_t* rowAt, uint8_t* indices) {
    if (row < 0) row = 0;
    // Clips at the bottom of the screen: row 20 with 10 rows becomes 5 rows.
    if (row + rows > ScreenRows) rows = ScreenRows - row;
    if (rows <= 0) return;
    DrawIndexedCells(display.text, display.blinkEnabled, display.blinkOn, glyphs, column, row,
                     columns, rows, rowAt, indices);
    // The cursor is drawn only when its cell is in the area just redrawn. To erase it after a
    // move, the area must cover the old cell too.
    const bool inArea = display.cursorColumn >= column && display.cursorColumn < column + columns &&
                        display.cursorRow >= row && display.cursorRow < row + rows;
    if (inArea && CursorDrawnAt(display, display.cursorColumn, display.cursorRow)) {
        DrawIndexedCursor(
            display, glyphs,
            indices +
                static_cast<size_t>(rowAt ? rowAt[display.cursorRow] : display.cursorRow) *
                    CellHeight * IndexPitch +
                static_cast<size_t>(display.cursorColumn) * CellWidth,
            IndexPitch);
    }
}

// Prepares the same 16 colours in three forms for IndicesToWords: single words, pairs of pixels,
// and byte planes. It has to be made again when the colours or the pixel order change.
void MakeColourTable(const uint8_t colours[16][3], PixelOrder order, ColourTable& table) {
    for (int c = 0; c < 16; ++c) {
        const uint8_t r = Dac6To8(colours[c][0]), g = Dac6To8(colours[c][1]),
                      b = Dac6To8(colours[c][2]);
        if (order == PixelOrder::ArgbWord) {
            // Here the order is fixed by the word's value, alpha in the top byte; in the other
            // case it is fixed by the bytes in memory, so the word's value depends on the
            // machine's byte order.
            table.words[c] = 0xFF000000u | (static_cast<uint32_t>(r) << 16) |
                             (static_cast<uint32_t>(g) << 8) | b;
        } else {
            const uint8_t bytes[4] = {r, g, b, 0xFF};
            std::memcpy(&table.words[c], bytes, 4);
        }
    }
    for (int i = 0; i < 256; ++i) {
        // The low four bits choose the first pixel in memory and the high four the second: entry
        // 0x21 holds colour 1, then colour 2.
        const uint32_t two[2] = {table.words[i & 15], table.words[i >> 4]};
        std::memcpy(&table.pairs[i], two, 8);
    }
    for (int c = 0; c < 16; ++c) {
        uint8_t bytes[4];
        std::memcpy(bytes, &table.words[c], 4);
        // Plane k holds byte k, in memory order, of all 16 colours, so one 16-byte vector serves
        // as the lookup table for that byte.
        for (int k = 0; k < 4; ++k) table.planes[k][c] = bytes[k];
    }
}

// The loops share `i`, each taking over where the one before stopped. With 45 indices, the vector
// loop does 32, the pairs 8 and the last loop 5; without vectors, the pairs do 40.
void IndicesToWords(const uint8_t* indices, size_t count, const ColourTable& table, uint32_t* out) {
    size_t i = 0;
#ifdef __wasm_simd128__
    // In the browser, 16 pixels at a time: each byte of the pixels looked up for 16 indices
    // at once, then the four bytes of each pixel put together.
    const v128_t planes[4] = {wasm_v128_load(table.planes[0]), wasm_v128_load(table.planes[1]),
                              wasm_v128_load(table.planes[2]), wasm_v128_load(table.planes[3])};
    const v128_t low = wasm_i8x16_splat(0x0F);
    for (; i + 16 <= count; i += 16) {
        // The swizzle gives 0 for a selector above 15, so the high bits are cleared first to match
        // the other loops.
        const v128_t sixteen = wasm_v128_and(wasm_v128_load(indices + i), low);
        const v128_t b0 = wasm_i8x16_swizzle(planes[0], sixteen);
        const v128_t b1 = wasm_i8x16_swizzle(planes[1], sixteen);
        const v128_t b2 = wasm_i8x16_swizzle(planes[2], sixteen);
        const v128_t b3 = wasm_i8x16_swizzle(planes[3], sixteen);
        // Bytes 0 and 1 of each pixel are interleaved, and likewise bytes 2 and 3; the 16-bit
        // shuffles below then join the halves into whole pixels, four to a store.
        const v128_t b01Low =
            wasm_i8x16_shuffle(b0, b1, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
        const v128_t b01High = wasm_i8x16_shuffle(b0, b1, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13,
                                                  29, 14, 30, 15, 31);
        const v128_t b23Low =
            wasm_i8x16_shuffle(b2, b3, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
        const v128_t b23High = wasm_i8x16_shuffle(b2, b3, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13,
                                                  29, 14, 30, 15, 31);
        wasm_v128_store(out + i, wasm_i16x8_shuffle(b01Low, b23Low, 0, 8, 1, 9, 2, 10, 3, 11));
        wasm_v128_store(out + i + 4,
                        wasm_i16x8_shuffle(b01Low, b23Low, 4, 12, 5, 13, 6, 14, 7, 15));
        wasm_v128_store(out + i + 8,
                        wasm_i16x8_shuffle(b01High, b23High, 0, 8, 1, 9, 2, 10, 3, 11));
        wasm_v128_store(out + i + 12,
                        wasm_i16x8_shuffle(b01High, b23High, 4, 12, 5, 13, 6, 14, 7, 15));
    }
#endif
    // Two pixels at a time from the table of pairs, eight indices read at once.
    for (; i + 8 <= count; i += 8) {
        uint64_t eight;
        std::memcpy(&eight, indices + i, 8);
        eight &= 0x0F0F0F0F0F0F0F0Full;
        // Each even byte becomes its index and the next one's: index | next << 4.
        const uint64_t joined = eight | (eight >> 4);
        uint64_t four[4];
        if constexpr (std::endian::native == std::endian::little) {
            // Indices 3 and 10 give 0xA3 in the lowest byte, which is the entry for colour 3
            // followed by colour 10. Every other byte is skipped, because the odd ones join the
            // second index of one pair to the first of the next.
            four[0] = table.pairs[joined & 0xFF];
            four[1] = table.pairs[(joined >> 16) & 0xFF];
            four[2] = table.pairs[(joined >> 32) & 0xFF];
            four[3] = table.pairs[(joined >> 48) & 0xFF];
        } else {
            for (int k = 0; k < 4; ++k) {
                // On a big-endian machine the shift would join the wrong neighbours, so the pair's
                // entry is built from the indices themselves.
                four[k] =
                    table.pairs[(indices[i + 2 * k] & 15) | ((indices[i + 2 * k + 1] & 15) << 4)];
            }
        }
        std::memcpy(out + i, four, sizeof four);
    }
    for (; i < count; ++i) out[i] = table.words[indices[i] & 15];
}

ScreenPicture DrawCells(const uint8_t* cells, int rows, const PictureColours& colours,
                        const ScreenFont& font) {
    ScreenPicture picture;
    // A negative count gives a picture of height 0 with no pixels.
    if (rows < 0) rows = 0;
    picture.width = ScreenColumns * CellWidth;
    picture.height = rows * CellHeight;
    // Three bytes a pixel with no padding between lines: 25 rows make 720 by 400 pixels, 864,000
    // bytes.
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

void DrawCellArea(const uint8_t* cells, const PictureColours& colours, const ScreenFont& font,
                  int column, int row, int columns, int rows, uint8_t* pixels, int pitch) {
    // The null display means that no cursor is drawn; the cells need not come from a screen.
    DrawRgbArea(cells, colours, font, nullptr, column, row, columns, rows, pixels, pitch);
}

// Unlike DrawCellArea, this limits the rows to the screen, since the display's text has no more.
// `pixels` is the start of the whole screen's picture, even for a small area.
void DrawDisplayArea(const DisplayState& display, const ScreenFont& font, int column, int row,
                     int columns, int rows, uint8_t* pixels, int pitch) {
    if (row < 0) row = 0;
    if (row + rows > ScreenRows) rows = ScreenRows - row;
    if (rows <= 0) return;
    DrawRgbArea(display.text, DisplayColours(display), font, &display, column, row, columns, rows,
                pixels, pitch);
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
