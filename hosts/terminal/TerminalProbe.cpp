#include "hosts/terminal/TerminalProbe.h"

#include <cstring>

namespace {

// Which test colours prove each form, and the entries each form sets.
constexpr int FormFirst[4] = {0, 1, 8, 9};
constexpr int FormCount[4] = {16, 7, 1, 1};
// Entries that only that form's later pairs set: 16 pairs proved by 10-15 (past anything a
// shorter form takes), 7 pairs by 2-7 (past the first pair).
constexpr int ProofFirst[4] = {10, 2, 8, 9};
constexpr int ProofLast[4] = {15, 7, 8, 9};

// The terminals whose answers the probes cannot take at their word.
enum class Family : uint8_t {
    Other,
    Konsole, // answers colour queries with what was set, but shows its own scheme
    Tmux,    // applies colours and answers no colour query; draws 256 colours whatever TERM says
};

bool StartsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// By the terminal's own word: its name, else its kind; the environment only where it said
// neither (and so cannot be a multiplexer in between, which answers both).
Family Identify(const TerminalProbeAnswers& answers, const TerminalEnvironment& environment) {
    if (answers.name[0] != '\0') {
        if (StartsWith(answers.name, "Konsole")) return Family::Konsole;
        if (StartsWith(answers.name, "tmux")) return Family::Tmux;
        return Family::Other;
    }
    if (answers.secondaryKind >= 0) {
        // qterminal's widget reports 0;115: it answers no colour query, and needs no telling.
        if (answers.secondaryKind == 1 && answers.secondaryVersion == 115) return Family::Konsole;
        if (answers.secondaryKind == 84) return Family::Tmux; // 'T'
        return Family::Other;
    }
    if (environment.tmux) return Family::Tmux;
    if (environment.konsoleVersion) return Family::Konsole;
    return Family::Other;
}

void AppendQuery(std::string& out, int entry) {
    out += "\x1b]4;";
    out += std::to_string(entry);
    out += ";?\a"; // asked with BEL: the terminals that echo the terminator send BEL back
}

} // namespace

void TerminalProbeTestColour(int form, int entry, uint8_t rgb[3]) {
    rgb[0] = static_cast<uint8_t>(0xA1 + form * 0x11);
    rgb[1] = static_cast<uint8_t>(0x05 + entry * 0x0F);
    rgb[2] = static_cast<uint8_t>(0x3C + form * 0x11);
}

std::string TerminalProbeQueries() {
    std::string out = "\x1b[?2026$p" // synchronized output (DECRQM)
                      "\x1b[?u";     // kitty keyboard flags
    for (int entry = 0; entry < 16; ++entry) AppendQuery(out, entry);
    out += "\x1b[#R"          // the colour stack (XTREPORTCOLORS)
           "\x1b[38;2;1;2;3m" // direct colour, read back (DECRQSS SGR)
           "\x1bP$qm\x1b\\"
           "\x1b[0m"
           "\x1b[H\x1b[2J"
           "\xe2\x96\x80\x1b[3b" // REP of a block: the cursor ends in column 5 where it works
           "\x1b[6n"
           "\x1b[?9001$p" // win32-input-mode (DECRQM)
           "\x1b[>q"      // the terminal's name and version (XTVERSION)
           "\x1b[>c"      // its kind (DA2)
           "\x1b[c";
    return out;
}

std::string TerminalProbePaletteTest() {
    std::string out;
    for (int form = 0; form < 4; ++form) {
        TerminalFeatures shape{};
        shape.palettePairs = static_cast<uint8_t>(FormCount[form]);
        shape.paletteRgbForm = form == 3;
        uint8_t colours[16][3] = {};
        uint16_t entries = 0;
        for (int e = FormFirst[form]; e < FormFirst[form] + FormCount[form]; ++e) {
            TerminalProbeTestColour(form, e, colours[e]);
            entries = static_cast<uint16_t>(entries | (1u << e));
        }
        AppendPaletteColours(out, shape, colours, entries);
    }
    for (int entry = 0; entry < 16; ++entry) AppendQuery(out, entry);
    out += "\x1b[c";
    return out;
}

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
        if (e.values[0] == 9001 && (e.values[1] == 1 || e.values[1] == 2)) answers.win32Keys = true;
        break;
    case TerminalReplyKind::SecondaryAttributes:
        answers.secondaryKind = e.values[0];
        answers.secondaryVersion = e.values[1];
        break;
    case TerminalReplyKind::TerminalName:
        std::memcpy(answers.name, e.values, sizeof e.values);
        answers.name[sizeof answers.name - 1] = '\0';
        break;
    case TerminalReplyKind::PaletteColour: {
        answers.palette = true;
        const int entry = e.values[0];
        if (entry < 0 || entry > 15) break;
        // The first answer for an entry is the user's colour, the second the read-back.
        const uint16_t bit = static_cast<uint16_t>(1u << entry);
        const bool first = !(answers.coloursBefore & bit);
        uint8_t* rgb = first ? answers.before[entry] : answers.after[entry];
        for (int k = 0; k < 3; ++k) rgb[k] = static_cast<uint8_t>(e.values[1 + k]);
        (first ? answers.coloursBefore : answers.coloursAfter) |= bit;
        break;
    }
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

bool TerminalProbeWantsPaletteTest(const TerminalProbeAnswers& answers,
                                   const TerminalEnvironment& environment) {
    return answers.attributes && answers.coloursBefore != 0 &&
           Identify(answers, environment) != Family::Konsole;
}

TerminalProbeResult TerminalProbeFeatures(const TerminalProbeAnswers& answers,
                                          const TerminalEnvironment& environment) {
    const char* colorTerm = environment.colorTerm;
    const bool trueColourSaid = colorTerm && (std::strcmp(colorTerm, "truecolor") == 0 ||
                                              std::strcmp(colorTerm, "24bit") == 0);
    const bool linuxConsole = environment.term && std::strncmp(environment.term, "linux", 5) == 0;
    const Family family = Identify(answers, environment);
    TerminalProbeResult result{};
    result.features.synchronizedOutput = answers.syncMode;
    // A terminal that did not say where the cursor went has REP where terminfo says so.
    result.features.repeat =
        answers.cursorColumn == 5 || (answers.cursorColumn == 0 && environment.terminfoRep);
    result.features.scrollRegion = !linuxConsole;
    // The longest form whose test colours read back as set.
    int form = 0;
    while (form < 4) {
        bool applied = true;
        for (int e = ProofFirst[form]; e <= ProofLast[form] && applied; ++e) {
            uint8_t want[3];
            TerminalProbeTestColour(form, e, want);
            applied = (answers.coloursAfter >> e) & 1;
            for (int k = 0; k < 3 && applied; ++k) {
                const int got = answers.after[e][k];
                applied = got >= want[k] - 1 && got <= want[k] + 1;
            }
        }
        if (applied) break;
        ++form;
    }
    result.savedColours = answers.coloursBefore;
    std::memcpy(result.saved, answers.before, sizeof result.saved);
    // A terminal that answers no colour query is not taken to apply OSC 4 because terminfo
    // declares initc: qterminal declares it (xterm-256color) and ignores it. Konsole reads
    // back what was set and shows its own scheme; it has had direct colour for long.
    const bool fewColours = environment.terminfoColours >= 0 && environment.terminfoColours < 256;
    if (form < 4 && family != Family::Konsole) {
        result.features.colourMode = TerminalColourMode::Palette;
        result.features.palettePairs = static_cast<uint8_t>(form == 0 ? 0 : FormCount[form]);
        result.features.paletteRgbForm = form == 3;
    } else if (family == Family::Konsole || answers.directColour || trueColourSaid) {
        result.features.colourMode = TerminalColourMode::TrueColour;
    } else if (!answers.palette && fewColours && family != Family::Tmux && !linuxConsole) {
        // A type of 8 colours (xterm, vt220, eterm-color, screen in a terminal of 8) gets
        // those with bold for the bright ones; one that declares 16 or more gets SGR 90-97.
        // A terminal that answered a colour query speaks more than its TERM says; tmux draws
        // 256 colours under any TERM, and the Linux console keeps what it had.
        result.features.colourMode = environment.terminfoColours >= 16
                                         ? TerminalColourMode::Indexed16
                                         : TerminalColourMode::Indexed8;
    } else {
        result.features.colourMode = TerminalColourMode::Indexed256;
    }
    result.kittyKeys = answers.keyboardFlags;
    // Windows Terminal's key reports, where there is no kitty protocol to take releases from.
    result.win32Keys = !result.kittyKeys && (answers.win32Keys || environment.windowsTerminal);
    result.paletteStack = answers.colourStack;
    return result;
}
