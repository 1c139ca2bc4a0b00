/*
 * Keyboard, cursor and wait requests go out as BIOS or DOS interrupts through Registers, while
 * screen slots copy text memory to heap blocks and back. SaveTypematic has to run before
 * SetFastTypematic, or RestoreTypematic has no earlier setting to hand back.
 */
#include "toolkit/Keyboard.h"

#include "toolkit/Console.h"
#include "toolkit/RunTime.h"
#include "toolkit/machine/Machine.h"

#include <cstring>

TypematicSetting savedTypematic;
ScreenSlot screenSlots[ScreenSlotCount];

namespace {

bool typematicSaved;

} // namespace

void SaveTypematic() {
    Registers r{};
    r.ax = 0x0306;
    Intr(0x16, r);
    savedTypematic.delayCode = High(r.bx);
    savedTypematic.rateCode = Low(r.bx);
    typematicSaved = true;
}

bool TypematicSaved() {
    return typematicSaved;
}

void SetFastTypematic() {
    Registers r{};
    r.ax = 0x0305;
    r.bx = Word(5, 2);
    Intr(0x16, r);
}

void RestoreTypematic() {
    Registers r{};
    r.ax = 0x0305;
    r.bx = Word(savedTypematic.delayCode, savedTypematic.rateCode);
    Intr(0x16, r);
}

void HideCursor() {
    Registers r{};
    r.ax = 0x0100;
    // Bit 5 of CH, set here, turns the cursor off.
    r.cx = 0xFFFF;
    Intr(0x10, r);
}

void ShowCursor() {
    Registers r{};
    r.ax = 0x0100;
    r.cx = 0x0607;
    Intr(0x10, r);
}

void SaveScreen(uint8_t slot) {
    ScreenSlot& s = screenSlots[slot % ScreenSlotCount];
    uint8_t* block = static_cast<uint8_t*>(GetMem(ScreenBytes));
    s.block = block;
    std::memcpy(block, textMemory, ScreenBytes);
    s.column = CursorColumn();
    s.row = CursorRow();
}

void RestoreScreen(uint8_t slot) {
    ScreenSlot& s = screenSlots[slot % ScreenSlotCount];
    // A slot that holds no copy (the program ended before the save): nothing to put back.
    if (!s.block) return;
    std::memcpy(textMemory, s.block, ScreenBytes);
    FreeMem(s.block, ScreenBytes);
    // Clearing the pointer makes a second restore of this slot do nothing instead of freeing the
    // block twice.
    s.block = nullptr;
    SetCursorPos(s.column, s.row);
}

void FlushKeyBuffer() {
    // The buffer counts as empty when head and tail are equal.
    SetBiosWord(BiosKeyTail, BiosWord(BiosKeyHead));
}

uint8_t ReadKey() {
    Registers r{};
    r.ax = 0x0700;
    Intr(0x21, r);
    return Low(r.ax);
}

void DelayMs(uint16_t milliseconds) {
    // The BIOS takes the wait in microseconds in CX:DX: 1000 ms is 1000000, or 0x000F4240, so CX
    // is 0x000F and DX 0x4240.
    const uint32_t micros = static_cast<uint32_t>(milliseconds) * 1000;
    Registers r{};
    r.ax = 0x8600;
    r.cx = static_cast<uint16_t>(micros >> 16);
    r.dx = static_cast<uint16_t>(micros & 0xFFFF);
    Intr(0x15, r);
}
