// The video BIOS: the mode set of 80x25 colour text, the cursor shape, and the teletype that
// carries DOS console output.
//
// INT 10h: AX 0003h set mode 3 (screen cleared, the EGA colours in the DAC, the attribute
//   controller's text-mode palette, cursor 0607h at the top left); AH 01h cursor shape from
//   CH (start line, bit 5 hides) and CL (end line). Anything else returns with carry set.
// BIOS data: 0040:0049h mode, 004Ah columns, 004Ch page size, 0050h/0051h page-0 cursor
//   column and row, 0060h cursor shape, 0084h rows - 1, 0085h character height.
#include "toolkit/machine/Devices.h"

namespace {

constexpr uint16_t BiosVideoMode = 0x49;
constexpr uint16_t BiosColumns = 0x4A;
constexpr uint16_t BiosPageSize = 0x4C;
constexpr uint16_t BiosActivePage = 0x62;
constexpr uint16_t BiosRowsLessOne = 0x84;
constexpr uint16_t BiosCharacterHeight = 0x85;
constexpr uint16_t UnderlineCursor = 0x0607;

void NextLine(uint8_t& row) {
    if (row == 24) {
        ScrollTextUp();
    } else {
        ++row;
    }
}

} // namespace

void SetMode3() {
    ClearTextMemory();
    dac = DacState{};
    DacLoadTextColours();
    attributeController = AttributeController{};
    biosData[BiosVideoMode] = 3;
    SetBiosWord(BiosColumns, 80);
    biosData[BiosRowsLessOne] = 24;
    SetBiosWord(BiosCharacterHeight, 16);
    SetBiosWord(BiosPageSize, 4096);
    biosData[BiosActivePage] = 0;
    SetBiosWord(BiosCursorShape, UnderlineCursor);
    biosData[BiosCursorColumn] = 0;
    biosData[BiosCursorRow] = 0;
}

// Bell, backspace, CR and LF act; any other byte is drawn at the cursor, which moves on, to
// the next row at the end of one and with a scroll at the end of the screen.
void Teletype(uint8_t ch) {
    uint8_t& column = biosData[BiosCursorColumn];
    uint8_t& row = biosData[BiosCursorRow];
    if (column > 79) column = 79;
    if (row > 24) row = 24;
    switch (ch) {
    case 0x07:
        return;
    case 0x08:
        if (column > 0) --column;
        return;
    case 0x0D:
        column = 0;
        return;
    case 0x0A:
        NextLine(row);
        return;
    default:
        break;
    }
    textMemory[row * 160 + column * 2] = ch;
    if (++column == 80) {
        column = 0;
        NextLine(row);
    }
}

void VideoBios(Registers& r) {
    switch (High(r.ax)) {
    case 0x00:
        if (Low(r.ax) == 0x03) {
            SetMode3();
        } else {
            r.carry = true;
        }
        return;
    case 0x01:
        SetBiosWord(BiosCursorShape, Word(High(r.cx), Low(r.cx)));
        return;
    default:
        r.carry = true;
        return;
    }
}

void ConsoleDeviceWrite(uint8_t ch) {
    Teletype(ch);
}
