#include "hosts/terminal/TerminalProbe.h"

#include <cstring>

const char TerminalProbeQueries[] =
    "\x1b[?2026$p"     // synchronized output (DECRQM)
    "\x1b[?u"          // kitty keyboard flags
    "\x1b]4;1;?\x1b\\" // palette colour 1 (OSC 4)
    "\x1b[#R"          // the colour stack (XTREPORTCOLORS)
    "\x1b[38;2;1;2;3m" // direct colour, read back (DECRQSS SGR)
    "\x1bP$qm\x1b\\"
    "\x1b[0m"
    "\x1b[H\x1b[2J"
    "\xe2\x96\x80\x1b[3b" // REP of a block: the cursor ends in column 5 where it works
    "\x1b[6n"
    "\x1b[c";

void TerminalProbeNote(TerminalProbeAnswers& answers, const TerminalEvent& e) {
    if (e.kind != TerminalEventKind::Reply) return;
    switch (e.reply) {
    case TerminalReplyKind::DeviceAttributes:
        answers.attributes = true;
        break;
    case TerminalReplyKind::KeyboardFlags:
        answers.keyboardFlags = true;
        break;
    case TerminalReplyKind::ModeReport:
        if (e.values[0] == 2026 && (e.values[1] == 1 || e.values[1] == 2)) answers.syncMode = true;
        break;
    case TerminalReplyKind::PaletteColour:
        answers.palette = true;
        break;
    case TerminalReplyKind::SgrReport:
        answers.directColour |= e.values[0] == 1;
        break;
    case TerminalReplyKind::ColourStack:
        answers.colourStack = true;
        break;
    case TerminalReplyKind::CursorPosition:
        answers.cursorColumn = e.values[1];
        break;
    }
}

TerminalProbeResult TerminalProbeFeatures(const TerminalProbeAnswers& answers,
                                          const TerminalEnvironment& environment) {
    const char* colorTerm = environment.colorTerm;
    const bool trueColourSaid = colorTerm && (std::strcmp(colorTerm, "truecolor") == 0 ||
                                              std::strcmp(colorTerm, "24bit") == 0);
    const bool linuxConsole = environment.term && std::strncmp(environment.term, "linux", 5) == 0;
    TerminalProbeResult result{};
    result.features.synchronizedOutput = answers.syncMode;
    result.features.repeat = answers.cursorColumn == 5;
    result.features.scrollRegion = !linuxConsole;
    if (answers.palette) {
        result.features.colourMode = TerminalColourMode::Palette;
    } else if (answers.directColour || trueColourSaid) {
        result.features.colourMode = TerminalColourMode::TrueColour;
    } else {
        result.features.colourMode = TerminalColourMode::Indexed256;
    }
    result.kittyKeys = answers.keyboardFlags;
    result.paletteStack = answers.colourStack;
    return result;
}
