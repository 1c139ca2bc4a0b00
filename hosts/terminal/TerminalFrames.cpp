/*
 * Builds the escape sequences that surround the rendered frames. One TerminalModes record drives
 * both directions: what PushModes pushes for the enter and after-probe bytes, the leave bytes pop
 * again, so the record must still describe the terminal when it is left. The final picture is
 * meant for the main screen, after the leave bytes. Its helpers judge black by the PC's current
 * palette values, not by colour number.
 */
#include "hosts/terminal/TerminalFrames.h"

#include "hosts/common/CellLook.h"
#include "hosts/common/Cp437.h"

#include <cstdio>
#include <cstring>

namespace {

std::string PushModes(const TerminalModes& modes) {
    std::string out;
    if (modes.kittyKeys) out += "\x1b[>11u";
    if (modes.palettePushed) out += "\x1b[#P";
    return out;
}

bool IsBlack(const DisplayState& pc, int colour) {
    return pc.colours[colour][0] == 0 && pc.colours[colour][1] == 0 && pc.colours[colour][2] == 0;
}

int Background(const DisplayState& pc, uint8_t attribute) {
    return LookOfAttribute(attribute, pc.blinkEnabled, true).background;
}

// Something shows in the cell on the terminal's own background.
bool Visible(const DisplayState& pc, int cell) {
    // Cells are pairs of character and attribute. A space on black shows nothing, nor does a black
    // letter on black; a space on blue does show.
    const uint8_t ch = pc.text[cell * 2], attribute = pc.text[cell * 2 + 1];
    return !IsBlack(pc, Background(pc, attribute)) ||
           (!BlankGlyph(ch) && !IsBlack(pc, attribute & 15));
}

// The colour code of PC colour `colour` once the terminal's colours are its own again: in
// palette mode the terminal colour of the same name (PC bits are blue, green, red).
uint32_t FinalColourCode(const DisplayState& pc, TerminalColourMode mode, int colour) {
    if (mode != TerminalColourMode::Palette) return TerminalColourCode(pc, mode, colour);
    // Swaps bits 0 and 2 and keeps green and intensity: PC blue 1 becomes 4, brown 6 becomes 3,
    // yellow 14 becomes 11.
    return static_cast<uint32_t>(((colour & 1) << 2) | (colour & 2) | ((colour & 4) >> 2) |
                                 (colour & 8));
}

} // namespace

std::string TerminalEnterBytes(const TerminalModes& modes) {
    // Bracketed paste: a paste comes marked, and is dropped whole rather than typed as keys.
    return "\x1b[?1049h\x1b[?2004h\x1b[H\x1b[2J" + PushModes(modes);
}

// The host enters with empty modes before probing, so this is the first push. After a stop
// TerminalEnterBytes pushes them itself.
std::string TerminalAfterProbeBytes(const TerminalModes& modes) {
    return PushModes(modes) + "\x1b[0m\x1b[H\x1b[2J";
}

std::string TerminalLeaveBytes(const TerminalModes& modes) {
    std::string out;
    // Ended first, or the terminal could hold back the display of what follows.
    if (modes.synchronizedOutput) out += "\x1b[?2026l";
    out += "\x1b[r\x1b[0m\x1b[0 q\x1b[?25h\x1b[?2004l";
    // Popped before the alternate screen is left, because the kitty protocol keeps a separate flag
    // stack for each screen.
    if (modes.kittyKeys) out += "\x1b[<u";
    if (modes.paletteTouched) {
        if (modes.palettePushed) out += "\x1b[#Q";
        out += "\x1b]104";
        for (int i = 0; i < 16; ++i) out += ";" + std::to_string(i);
        out += '\a';
        TerminalFeatures form{};
        form.palettePairs = modes.palettePairs;
        form.paletteRgbForm = modes.paletteRgbForm;
        AppendPaletteColours(out, form, modes.saved, modes.savedColours, true);
    }
    out += "\x1b[?1049l";
    return out;
}

std::string TerminalRepaintBytes() {
    return "\x1b[r\x1b[0m\x1b[H\x1b[2J";
}

std::string TerminalNoticeBytes(int columns, int rows) {
    char text[120];
    std::snprintf(text, sizeof text, "textzine needs 80x25; this terminal is %dx%d.", columns,
                  rows);
    std::string out = "\x1b[?2026l\x1b[r\x1b[0m\x1b[?25l\x1b[H\x1b[2J";
    const size_t length = std::strlen(text);
    const size_t room = columns > 0 ? static_cast<size_t>(columns) : 0;
    // Cut at the width so that the notice cannot wrap: at 40x10 its 45 characters lose the last 5.
    // A width of zero or less shows no text.
    out.append(text, length < room ? length : room);
    return out;
}

void TerminalNudgePalette(std::string& frame, const TerminalFeatures& features,
                          const TerminalView& view) {
    // Palette writes end in BEL.
    if (features.synchronizedOutput || frame.empty() || frame.back() != '\a' ||
        view.cursorShown < 0) {
        return;
    }
    frame += view.cursorShown ? "\x1b[?25h" : "\x1b[?25l";
}

bool TerminalSameScreen(const DisplayState& a, const DisplayState& b) {
    return std::memcmp(a.colours[0], b.colours[0], sizeof a.colours[0]) == 0 &&
           SamePicture(a, b, false);
}

std::string TerminalFinalPicture(const DisplayState& pc, TerminalColourMode mode) {
    std::string out = "\x1b[0m\x1b[H\x1b[2J";
    // Stays -1 when nothing is visible, and then no row is written.
    int lastRow = -1;
    for (int cell = 0; cell < TerminalCells; ++cell) {
        if (Visible(pc, cell)) lastRow = cell / TerminalColumns;
    }
    for (int row = 0; row <= lastRow; ++row) {
        int lastColumn = -1;
        for (int column = 0; column < TerminalColumns; ++column) {
            if (Visible(pc, row * TerminalColumns + column)) lastColumn = column;
        }
        // No real pair is -1, so each row's first cell sets its colours, which the reset ending
        // the row before has cleared.
        int current = -1;
        for (int column = 0; column <= lastColumn; ++column) {
            const int cell = row * TerminalColumns + column;
            const uint8_t ch = pc.text[cell * 2], attribute = pc.text[cell * 2 + 1];
            const int background = Background(pc, attribute);
            const int colours = (background << 4) | (attribute & 15);
            if (colours != current) {
                // The leading 0 drops the previous background, so a black one, which is not
                // written, leaves the terminal's own.
                out += "\x1b[0;";
                AppendTerminalColour(out, mode, false, FinalColourCode(pc, mode, attribute & 15));
                if (!IsBlack(pc, background)) {
                    out += ';';
                    AppendTerminalColour(out, mode, true, FinalColourCode(pc, mode, background));
                }
                out += 'm';
                current = colours;
            }
            out += Cp437ToUtf8(ch);
        }
        // Reset before the line feed, since a scroll could otherwise fill the new line with the
        // last background.
        out += "\x1b[0m\r\n";
    }
    char cursor[24];
    // The PC counts from 0, the terminal from 1: row 24, column 0 becomes 25;1.
    std::snprintf(cursor, sizeof cursor, "\x1b[%d;%dH", pc.cursorRow + 1, pc.cursorColumn + 1);
    out += cursor;
    return out;
}

std::string TerminalStdoutText(const std::string& bytes) {
    std::string out;
    // Unsigned matters: as a signed char, 0xC4 would be negative and pass for ASCII. Bytes below
    // 0x80 go out unchanged, so line ends and other control codes still act.
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += Cp437ToUtf8(c);
        }
    }
    return out;
}
