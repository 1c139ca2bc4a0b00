// The bytes the terminal host writes besides the renderer's frames, and the decisions around
// them: entering and leaving the run's modes, the notice of a terminal too small, the nudge
// after a palette-only frame, and the final picture left on the main screen. Pure functions:
// the host writes what they return.
#pragma once

#include "hosts/terminal/TerminalRenderer.h"
#include "toolkit/machine/MachineHost.h"

#include <string>

// What the host has set on the terminal beyond raw mode and the alternate screen.
struct TerminalModes {
    bool synchronizedOutput; // frames may have left synchronized output on
    bool kittyKeys;          // the kitty keyboard flags were pushed
    bool palettePushed;      // the terminal's palette was pushed (XTPUSHCOLORS)
    bool paletteTouched;     // OSC 4 redefined the terminal's colours
    // The user's colours 0-15 as the terminal reported them (bit i: colour i), set back
    // exactly on leaving, in the form the terminal takes.
    uint16_t savedColours = 0;
    uint8_t saved[16][3] = {};
    uint8_t palettePairs = 0;
    bool paletteRgbForm = false;
};

// The alternate screen, cleared, bracketed paste on, with the keyboard flags and the palette
// pushed.
std::string TerminalEnterBytes(const TerminalModes& modes);
// The keyboard flags and the palette pushed, once the probes have found them; then a clean
// screen for the first frame.
std::string TerminalAfterProbeBytes(const TerminalModes& modes);
// Everything put back as it was found (but the main screen's content): a terminal whose
// input stops in the middle of a sequence takes these bytes after a CAN. Colours 0-15 are
// reset one by one (some terminals ignore a bare OSC 104), then the reported ones set back.
std::string TerminalLeaveBytes(const TerminalModes& modes);
// The terminal shows something else than the last frame: margins and colours reset, cleared.
std::string TerminalRepaintBytes();
// The notice a terminal of `columns` x `rows`, too small for the PC's screen, shows.
std::string TerminalNoticeBytes(int columns, int rows);

// xterm shows a palette change only once something after it is processed: a frame that ends
// with a palette write (a fade step) gets the cursor state it already has after it.
// Terminals with synchronized output draw on a frame clock of their own and need no help.
void TerminalNudgePalette(std::string& frame, const TerminalFeatures& features,
                          const TerminalView& view);

// Whether two captures of the PC's display draw the same on the terminal: the same picture
// and the same colour 0, which the border beside the PC's screen shows (the cursor's own
// blink phase, which the terminal keeps, does not count). An unchanged frame is not rendered
// at all.
bool TerminalSameScreen(const DisplayState& a, const DisplayState& b);

// The PC's screen as the program left it, for the main screen once the terminal's own
// colours are back: the rows up to the last one with something visible, in the PC's colours
// (the terminal's colours of the same names in palette mode) on the terminal's own background
// where the PC's is black, and then the cursor where the PC's is.
std::string TerminalFinalPicture(const DisplayState& pc, TerminalColourMode mode);

// Standard output as the terminal shows it: code page 437 text in UTF-8.
std::string TerminalStdoutText(const std::string& bytes);
