// The renderer on the reader's own frames: the intro played on the virtual PC (fade in, Down
// held, Up held, Enter, fade out), every frame captured and drawn through libvterm in each
// colour mode.
#include "app/Reader.h"
#include "hosts/common/Cp437.h"
#include "hosts/terminal/TerminalRenderer.h"
#include "hosts/virtual/VirtualHost.h"
#include "tests/terminal/VtermColours.h"
#include "tests/terminal/VtermScreen.h"
#include "toolkit/Palette.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

void PlayIntroOnly() {
    SavePalette();
    FadeOut();
    PlayIntro();
}

const std::vector<VirtualShot>& IntroShots() {
    static const std::vector<VirtualShot> shots = [] {
        std::string script;
        auto frames = [&script](int count, const char* key) {
            for (int i = 0; i < count; ++i) {
                if (key && i == 0) script += std::string("press ") + key + "\n";
                script += "frames 1\nshot f\n";
            }
            if (key) script += std::string("release ") + key + "\n";
        };
        frames(140, nullptr); // the fade out and the intro's fade in
        frames(60, "Down");   // to the end of the picture, and held there
        frames(20, "Up");
        frames(5, nullptr);
        script += "tap Enter\n";
        frames(70, nullptr); // the fade out
        VirtualHostStart();
        std::string error;
        EXPECT_TRUE(VirtualHostLoadScript(script, error)) << error;
        std::string reason;
        VirtualHostRun(&PlayIntroOnly, &reason);
        return VirtualHostShots();
    }();
    return shots;
}

// Whether the terminal holds the PC's characters and colours, each cell checked as the
// renderer tests check it.
bool Matches(const VtermScreen& term, const DisplayState& pc, TerminalColourMode mode,
             std::string& why) {
    for (int i = 0; i < TerminalCells; ++i) {
        const VTermScreenCell cell = term.Cell(i / 80, i % 80);
        uint8_t glyph = pc.text[i * 2];
        const uint8_t attribute = pc.text[i * 2 + 1];
        int background = attribute >> 4;
        if (pc.blinkEnabled) {
            background &= 7;
            if ((attribute & 0x80) && !pc.blinkOn) glyph = ' ';
        }
        if (!ShowsGlyph(term, cell, pc, mode, glyph, attribute & 15, background)) {
            why = "row " + std::to_string(i / 80 + 1) + " column " + std::to_string(i % 80 + 1);
            return false;
        }
    }
    return true;
}

struct ModeCase {
    const char* name;
    TerminalColourMode mode;
};

TEST(RendererOnTheIntro, EveryFrameExactFadesCheapScrollsByRegion) {
    const std::vector<VirtualShot>& shots = IntroShots();
    ASSERT_GT(shots.size(), 250u);
    const ModeCase modes[] = {{"Palette", TerminalColourMode::Palette},
                              {"TrueColour", TerminalColourMode::TrueColour},
                              {"Indexed256", TerminalColourMode::Indexed256}};
    for (const ModeCase& m : modes) {
        SCOPED_TRACE(m.name);
        VtermScreen term;
        auto view = std::make_unique<TerminalView>();
        ResetTerminalView(*view);
        const TerminalFeatures features{m.mode, true, true, true};
        int scrolls = 0, paletteOnly = 0;
        for (size_t s = 0; s < shots.size(); ++s) {
            std::string out;
            TerminalPlanCheck check{};
            RenderFrame(shots[s].display, features, *view, out, &check);
            ASSERT_EQ(check.disagreements, 0)
                << "frame " << s << ": rows drawn in other bytes than planned";
            const int scrollsBefore = term.scrolls;
            term.Feed(out);
            std::string why;
            ASSERT_TRUE(Matches(term, shots[s].display, m.mode, why))
                << "frame " << s << ": " << why;
            if (term.scrolls > scrollsBefore) ++scrolls;
            if (out.rfind("\x1b]4;", 0) == 0 && out.find('\x1b', 1) == std::string::npos &&
                out.find('\a') == out.size() - 1)
                ++paletteOnly; // one palette sequence, nothing else
            std::string again;
            RenderFrame(shots[s].display, features, *view, again);
            ASSERT_EQ(again, "") << "frame " << s;
        }
        // Down moves the window through its 45 positions, Up 20 back: most of them by a
        // region scroll (a frame whose incoming row equals its neighbour needs none).
        EXPECT_GE(scrolls, 50);
        if (m.mode == TerminalColourMode::Palette) {
            // The fade out, the fade in and the last fade out: only palette writes.
            EXPECT_GE(paletteOnly, 3 * 60);
        } else {
            EXPECT_EQ(paletteOnly, 0);
        }
    }
}

} // namespace
