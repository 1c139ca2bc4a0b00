// The terminal host's decisions, without a terminal: the features the probes' answers give,
// and the bytes around the renderer's frames (the modes left, the palette nudge, the final
// picture, checked in a terminal emulator).
#include "hosts/common/CellLook.h"
#include "hosts/terminal/TerminalFrames.h"
#include "hosts/terminal/TerminalInput.h"
#include "hosts/terminal/TerminalProbe.h"
#include "hosts/terminal/TerminalType.h"
#include "tests/terminal/VtermScreen.h"
#include "toolkit/machine/MachineHost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// --- probe answers to features ---------------------------------------------------------------

// What the terminal answered, as it sends it, decoded and noted as the host does.
TerminalProbeAnswers Answers(const std::string& bytes) {
    TerminalInput in;
    TerminalInputReset(in, false);
    in.cursorReports = true;
    TerminalProbeAnswers answers{};
    TerminalEvent e;
    // Fed as the host feeds: as much as the decoder takes, its events taken, and on.
    for (size_t at = 0; at < bytes.size();) {
        at += TerminalInputFeed(in, reinterpret_cast<const uint8_t*>(bytes.data()) + at,
                                bytes.size() - at, 0);
        while (TerminalInputTake(in, 0, e)) TerminalProbeNote(answers, e);
    }
    while (TerminalInputTake(in, 0, e)) TerminalProbeNote(answers, e);
    return answers;
}

// How a terminal treats OSC 4, as the terminals in use do: how many colour pairs of one
// sequence it applies (and whether it drops a longer one whole), which colour forms it takes,
// and how it ends its answers. Answers the colour queries among `queries` in order, with the
// colours set before them.
struct PaletteBehaviour {
    const char* name;
    int pairs;          // pairs of one sequence applied; 0: all of them; -1: none
    bool dropsLonger;   // a sequence of more pairs is ignored whole (else the first are applied)
    bool hashForm;      // #RRGGBB is taken (rgb:RR/GG/BB always is)
    const char* ending; // of each answer
    bool deferred;      // a query is answered once the whole write is taken in (alacritty)
};

struct PaletteTerminal {
    uint8_t palette[16][3];
    PaletteTerminal() {
        for (int i = 0; i < 16; ++i) {
            palette[i][0] = static_cast<uint8_t>(i * 16);
            palette[i][1] = static_cast<uint8_t>(255 - i * 16);
            palette[i][2] = static_cast<uint8_t>(i * 5);
        }
    }
};

// The answers to one write of `queries`.
std::string PaletteAnswers(const PaletteBehaviour& b, PaletteTerminal& t,
                           const std::string& queries) {
    uint8_t(&palette)[16][3] = t.palette;
    std::vector<int> asked;
    std::string out;
    for (size_t at = queries.find("\x1b]4;"); at != std::string::npos;
         at = queries.find("\x1b]4;", at + 1)) {
        const size_t end = queries.find_first_of("\a\x1b", at + 1);
        std::vector<std::string> fields;
        std::string field;
        for (size_t i = at + 4; i < end; ++i) {
            if (queries[i] == ';') {
                fields.push_back(field);
                field.clear();
            } else {
                field += queries[i];
            }
        }
        fields.push_back(field);
        const int pairs = static_cast<int>(fields.size() / 2);
        if (b.pairs > 0 && pairs > b.pairs && b.dropsLonger) continue;
        for (int p = 0; p < pairs && (b.pairs <= 0 || p < b.pairs); ++p) {
            const int index = std::stoi(fields[p * 2]);
            const std::string& colour = fields[p * 2 + 1];
            if (b.pairs < 0 && colour != "?") continue; // sets nothing
            if (colour == "?" && b.deferred) {
                asked.push_back(index);
            } else if (colour == "?") {
                char text[64];
                std::snprintf(text, sizeof text, "\x1b]4;%d;rgb:%02x%02x/%02x%02x/%02x%02x", index,
                              palette[index][0], palette[index][0], palette[index][1],
                              palette[index][1], palette[index][2], palette[index][2]);
                out += text;
                out += b.ending;
            } else if (colour[0] == '#' && b.hashForm && colour.size() == 7) {
                for (int k = 0; k < 3; ++k)
                    palette[index][k] =
                        static_cast<uint8_t>(std::stoi(colour.substr(1 + k * 2, 2), nullptr, 16));
            } else if (colour.rfind("rgb:", 0) == 0 && colour.size() == 12) {
                for (int k = 0; k < 3; ++k)
                    palette[index][k] =
                        static_cast<uint8_t>(std::stoi(colour.substr(4 + k * 3, 2), nullptr, 16));
            }
        }
    }
    for (int index : asked) {
        char text[64];
        std::snprintf(text, sizeof text, "\x1b]4;%d;rgb:%02x/%02x/%02x", index, palette[index][0],
                      palette[index][1], palette[index][2]);
        out += text;
        out += b.ending;
    }
    return out;
}

// What a terminal of behaviour `b` answers to the probes: both writes, each answered to its
// end with the device attributes.
std::string ProbeAnswers(const PaletteBehaviour& b) {
    PaletteTerminal t;
    std::string out = PaletteAnswers(b, t, TerminalProbeQueries()) + "\x1b[1;5R\x1b[?62c";
    out += PaletteAnswers(b, t, TerminalProbePaletteTest()) + "\x1b[?62c";
    return out;
}

TEST(TerminalProbe, TheLongestPaletteFormThatReadsBackIsUsed) {
    struct FormCase {
        PaletteBehaviour terminal;
        bool palette;
        uint8_t pairs;
        bool rgbForm;
    };
    const FormCase cases[] = {
        {{"any number of pairs (xterm, kitty)", 0, false, true, "\x1b\\", false}, true, 0, false},
        {{"BEL-ended answers", 0, false, true, "\a", false}, true, 0, false},
        {{"an Esc alone ends the answers (urxvt)", 0, false, true, "\x1b", false}, true, 0, false},
        {{"more than 7 pairs ignored, answers at the end of a write (alacritty)", 7, true, true,
          "\x1b\\", true},
         true,
         7,
         false},
        {{"the first pair only (st)", 1, false, true, "\a", false}, true, 1, false},
        {{"rgb: colours only", 0, false, false, "\x1b\\", false}, true, 1, true},
        {{"answers, but sets nothing", -1, true, false, "\x1b\\", false}, false, 0, false},
    };
    for (const FormCase& c : cases) {
        SCOPED_TRACE(c.terminal.name);
        const TerminalProbeAnswers answers = Answers(ProbeAnswers(c.terminal));
        const TerminalProbeResult found =
            TerminalProbeFeatures(answers, TerminalEnvironment{"xterm-256color", nullptr});
        EXPECT_EQ(found.features.colourMode == TerminalColourMode::Palette, c.palette);
        if (c.palette) {
            EXPECT_EQ(found.features.palettePairs, c.pairs);
            EXPECT_EQ(found.features.paletteRgbForm, c.rgbForm);
        }
        // The user's colours, as they were before the test colours, are kept to be put back.
        EXPECT_EQ(found.savedColours, 0xFFFF);
        EXPECT_EQ(found.saved[3][0], 48);
        EXPECT_EQ(found.saved[3][1], 207);
    }
}

TEST(TerminalProbe, WithoutAnswersTerminfoDecides) {
    struct TerminfoCase {
        const char* name;
        const char* answers;
        bool initc, rep;
        TerminalColourMode mode;
        bool repeat;
    };
    const TerminfoCase cases[] = {
        {"initc and rep", "\x1b[?62c", true, true, TerminalColourMode::Palette, true},
        {"neither", "\x1b[?62c", false, false, TerminalColourMode::Indexed256, false},
        {"rep, but the terminal showed it does not repeat a block", "\x1b[1;2R\x1b[?62c", false,
         true, TerminalColourMode::Indexed256, false},
    };
    for (const TerminfoCase& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalEnvironment environment{"xterm-256color", nullptr};
        environment.terminfoInitc = c.initc;
        environment.terminfoRep = c.rep;
        const TerminalProbeResult found = TerminalProbeFeatures(Answers(c.answers), environment);
        EXPECT_EQ(found.features.colourMode, c.mode);
        EXPECT_EQ(found.features.repeat, c.repeat);
        if (c.mode == TerminalColourMode::Palette) {
            // initc's own form: one rgb: colour a sequence.
            EXPECT_EQ(found.features.palettePairs, 1);
            EXPECT_TRUE(found.features.paletteRgbForm);
        }
    }
}

// Whether erases take the current background, as terminfo declares it (bce); a type it does
// not know is taken to, as the common terminals do.
TEST(TerminalType, BackgroundColourEraseAsTerminfoDeclaresIt) {
    const struct {
        const char* term;
        bool erases;
    } cases[] = {
        {"xterm-256color", true}, {"screen", false},          {"screen-256color", false},
        {"screen-bce", true},     {"no-such-terminal", true}, {nullptr, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.term ? c.term : "no TERM");
        EXPECT_EQ(TerminalTypeBackgroundErase(c.term), c.erases);
    }
}

TEST(TerminalProbe, AnswersGiveTheFeatures) {
    struct ProbeCase {
        const char* name;
        const char* answers;
        const char* term;
        const char* colorTerm;
        TerminalColourMode mode;
        bool sync, repeat, scrollRegion, kitty, stack;
    };
    constexpr auto P = TerminalColourMode::Palette;
    constexpr auto T = TerminalColourMode::TrueColour;
    constexpr auto I = TerminalColourMode::Indexed256;
    const ProbeCase cases[] = {
        {"kitty", "\x1b[?2026;2$y\x1b[?0u@\x1b[0;0#Q\x1b[1;5R\x1b[?62c", "xterm-kitty", nullptr, P,
         true, true, true, true, true},
        {"xterm", "@\x1bP1$r0;38:2:1:2:3m\x1b\\\x1b[1;5R\x1b[?64;1c", "xterm-256color", nullptr, P,
         false, true, true, false, false},
        {"colours reported, none set", "\x1b]4;1;rgb:cdcd/0000/0000\x07\x1b[?64;1c", "xterm",
         nullptr, I, false, false, true, false, false},
        {"direct colour, no palette", "\x1bP1$r38;2;1;2;3m\x1b\\\x1b[1;2R\x1b[?62c", "foot",
         nullptr, T, false, false, true, false, false},
        {"COLORTERM truecolor", "\x1b[?62c", "xterm", "truecolor", T, false, false, true, false,
         false},
        {"COLORTERM 24bit", "\x1b[?62c", "xterm", "24bit", T, false, false, true, false, false},
        {"COLORTERM other", "\x1b[?62c", "xterm", "yes", I, false, false, true, false, false},
        {"SGR read back wrong", "\x1bP1$r0m\x1b\\\x1b[?62c", "xterm", nullptr, I, false, false,
         true, false, false},
        {"mode reset or unknown", "\x1b[?2026;0$y\x1b[?2026;4$y\x1b[?62c", "xterm", nullptr, I,
         false, false, true, false, false},
        {"synchronized output set", "\x1b[?2026;1$y\x1b[?62c", "xterm", nullptr, I, true, false,
         true, false, false},
        {"Linux console", "\x1b[?6c", "linux", nullptr, I, false, false, false, false, false},
        {"Linux console, 16 colours", "\x1b[?6c", "linux-16color", nullptr, I, false, false, false,
         false, false},
        {"nothing, no TERM", "", nullptr, nullptr, I, false, false, true, false, false},
    };
    for (const ProbeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // "@": where a terminal that takes every palette form answers the colour queries.
        std::string bytes = c.answers;
        const size_t at = bytes.find('@');
        if (at != std::string::npos) {
            const PaletteBehaviour all{"all", 0, false, true, "\x1b\\", false};
            bytes.replace(at, 1, ProbeAnswers(all));
        }
        const TerminalProbeAnswers answers = Answers(bytes);
        const TerminalProbeResult found =
            TerminalProbeFeatures(answers, TerminalEnvironment{c.term, c.colorTerm});
        EXPECT_EQ(found.features.colourMode, c.mode);
        EXPECT_EQ(found.features.synchronizedOutput, c.sync);
        EXPECT_EQ(found.features.repeat, c.repeat);
        EXPECT_EQ(found.features.scrollRegion, c.scrollRegion);
        EXPECT_EQ(found.kittyKeys, c.kitty);
        EXPECT_EQ(found.paletteStack, c.stack);
    }
}

TEST(TerminalProbe, TheDeviceAttributesEndTheAnswers) {
    EXPECT_FALSE(Answers("\x1b[?2026;2$y\x1b[?0u").attributes);
    EXPECT_TRUE(Answers("\x1b[?2026;2$y\x1b[?0u\x1b[?62;22c").attributes);
    // The queries end with the device attributes query, so that it is answered last.
    const std::string queries = TerminalProbeQueries();
    EXPECT_EQ(queries.substr(queries.size() - 3), "\x1b[c");
}

// --- the bytes around the frames ---------------------------------------------------------------

TEST(TerminalFrames, LeavingUndoesWhatWasSet) {
    struct ModesCase {
        TerminalModes modes;
        std::vector<std::string> present, absent;
    };
    const ModesCase cases[] = {
        {{false, false, false, false},
         {"\x1b[?1049l", "\x1b[?25h", "\x1b[r"},
         {"\x1b[<u", "\x1b]104", "\x1b[#Q", "\x1b[?2026l"}},
        {{true, true, true, true}, {"\x1b[?2026l", "\x1b[<u", "\x1b[#Q", "\x1b]104;0;1;2;"}, {}},
        {{false, false, false, true},
         {"\x1b]104;0;1;2;3;4;5;6;7;8;9;10;11;12;13;14;15\a"},
         {"\x1b[#Q", "\x1b]104\x1b"}},
    };
    for (const ModesCase& c : cases) {
        const std::string leave = TerminalLeaveBytes(c.modes);
        for (const std::string& p : c.present) EXPECT_NE(leave.find(p), std::string::npos) << p;
        for (const std::string& a : c.absent) EXPECT_EQ(leave.find(a), std::string::npos) << a;
        // The alternate screen is left last, so that the restores apply to the main screen.
        EXPECT_EQ(leave.substr(leave.size() - 8), "\x1b[?1049l");
        // What is pushed on entry is popped on leaving, once each.
        const std::string enter = TerminalEnterBytes(c.modes);
        EXPECT_EQ(enter.find("\x1b[>11u") != std::string::npos, c.modes.kittyKeys);
        EXPECT_EQ(enter.find("\x1b[#P") != std::string::npos, c.modes.palettePushed);
    }
}

TEST(TerminalFrames, LeavingSetsTheReportedColoursBackInTheTerminalsForm) {
    // Reported: colours 0-7. As many pairs a sequence as the probes found the terminal takes
    // (one each in a terminal that applies only the first pair), in the 16-bit form that
    // terminals report in, so that what comes back is what was reported.
    struct FormCase {
        uint8_t pairs;
        bool rgbForm;
        int sequences;
        const char* colour3;
    };
    const FormCase cases[] = {{0, false, 1, "3;rgb:3030/6060/0303"},
                              {7, false, 2, "3;rgb:3030/6060/0303"},
                              {1, false, 8, "3;rgb:3030/6060/0303"},
                              {1, true, 8, "3;rgb:3030/6060/0303"}};
    for (const FormCase& c : cases) {
        SCOPED_TRACE(c.colour3);
        TerminalModes modes{false, false, false, true};
        modes.palettePairs = c.pairs;
        modes.paletteRgbForm = c.rgbForm;
        modes.savedColours = 0x00FF;
        for (int i = 0; i < 16; ++i) {
            modes.saved[i][0] = static_cast<uint8_t>(i * 16);
            modes.saved[i][1] = static_cast<uint8_t>(i * 32);
            modes.saved[i][2] = static_cast<uint8_t>(i);
        }
        const std::string leave = TerminalLeaveBytes(modes);
        const size_t reset = leave.find("\x1b]104;0;");
        const size_t set = leave.find("\x1b]4;");
        ASSERT_NE(reset, std::string::npos);
        ASSERT_NE(set, std::string::npos);
        EXPECT_LT(reset, set) << "reset first, then the reported colours";
        int sequences = 0;
        for (size_t at = set; at != std::string::npos; at = leave.find("\x1b]4;", at + 1))
            ++sequences;
        EXPECT_EQ(sequences, c.sequences);
        EXPECT_NE(leave.find(c.colour3), std::string::npos);
        EXPECT_EQ(leave.find(";8;rgb"), std::string::npos) << "colour 8 was not reported";
        EXPECT_EQ(leave.find("]4;8;rgb"), std::string::npos) << "colour 8 was not reported";
    }
}

TEST(TerminalFrames, APaletteOnlyFrameIsNudgedWhereNeeded) {
    struct NudgeCase {
        const char* frame;
        bool synchronized;
        int8_t cursorShown;
        const char* after;
    };
    const NudgeCase cases[] = {
        {"\x1b]4;1;#100000\a", false, 0, "\x1b[?25l"},
        {"\x1b]4;1;#100000\a", false, 1, "\x1b[?25h"},
        {"\x1b]4;1;#100000\a", true, 0, ""},   // draws on its own clock
        {"\x1b]4;1;#100000\a", false, -1, ""}, // no known cursor state to repeat
        {"\x1b[2;3HA", false, 0, ""},          // cells: shown anyway
        {"", false, 0, ""},
    };
    for (const NudgeCase& c : cases) {
        TerminalFeatures features{TerminalColourMode::Palette, c.synchronized, false, true};
        TerminalView view{};
        view.cursorShown = c.cursorShown;
        std::string frame = c.frame;
        TerminalNudgePalette(frame, features, view);
        EXPECT_EQ(frame, std::string(c.frame) + c.after);
    }
}

TEST(TerminalFrames, TheNoticeFitsTheTerminal) {
    const std::string wide = TerminalNoticeBytes(70, 20);
    EXPECT_NE(wide.find("textzine needs 80x25; this terminal is 70x20."), std::string::npos);
    const std::string narrow = TerminalNoticeBytes(12, 5);
    EXPECT_EQ(narrow.substr(narrow.size() - 12), "textzine nee");
    EXPECT_EQ(narrow.find("needs"), std::string::npos);
}

constexpr uint8_t VgaColours[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                       {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                       {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                       {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};

DisplayState Cleared() {
    DisplayState pc;
    std::memset(&pc, 0, sizeof pc);
    for (int i = 0; i < TerminalCells; ++i) pc.text[i * 2 + 1] = 0x07;
    std::memcpy(pc.colours, VgaColours, sizeof pc.colours);
    pc.blinkEnabled = true;
    return pc;
}

void Put(DisplayState& pc, int row, int column, const char* text, uint8_t attribute) {
    for (int i = 0; text[i]; ++i) {
        const int cell = row * TerminalColumns + column + i;
        pc.text[cell * 2] = static_cast<uint8_t>(text[i]);
        pc.text[cell * 2 + 1] = attribute;
    }
}

TEST(TerminalFrames, AFrameIsDrawnOnlyWhenWhatShowsChanged) {
    struct ChangeCase {
        const char* what;
        void (*change)(DisplayState&);
        bool same;
        bool blinking = true; // a blinking cell on the screen
    };
    const ChangeCase cases[] = {
        {"nothing", [](DisplayState&) {}, true},
        {"the moment taken", [](DisplayState& d) { d.frame += 1; }, true},
        {"the cursor's blink phase, which the terminal keeps",
         [](DisplayState& d) { d.cursorBlinkOn = !d.cursorBlinkOn; }, true},
        {"a character", [](DisplayState& d) { d.text[3998] = 'x'; }, false},
        {"an attribute", [](DisplayState& d) { d.text[1] = 0x1F; }, false},
        {"a colour", [](DisplayState& d) { d.colours[7][2] = 1; }, false},
        {"a colour nothing shows", [](DisplayState& d) { d.colours[13][2] = 1; }, true},
        {"the cursor's place", [](DisplayState& d) { d.cursorRow = 3; }, false},
        {"the cursor's shape", [](DisplayState& d) { d.cursorStart = 5; }, false},
        {"the cursor hidden", [](DisplayState& d) { d.cursorVisible = false; }, false},
        {"the blink phase", [](DisplayState& d) { d.blinkOn = !d.blinkOn; }, false},
        {"the blink phase, nothing blinking", [](DisplayState& d) { d.blinkOn = !d.blinkOn; }, true,
         false},
        {"blinking switched", [](DisplayState& d) { d.blinkEnabled = !d.blinkEnabled; }, false},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.what);
        DisplayState before = Cleared();
        before.cursorVisible = true;
        before.cursorStart = 6;
        before.cursorEnd = 7;
        if (c.blinking) Put(before, 0, 0, "A", 0x87);
        DisplayState after = before;
        c.change(after);
        EXPECT_EQ(TerminalSameScreen(before, after), c.same);
    }
}

// The border beside the PC's screen shows colour 0, where no cell may show it.
TEST(TerminalFrames, TheBordersColourCountsWhereNoCellShowsIt) {
    DisplayState before = Cleared();
    for (int i = 0; i < TerminalCells; ++i) before.text[i * 2 + 1] = 0x17;
    DisplayState after = before;
    after.colours[0][2] = 20;
    EXPECT_TRUE(SamePicture(before, after));
    EXPECT_FALSE(TerminalSameScreen(before, after));
}

// The final picture on a terminal whose colours are its own (libvterm's defaults).
TEST(TerminalFrames, TheFinalPictureShowsTheScreenInTheTerminalsColours) {
    for (TerminalColourMode mode : {TerminalColourMode::Palette, TerminalColourMode::TrueColour,
                                    TerminalColourMode::Indexed256}) {
        SCOPED_TRACE(static_cast<int>(mode));
        DisplayState pc = Cleared();
        Put(pc, 0, 0, "Bye", 0x0C);  // light red
        Put(pc, 0, 5, "now", 0x1F);  // white on blue
        Put(pc, 2, 3, "\xDB", 0x02); // a green block
        pc.cursorRow = 3;
        pc.cursorColumn = 7;
        VtermScreen screen(10, 100);
        screen.Feed("some shell text\r\n");
        const std::string picture = TerminalFinalPicture(pc, mode);
        screen.Feed(picture);
        auto text = [&](int row, int column, int count) {
            std::string out;
            for (int i = 0; i < count; ++i) {
                const uint32_t ch = screen.Cell(row, column + i).chars[0];
                out += ch == 0 ? ' ' : ch < 0x80 ? static_cast<char>(ch) : '#';
            }
            return out;
        };
        EXPECT_EQ(text(0, 0, 8), "Bye  now");
        EXPECT_EQ(text(1, 0, 15), std::string(15, ' ')) << "the screen was cleared";
        EXPECT_EQ(screen.Cell(2, 3).chars[0], 0x2588u);
        EXPECT_EQ(screen.CursorPosition().row, 3);
        EXPECT_EQ(screen.CursorPosition().col, 7);
        VTermScreenCell red = screen.Cell(0, 0), blue = screen.Cell(0, 5),
                        plain = screen.Cell(0, 3);
        if (mode == TerminalColourMode::Palette) {
            // The terminal's own colours of the same names: light red is bright red (9).
            ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&red.fg));
            EXPECT_EQ(red.fg.indexed.idx, 9);
            ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&blue.bg));
            EXPECT_EQ(blue.bg.indexed.idx, 4);
        } else {
            vterm_screen_convert_color_to_rgb(screen.screen, &red.fg);
            EXPECT_GT(red.fg.rgb.red, 200);
            EXPECT_LT(red.fg.rgb.green, 120);
        }
        // A black background is the terminal's own, not black.
        EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&red.bg));
        EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&plain.bg));
        // Nothing is written after the last visible cell of a row, nor below the last row.
        EXPECT_EQ(picture.find("\x1b[", picture.find("\xe2\x96\x88")),
                  picture.rfind("\x1b[0m\r\n"));
    }
}

TEST(TerminalFrames, StandardOutputIsShownInUtf8) {
    EXPECT_EQ(TerminalStdoutText("ok\r\n"), "ok\r\n");
    EXPECT_EQ(TerminalStdoutText("\xDB\x82"), "\xe2\x96\x88\xc3\xa9");
}

} // namespace
