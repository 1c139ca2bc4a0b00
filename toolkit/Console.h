// The text console: text stored straight into colour text memory, in one attribute or as
// colour-coded PipeText ("|" and two characters give the attribute of what follows), the
// clearing of the console window, and the cursor position in the BIOS data area.
#pragma once

#include "toolkit/ShortString.h"

#include <cstdint>

struct ConsoleWindow {
    uint8_t originColumn; // from 0
    uint8_t originRow;
    uint8_t lastColumn;
    uint8_t lastRow;
    uint8_t attribute; // stored by ClearWindow
};

extern ConsoleWindow consoleWindow;

using PipeText = ShortString;

void InitConsole();
void SetCursorPos(uint8_t column, uint8_t row); // from 1, relative to the window origin
uint8_t CursorColumn();
uint8_t CursorRow();
void ClearWindow();
// Absolute positions from 1; no clipping at the row's end, cells beyond the screen are dropped.
void WriteAt(uint8_t column, uint8_t row, const ShortString& text, uint8_t attribute);
void WritePipeText(uint8_t column, uint8_t row, const PipeText& text);
// Stores `value` into `count` words of text memory from byte offset `destination`, low byte
// first; words beyond the screen are dropped.
void FillWords(uint16_t destination, uint16_t count, uint16_t value);
