// The capability probes: the queries sent at start-up, the answers as they come in, and the
// features they give. No I/O: the host writes the queries, feeds the decoder's replies here
// and passes in what the environment says.
#pragma once

#include "hosts/terminal/TerminalInput.h"
#include "hosts/terminal/TerminalRenderer.h"

#include <cstdint>
#include <string>

// The queries, in one write. The primary device attributes come last: every terminal answers
// those, and answers in order, so what has not come before them is not there. Colours 0-15
// are asked for among them: the user's colours, to be put back exactly; so are the terminal's
// name (XTVERSION) and kind (the secondary device attributes), which tell the terminals that
// answer colour queries without showing the colours they set, and whether Windows Terminal's
// key reports (win32-input-mode, DECRQM 9001) are there.
std::string TerminalProbeQueries();

// The palette test, a second write for a terminal that reported its colours: colours 0-15
// set to test colours in each form a terminal may take (16 pairs in one OSC 4, 7 pairs, one
// pair, each as #RRGGBB, and one pair as rgb:RR/GG/BB), asked for again, and the device
// attributes. What reads back tells which forms the terminal really applies. (Apart from the
// first write, since some terminals answer a colour query only once they have taken in all
// of a write, with the colours they have then.)
std::string TerminalProbePaletteTest();

// The test colour the queries set entry `entry` to in form `form` (0: 16 pairs, entries
// 0-15; 1: 7 pairs, entries 1-7; 2: one pair, entry 8; 3: one pair as rgb:, entry 9).
void TerminalProbeTestColour(int form, int entry, uint8_t rgb[3]);

struct TerminalProbeAnswers {
    bool attributes; // the device attributes came: the answers are over
    bool keyboardFlags;
    bool syncMode;
    bool palette;
    bool directColour;
    bool colourStack;
    bool win32Keys;   // DECRQM 9001 reported set or reset: win32-input-mode is there
    int cursorColumn; // after the REP test, from 1; 0 when not reported
    // The secondary device attributes: the kind and version; -1 when they did not come.
    int secondaryKind = -1, secondaryVersion = -1;
    char name[17]; // XTVERSION's name, up to 16 bytes; empty when it did not come
    // Palette colours reported before the test colours were set (the user's) and after.
    uint16_t coloursBefore, coloursAfter; // bit i: colour i came
    uint8_t before[16][3];
    uint8_t after[16][3];
};

// What the environment tells about the terminal, for what the probes cannot find out.
struct TerminalEnvironment {
    const char* term;      // TERM, or null
    const char* colorTerm; // COLORTERM, or null
    // The colours terminfo declares for TERM (colors); 0 for none, -1 where terminfo does not
    // know the type.
    int terminfoColours = -1;
    bool terminfoRep = false;              // ... and rep as CSI n b
    const char* konsoleVersion = nullptr;  // KONSOLE_VERSION, or null
    const char* tmux = nullptr;            // TMUX, or null
    const char* windowsTerminal = nullptr; // WT_SESSION, or null
};

// What the probes found, as the host uses it.
struct TerminalProbeResult {
    TerminalFeatures features;
    bool kittyKeys;    // the kitty keyboard flags are pushed
    bool win32Keys;    // win32-input-mode is set: every key's press and release, with its
                       // scan code
    bool paletteStack; // XTPUSHCOLORS / XTPOPCOLORS are there (used in palette mode only)
    // The user's colours 0-15 as reported (bit i: colour i), to be set back exactly.
    uint16_t savedColours;
    uint8_t saved[16][3];
};

void TerminalProbeNote(TerminalProbeAnswers& answers, const TerminalEvent& reply);

// Whether the palette test is worth a second write: the terminal reported its colours, and is
// not one known to answer with colours it does not show (Konsole), whose read-back proves
// nothing.
bool TerminalProbeWantsPaletteTest(const TerminalProbeAnswers& answers,
                                   const TerminalEnvironment& environment);

TerminalProbeResult TerminalProbeFeatures(const TerminalProbeAnswers& answers,
                                          const TerminalEnvironment& environment);
