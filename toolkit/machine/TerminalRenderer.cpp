#include "toolkit/machine/TerminalRenderer.h"

// Placeholder while the renderer is written: keeps the view unknown and draws nothing.
void ResetTerminalView(TerminalView& view) { view.valid = false; }

void RenderFrame(const DisplayState&, const TerminalFeatures&, TerminalView& view, std::string&) {
    view.valid = false;
}

uint32_t TerminalColourCode(const DisplayState&, TerminalColourMode, int colour) {
    return static_cast<uint32_t>(colour);
}

uint64_t TerminalDesiredCell(const DisplayState& pc, const uint32_t codes[16], int index) {
    const uint8_t attr = pc.text[index * 2 + 1];
    return PackTerminalCell(pc.text[index * 2], codes[attr & 15], codes[attr >> 4]);
}
