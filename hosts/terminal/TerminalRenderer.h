// The terminal renderer: turns what the PC shows into the bytes that make a terminal show it,
// given what the terminal shows already. A pure function: no I/O, no clock, no state besides
// the view record the caller keeps between frames.
//
// The terminal is assumed to be in its usual modes: auto-wrap on, origin mode off, no
// left/right margins, tab stops every eight columns (as a terminal starts, and as ncurses
// takes them too); whether it erases with the current background is a feature. The 80x25
// screen is drawn in the middle of the terminal; the rest of it is the monitor's border, in
// the PC's colour 0.
#pragma once

#include "toolkit/machine/MachineHost.h"

#include <cstdint>
#include <string>

enum class TerminalColourMode : uint8_t {
    Palette,    // OSC 4 redefines terminal colours 0-15 to the PC's; cells use indices 0-15
    TrueColour, // cells use SGR 38;2 / 48;2 with the PC's colours
    Indexed256  // cells use the nearest of the 256-colour cube and grey ramp (16-255)
};

struct TerminalFeatures {
    TerminalColourMode colourMode;
    bool synchronizedOutput; // wrap each frame that draws cells in CSI ? 2026 h / l
    bool repeat;             // REP (CSI n b) may be used
    bool scrollRegion;       // DECSTBM + SU/SD may be used
    // Palette mode: the most colour pairs one OSC 4 may carry (some terminals take only the
    // first, or ignore a longer one); 0 stands for all 16.
    uint8_t palettePairs = 0;
    // Palette mode: colours as rgb:RR/GG/BB, for a terminal that does not take #RRGGBB.
    bool paletteRgbForm = false;
    // Erases (ED, EL, ECH) and the rows a scroll brings in take the current background. A
    // terminal without it (terminfo's bce) erases to its own default colour: the border and
    // the blanks are then written as spaces, and no erase is sent.
    bool backgroundErase = true;
};

inline constexpr int TerminalColumns = 80;
inline constexpr int TerminalRows = 25;
inline constexpr int TerminalCells = TerminalColumns * TerminalRows;

// A cell as the terminal shows it, packed in 64 bits: the CP437 glyph in bits 50-57, the
// foreground colour code in bits 25-49, the background colour code in bits 0-24. A colour code
// is a palette index (Palette mode), a 256-colour index (Indexed256) or 0xRRGGBB (TrueColour);
// TerminalAnyColour stands for a colour that does not show (the foreground of a space). A full
// block is kept as a space on its colour, the same picture, and drawn as either. Half blocks
// are kept in one orientation (upper half, left half), since the mirrored glyph with the
// colours swapped looks the same. TerminalUnknownCell never equals a drawable cell.
inline constexpr uint32_t TerminalAnyColour = 1u << 24;
inline constexpr uint32_t TerminalDefaultColour = (1u << 24) | 1u; // after SGR 0
inline constexpr uint64_t TerminalUnknownCell = ~uint64_t{0};

inline constexpr uint64_t PackTerminalCell(uint8_t glyph, uint32_t foreground,
                                           uint32_t background) {
    return (uint64_t{glyph} << 50) | (uint64_t{foreground} << 25) | uint64_t{background};
}
inline constexpr uint8_t TerminalCellGlyph(uint64_t cell) {
    return static_cast<uint8_t>(cell >> 50);
}
inline constexpr uint32_t TerminalCellForeground(uint64_t cell) {
    return static_cast<uint32_t>((cell >> 25) & 0x1FFFFFF);
}
inline constexpr uint32_t TerminalCellBackground(uint64_t cell) {
    return static_cast<uint32_t>(cell & 0x1FFFFFF);
}

// What the terminal shows now, as far as the renderer knows.
struct TerminalView {
    bool valid;      // false: unknown, the next frame repaints in full
    int16_t columns; // the terminal's size (SetTerminalViewSize); 0: 80x25
    int16_t rows;
    TerminalColourMode colourMode; // the mode the cells were drawn in
    uint64_t cells[TerminalCells]; // row-major, as drawn (blink applied)
    bool paletteKnown;             // Palette mode: `palette` holds what OSC 4 set
    bool paletteKept;              // the next repaint takes `palette` as still set
    uint8_t palette[16][3];        // terminal colours 0-15, red, green, blue, 0..63
    uint32_t foreground;           // the current SGR colours (colour codes as in cells)
    uint32_t background;
    uint32_t border;      // the colour code the border around the PC's screen has
    int8_t regionTop;     // the scroll margins set, PC rows from 0; -1: none (whole
    int8_t regionBottom;  // terminal)
    int16_t cursorRow;    // from 0; -1: unknown
    int16_t cursorColumn; // from 0; 80: after the last column, wrap pending
    int8_t cursorShown;   // -1 unknown, 0 hidden, 1 shown
    uint8_t cursorStyle;  // the DECSCUSR parameter last sent, 0 unknown
};

// Marks the view unknown: the next frame repaints everything (start, after a notice, after
// the terminal was left to the shell).
void ResetTerminalView(TerminalView& view);

// Marks the cells unknown but not the palette entries set: after a resize, which loses the
// picture but not the terminal's colours. The next frame repaints the cells.
void ForgetTerminalCells(TerminalView& view);

// The terminal's size in cells (at least 80x25); a change repaints everything.
void SetTerminalViewSize(TerminalView& view, int columns, int rows);

// The rows the cell drawing planned (in passes that left no cell for a later one), and those
// of them whose bytes written were not the bytes their plan counted.
struct TerminalPlanCheck {
    int rows;
    int disagreements;
};

// Appends to `out` the bytes that make the terminal show `pc` (80x25 in the middle, the rest
// in PC colour 0), and updates `view`. Writes nothing when nothing visible changed. Blink:
// attribute bit 7 with blink enabled hides the text when pc.blinkOn is false (done here, never with
// SGR 5). The cursor is shown only when the PC's is visible and on the screen, at the BIOS cursor
// position, as a blinking underline for a low cursor and a blinking block otherwise.
// The palette restore and the cursor and mode reset on leaving are the host's.
// `check`, for the renderer's own tests: the rows of the frame's cell drawing are added to it.
void RenderFrame(const DisplayState& pc, const TerminalFeatures& features, TerminalView& view,
                 std::string& out, TerminalPlanCheck* check = nullptr);

// Appends OSC 4 sequences that set terminal colours `entries` (bit i: colour i) to `colours`
// (8-bit red, green, blue), in the form `features` gives: as many pairs a sequence as the
// terminal takes, #RRGGBB or rgb:RR/GG/BB, each ended by BEL. Nothing when `entries` is 0.
// `wide`: as rgb:RRRR/GGGG/BBBB (each 8-bit level times 257), the form terminals report
// colours in, so that a colour they reported is set back to exactly what it was.
void AppendPaletteColours(std::string& out, const TerminalFeatures& features,
                          const uint8_t colours[16][3], uint16_t entries, bool wide = false);

// The colour code a cell of colour `colour` (0-15) gets in `mode`, given the PC's colours.
uint32_t TerminalColourCode(const DisplayState& pc, TerminalColourMode mode, int colour);

// Appends the SGR parameters (without CSI, separators or "m") that set the foreground, or the
// background, to colour code `code` of `mode`.
void AppendTerminalColour(std::string& out, TerminalColourMode mode, bool background,
                          uint32_t code);

// The cell the terminal should show at `index` (0..1999) of `pc`, packed as in TerminalView,
// for colour codes `codes` (from TerminalColourCode).
uint64_t TerminalDesiredCell(const DisplayState& pc, const uint32_t codes[16], int index);
