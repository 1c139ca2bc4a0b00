/*
 * Draws by storing character and attribute byte pairs straight into textMemory, 160 bytes to a
 * row. WriteAt and WritePipeText turn a column and row into a byte offset, ClearWindow derives its
 * own from consoleWindow, and all of them store through StoreCell, which drops what falls outside.
 * The cursor is kept apart in biosData, so writing text does not move it. InitConsole has to run
 * before ClearWindow, which takes its area and attribute from the window.
 */
#include "toolkit/Console.h"

#include "toolkit/machine/Machine.h"

ConsoleWindow consoleWindow;

namespace {

// The cell offset of an absolute position, computed as the PC does, in 16 bits.
uint32_t CellOffset(uint8_t column, uint8_t row) {
    // Column 80 of row 25 gives 24 * 160 + 79 * 2 = 3998, the last cell of an 80 by 25 screen.
    return static_cast<uint16_t>((row - 1) * 160 + (column - 1) * 2);
}

void StoreCell(uint32_t offset, uint8_t ch, uint8_t attribute) {
    if (offset + 1 >= TextMemorySize) return;
    textMemory[offset] = ch;
    textMemory[offset + 1] = attribute;
}

// The number of a colour code's characters: leading spaces, an optional sign, then decimal
// digits or "$" and hexadecimal digits. Anything else, or no digit, gives 0.
int32_t CodeNumber(const uint8_t* chars, int count) {
    int i = 0;
    while (i < count && chars[i] == ' ') ++i;
    bool negative = false;
    if (i < count && (chars[i] == '+' || chars[i] == '-')) negative = chars[i++] == '-';
    int base = 10;
    if (i < count && chars[i] == '$') {
        base = 16;
        ++i;
    }
    int32_t value = 0;
    int digits = 0;
    for (; i < count; ++i, ++digits) {
        const uint8_t c = chars[i];
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            // A trailing space or a hexadecimal digit without "$" ends here too, so "7 " and "1F"
            // both give 0.
            return 0;
        }
        value = value * base + digit;
    }
    if (digits == 0) return 0;
    return negative ? -value : value;
}

} // namespace

void InitConsole() {
    consoleWindow = ConsoleWindow{0, 0, 79, 24, 7};
}

void SetCursorPos(uint8_t column, uint8_t row) {
    biosData[BiosCursorColumn] = static_cast<uint8_t>(consoleWindow.originColumn + column - 1);
    biosData[BiosCursorRow] = static_cast<uint8_t>(consoleWindow.originRow + row - 1);
}

uint8_t CursorColumn() {
    return static_cast<uint8_t>(biosData[BiosCursorColumn] - consoleWindow.originColumn + 1);
}

uint8_t CursorRow() {
    return static_cast<uint8_t>(biosData[BiosCursorRow] - consoleWindow.originRow + 1);
}

void FillWords(uint16_t destination, uint16_t count, uint16_t value) {
    for (uint32_t i = 0; i < count; ++i) {
        StoreCell(destination + i * 2, Low(value), High(value));
    }
}

void ClearWindow() {
    const uint16_t start =
        static_cast<uint16_t>(consoleWindow.originRow * 160 + consoleWindow.originColumn * 2);
    // With InitConsole's values this is 80 * 25 * 2 - 0 = 4000 bytes, so 2000 words are filled.
    const uint16_t length = static_cast<uint16_t>(
        (consoleWindow.lastColumn + 1) * (consoleWindow.lastRow + 1) * 2 - start);
    FillWords(start, static_cast<uint16_t>(length / 2), Word(consoleWindow.attribute, 0));
    SetCursorPos(1, 1);
}

void WriteAt(uint8_t column, uint8_t row, const ShortString& text, uint8_t attribute) {
    const uint32_t offset = CellOffset(column, row);
    for (int k = 0; k < text.length; ++k) StoreCell(offset + k * 2, text.chars[k], attribute);
}

void WritePipeText(uint8_t column, uint8_t row, const PipeText& text) {
    uint32_t offset = CellOffset(column, row);
    uint8_t attribute = 7;
    int i = 0;
    while (i < text.length) {
        if (text.chars[i] == '|') {
            // A bar near the end takes what is left; with nothing after it, count is 0 and the
            // attribute becomes 0. Codes fill no cell, so "|14Hi" stores two cells in attribute
            // 14.
            const int count = text.length - (i + 1) < 2 ? text.length - (i + 1) : 2;
            attribute = static_cast<uint8_t>(CodeNumber(text.chars + i + 1, count) & 0xFF);
            i += 1 + count;
            continue;
        }
        StoreCell(offset, text.chars[i], attribute);
        offset += 2;
        ++i;
    }
}
