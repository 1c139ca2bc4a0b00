// Colour text memory at B800h and the VGA's attribute controller, and what the two show
// together: the display a host captures.
//
// Memory: B800:0000-0F9Fh, 25 rows of 80 cells, character then attribute; what is stored
// shows at once. The attribute controller keeps what mode 3 programs (its ports 3C0h/3C1h
// are not wired: the reader never reaches them).
#include "toolkit/machine/Devices.h"

#include <cstring>

uint8_t textMemory[TextMemorySize];

AttributeController attributeController;

void ClearTextMemory() {
    for (int i = 0; i < TextMemorySize; i += 2) {
        textMemory[i] = ' ';
        textMemory[i + 1] = 0x07;
    }
}

void ScrollTextUp() {
    std::memmove(textMemory, textMemory + 160, TextMemorySize - 160);
    for (int i = TextMemorySize - 160; i < TextMemorySize; i += 2) {
        textMemory[i] = ' ';
        textMemory[i + 1] = 0x07;
    }
}

void CaptureDisplay(DisplayState& state) {
    std::memcpy(state.text, textMemory, TextMemorySize);
    for (int c = 0; c < 16; ++c) {
        std::memcpy(state.colours[c], dac.entries[attributeController.palette[c] & 0x3F], 3);
    }
    state.cursorColumn = biosData[BiosCursorColumn];
    state.cursorRow = biosData[BiosCursorRow];
    const uint16_t shape = BiosWord(BiosCursorShape);
    state.cursorVisible = (High(shape) & 0x20) == 0;
    state.cursorStart = High(shape) & 0x1F;
    state.cursorEnd = Low(shape) & 0x1F;
    state.blinkEnabled = (attributeController.modeControl & ModeControlBlink) != 0;
    state.frame = FrameAt(HostNow());
    state.blinkOn = ((state.frame / 16) & 1) == 0;
    state.cursorBlinkOn = ((state.frame / 8) & 1) == 0;
}

uint8_t PaletteRegister(int colour) {
    return attributeController.palette[colour & 15];
}
