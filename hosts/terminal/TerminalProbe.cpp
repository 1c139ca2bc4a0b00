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

TerminalProbeResult TerminalProbeFeatures(const TerminalProbeAnswers& answers,
                                          const TerminalEnvironment& environment) {
    const char* colorTerm = environment.colorTerm;
    const bool trueColourSaid = colorTerm && (std::strcmp(colorTerm, "truecolor") == 0 ||
                                              std::strcmp(colorTerm, "24bit") == 0);
    const bool linuxConsole = environment.term && std::strncmp(environment.term, "linux", 5) == 0;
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
    if (form < 4) {
        result.features.colourMode = TerminalColourMode::Palette;
        result.features.palettePairs = static_cast<uint8_t>(form == 0 ? 0 : FormCount[form]);
        result.features.paletteRgbForm = form == 3;
    } else if (!answers.palette && environment.terminfoInitc) {
        // No colour came back at all, but terminfo sets colours with initc (as OSC 4 with
        // one rgb: colour a sequence): trusted without a read-back.
        result.features.colourMode = TerminalColourMode::Palette;
        result.features.palettePairs = 1;
        result.features.paletteRgbForm = true;
    } else if (answers.directColour || trueColourSaid) {
        result.features.colourMode = TerminalColourMode::TrueColour;
    } else {
        result.features.colourMode = TerminalColourMode::Indexed256;
    }
    result.kittyKeys = answers.keyboardFlags;
    result.paletteStack = answers.colourStack;
    return result;
}
