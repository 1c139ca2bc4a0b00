/*
 * Turns a display state into the escape sequences that bring a console to it, and the reader's
 * font and character set into tables. The small appenders each add one sequence to the caller's
 * string, and the frame renderer strings them together as palette, then changed cells, then
 * cursor. Nothing is remembered between calls: the caller hands in the state shown last, and a
 * null one forces a full redraw.
 */
#include "hosts/console/ConsoleScreen.h"

#include "hosts/common/CellLook.h"
#include "hosts/common/Cp437.h"
#include "hosts/common/PcColours.h"

#include <cstdio>
#include <cstring>

namespace {

// The sequence has no terminator: the console takes exactly seven hex digits after the P, so the
// masks and the zero padding keep the length fixed.
void AppendEntry(std::string& out, int entry, int red, int green, int blue) {
    char text[16];
    std::snprintf(text, sizeof text, "\x1b]P%X%02X%02X%02X", entry & 15, red & 255, green & 255,
                  blue & 255);
    out += text;
}

void AppendMove(std::string& out, int row, int column) {
    char text[32];
    std::snprintf(text, sizeof text, "\x1b[%d;%dH", row + 1, column + 1);
    out += text;
}

// The console's cursor sizes (CSI ? n c): underline, lower third, lower half, two thirds,
// block, nearest to the PC's cursor of scan lines `start` to `end` in a 16-line cell.
int CursorSize(uint8_t start, uint8_t end) {
    const int lines = end >= start ? end - start + 1 : CellHeight;
    if (lines <= 2) return 2;
    if (lines <= 5) return 3;
    if (lines <= 8) return 4;
    if (lines <= 11) return 5;
    return 6;
}

bool SameCursor(const DisplayState& a, const DisplayState& b) {
    // Two hidden cursors are equal wherever they stand, and visible ones are compared by the size
    // the console would draw, not by exact scan lines.
    if (CursorOnScreen(a) != CursorOnScreen(b)) return false;
    if (!CursorOnScreen(a)) return true;
    return a.cursorColumn == b.cursorColumn && a.cursorRow == b.cursorRow &&
           CursorSize(a.cursorStart, a.cursorEnd) == CursorSize(b.cursorStart, b.cursorEnd);
}

} // namespace

// Swapping bits 0 and 2 is its own inverse: 1 becomes 4, 6 becomes 3, and 2 stays 2.
int ConsoleColourOfPcColour(int colour) {
    // Red is bit 0 of the console's numbers and bit 2 of the PC's; green and intensity agree.
    return (colour & 0x0A) | ((colour & 1) << 2) | ((colour & 4) >> 2);
}

void AppendConsolePalette(std::string& out, const uint8_t colours[16][3],
                          const uint8_t (*shown)[3]) {
    for (int c = 0; c < 16; ++c) {
        if (shown && std::memcmp(colours[c], shown[c], 3) == 0) continue;
        // The console keeps 8 bits and gives the DAC the top 6: exactly the PC's value.
        AppendEntry(out, ConsoleColourOfPcColour(c), Dac6To8(colours[c][0]), Dac6To8(colours[c][1]),
                    Dac6To8(colours[c][2]));
    }
}

void AppendConsoleColourMap(std::string& out, const uint8_t map[48]) {
    for (int entry = 0; entry < 16; ++entry)
        AppendEntry(out, entry, map[entry * 3], map[entry * 3 + 1], map[entry * 3 + 2]);
}

void AppendConsoleAttribute(std::string& out, uint8_t attribute, bool blinkEnabled) {
    const AttributeLook look = LookOfAttribute(attribute, blinkEnabled, true);
    char text[32];
    // The leading 0 clears brightness and blink left by the cell before. Foreground 12 on
    // background 1 without blink gives 0;1;31;44.
    std::snprintf(text, sizeof text, "\x1b[0;%s3%d;4%d%sm", look.foreground >= 8 ? "1;" : "",
                  ConsoleColourOfPcColour(look.foreground & 7),
                  ConsoleColourOfPcColour(look.background & 7), look.blinks ? ";5" : "");
    out += text;
}

ConsolePlace ConsolePlaceOnScreen(int columns, int rows) {
    return ConsolePlace{columns > ScreenColumns ? (columns - ScreenColumns) / 2 : 0,
                        rows > ScreenRows ? (rows - ScreenRows) / 2 : 0};
}

void RenderConsoleFrame(const DisplayState& now, const DisplayState* shown, ConsolePlace place,
                        std::string& out) {
    // The same attribute byte can look different once blinking is switched, which comparing cells
    // would miss, so everything is redrawn.
    if (shown && shown->blinkEnabled != now.blinkEnabled) shown = nullptr;
    if (shown) {
        AppendConsolePalette(out, now.colours, shown->colours);
    } else {
        AppendConsolePalette(out, now.colours);
        out += "\x1b[0;40m\x1b[2J";
    }
    // No attribute byte equals -1, so the first cell drawn sends its colours.
    int attribute = -1; // the console's current attribute, unknown
    bool drew = false;
    for (int row = 0; row < ScreenRows; ++row) {
        int next = -1; // the column the console's cursor is at on this row, if known
        for (int column = 0; column < ScreenColumns; ++column) {
            const int cell = (row * ScreenColumns + column) * 2;
            if (shown && now.text[cell] == shown->text[cell] &&
                now.text[cell + 1] == shown->text[cell + 1])
                continue;
            // Neighbouring changed cells follow each other without a move; a skipped cell or a new
            // row needs one.
            if (next != column) AppendMove(out, place.row + row, place.column + column);
            if (now.text[cell + 1] != attribute) {
                attribute = now.text[cell + 1];
                AppendConsoleAttribute(out, static_cast<uint8_t>(attribute), now.blinkEnabled);
            }
            out += Cp437ToUtf8(now.text[cell]);
            next = column + 1;
            drew = true;
        }
    }
    // Drawing moves the console's cursor, so it must be placed again even when the PC's has not
    // moved.
    if (shown && !drew && SameCursor(now, *shown)) return;
    if (!CursorOnScreen(now)) {
        out += "\x1b[?25l";
        return;
    }
    char text[32];
    std::snprintf(text, sizeof text, "\x1b[?25h\x1b[?%dc",
                  CursorSize(now.cursorStart, now.cursorEnd));
    out += text;
    AppendMove(out, place.row + now.cursorRow, place.column + now.cursorColumn);
}

std::string ConsoleEnterBytes() {
    return "\x1b%G\x1b[0m\x1b[?25l";
}

std::string ConsoleLeaveBytes(const uint8_t map[48], bool utf8) {
    // The CAN byte comes first because it aborts a half-sent sequence, which would otherwise
    // swallow what follows.
    std::string out = "\x18\x1b[0m";
    AppendConsoleColourMap(out, map);
    out += "\x1b[?0c\x1b[?25h";
    if (!utf8) out += "\x1b%@";
    return out;
}

bool ConsoleFontData(const ScreenFont& font, std::vector<uint8_t>& data) {
    if (font.height <= 0 || font.height > CellHeight ||
        font.glyphs.size() != static_cast<size_t>(256 * font.height))
        return false;
    // Each glyph takes 32 bytes whatever its height, and the zeros leave the unused rows blank.
    data.assign(256 * 32, 0);
    for (int glyph = 0; glyph < 256; ++glyph)
        std::memcpy(&data[glyph * 32], &font.glyphs[glyph * font.height], font.height);
    return true;
}

std::vector<ConsoleUnicodePair> ConsoleCp437Map() {
    std::vector<ConsoleUnicodePair> map;
    for (int ch = 0; ch < 256; ++ch) {
        const uint32_t point = Cp437ToCodePoint(static_cast<uint8_t>(ch));
        map.push_back(ConsoleUnicodePair{static_cast<uint16_t>(point), static_cast<uint16_t>(ch)});
    }
    return map;
}
