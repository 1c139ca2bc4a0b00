// The capability probes: the queries sent at start-up, the answers as they come in, and the
// features they give. No I/O: the host writes the queries, feeds the decoder's replies here
// and passes in what the environment says.
#pragma once

#include "hosts/terminal/TerminalInput.h"
#include "hosts/terminal/TerminalRenderer.h"

// The queries, in one write. The primary device attributes come last: every terminal answers
// those, and answers in order, so what has not come before them is not there.
extern const char TerminalProbeQueries[];

struct TerminalProbeAnswers {
    bool attributes; // the device attributes came: the answers are over
    bool keyboardFlags;
    bool syncMode;
    bool palette;
    bool directColour;
    bool colourStack;
    int cursorColumn; // after the REP test, from 1; 0 when not reported
};

// What the environment tells about the terminal, for what the probes cannot find out.
struct TerminalEnvironment {
    const char* term;      // TERM, or null
    const char* colorTerm; // COLORTERM, or null
};

// What the probes found, as the host uses it.
struct TerminalProbeResult {
    TerminalFeatures features;
    bool kittyKeys;    // the kitty keyboard flags are pushed
    bool paletteStack; // XTPUSHCOLORS / XTPOPCOLORS are there (used in palette mode only)
};

void TerminalProbeNote(TerminalProbeAnswers& answers, const TerminalEvent& reply);

TerminalProbeResult TerminalProbeFeatures(const TerminalProbeAnswers& answers,
                                          const TerminalEnvironment& environment);
