// The screen kept as colour indices and 32-bit pixels from frame to frame: after any run of
// frames its pixels are the picture the PNG shots draw of the last one, and the lines it says
// it changed hold every pixel that did; the row shift and the index damage it is built on.
#include "hosts/common/CellDrawing.h"
#include "hosts/common/PcColours.h"
#include "hosts/common/PicturePlan.h"
#include "hosts/common/PixelScreen.h"
#include "tests/common/SampleDisplay.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// A viewer's window of rows `top` to `bottom` moved by one row (1: up, the next row coming in
// at the bottom; -1: down), the new row written with `fill`.
void ScrollWindow(DisplayState& d, int top, int bottom, int shift, uint8_t fill) {
    // A row is 160 bytes, 80 cells of character and attribute. Source and target overlap, which
    // memmove allows and memcpy does not. For rows 3 to 20 moved up, 17 rows from row 4 land at
    // row 3, and row 20 is left to be written.
    if (shift > 0) {
        std::memmove(d.text + top * 160, d.text + (top + 1) * 160, (bottom - top) * 160);
    } else {
        std::memmove(d.text + (top + 1) * 160, d.text + top * 160, (bottom - top) * 160);
    }
    const int fresh = shift > 0 ? bottom : top;
    // The characters cycle through seven values from `fill`, 'a' giving a to g over and over, so a
    // different fill gives a different row.
    for (int c = 0; c < 80; ++c) SetCell(d, c, fresh, static_cast<uint8_t>(fill + c % 7), 0x1F);
}

// Frames that exercise each way a picture changes, one after another.
std::vector<std::pair<const char*, DisplayState>> Frames() {
    // Each push_back copies `d`, so changes pile up while the frames already stored keep their
    // state. The order matters: each step meets the cursor, colours and blink left by the steps
    // before it.
    std::vector<std::pair<const char*, DisplayState>> frames;
    DisplayState d = Sample();
    frames.push_back({"the first frame", d});
    SetCell(d, 0, 0, 0xC4, 0x1F); // a line-drawing glyph: its ninth column repeated
    SetCell(d, 79, 24, 0xDB, 0x8C);
    SetCell(d, 40, 12, 0xB1, 0x8E);
    frames.push_back({"cells written, two blinking", d});
    d.cursorVisible = true;
    d.cursorColumn = 79;
    d.cursorRow = 24;
    frames.push_back({"the cursor shown", d});
    d.blinkOn = false;
    d.cursorBlinkOn = false;
    frames.push_back({"the blink's off phase", d});
    d.cursorBlinkOn = true;
    d.cursorRow = 23;
    d.cursorStart = 0;
    d.cursorEnd = 15;
    frames.push_back({"the cursor moved and made a block", d});
    // Colour 0 is left out and only the green values are halved. No cell changes, so the pixels
    // have to follow the colours alone.
    for (int c = 1; c < 16; ++c) d.colours[c][1] = static_cast<uint8_t>(d.colours[c][1] / 2);
    frames.push_back({"a fade step", d});
    d.blinkEnabled = false;
    frames.push_back({"bit 7 brightens the background", d});
    ScrollWindow(d, 3, 20, 1, 'a');
    frames.push_back({"a viewer scrolled up", d});
    ScrollWindow(d, 3, 20, 1, 'k');
    frames.push_back({"scrolled up again", d});
    ScrollWindow(d, 3, 20, -1, 'q');
    frames.push_back({"scrolled down", d});
    // Two scrolls before one push_back reach the screen as a single update in which the rows moved
    // by two.
    ScrollWindow(d, 3, 20, 1, 'g');
    ScrollWindow(d, 3, 20, 1, 'u');
    frames.push_back({"scrolled up two rows at once", d});
    ScrollWindow(d, 3, 20, -1, 'b');
    ScrollWindow(d, 3, 20, -1, 'p');
    frames.push_back({"scrolled down two rows at once", d});
    {
        // The scroll writes new text in row 20; putting the old row 20 back leaves rows 19 and 20
        // alike, so the incoming row equals its neighbour.
        DisplayState kept = d;
        ScrollWindow(d, 3, 20, 1, 'c');
        std::memcpy(d.text + 20 * 160, kept.text + 20 * 160, 160);
    }
    frames.push_back({"scrolled up, the row coming in the one that was there", d});
    ScrollWindow(d, 3, 20, 1, 'x');
    d.colours[0][2] = 20;
    frames.push_back({"scrolled in a fade step", d});
    // For the scrolls so far the cursor stood on row 23, below the window. On row 10, the next
    // scroll has to move the text while the cursor stays where it is.
    d.cursorRow = 10;
    frames.push_back({"the cursor in the window", d});
    ScrollWindow(d, 3, 20, 1, 'e');
    frames.push_back({"scrolled under the cursor", d});
    // This changes what bit 7 of an attribute means in the same frame as a scroll. The 8Eh cell
    // written at row 12 has been carried to row 8 by now; it moves to row 9 and goes from a bright
    // background to blinking at once.
    d.blinkEnabled = true;
    d.blinkOn = true;
    ScrollWindow(d, 0, 24, -1, 'm');
    frames.push_back({"the whole screen scrolled down as the blink came back", d});
    frames.push_back({"nothing changed", d});
    d.frame += 3;
    frames.push_back({"only the frame number changed", d});
    return frames;
}

// A PNG shot's picture as 32-bit pixels: red, green, blue, alpha in memory.
std::vector<uint32_t> AsRgba(const ScreenPicture& picture) {
    std::vector<uint32_t> words(picture.pixels.size() / 3);
    for (size_t i = 0; i < words.size(); ++i) {
        // Going through bytes and memcpy fixes the order in memory, so the words compare equal to
        // RgbaBytes pixels whatever the machine's byte order.
        const uint8_t bytes[4] = {picture.pixels[i * 3], picture.pixels[i * 3 + 1],
                                  picture.pixels[i * 3 + 2], 0xFF};
        std::memcpy(&words[i], bytes, 4);
    }
    return words;
}

// The picture as the host takes it: its lines through the runs, in order.
std::vector<uint32_t> PictureOf(const PixelScreen& screen) {
    // A run says that `count` picture lines from `line` on are stored from line `from` of the
    // pixels. Each run must begin where the last ended and the final one must end at
    // PictureHeight, so no line is left out or given twice.
    std::vector<uint32_t> picture(PictureWidth * PictureHeight);
    PixelRun runs[MaxPixelRuns];
    const int count = PixelScreenRuns(screen, PictureLines{0, PictureHeight}, runs);
    int next = 0;
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(runs[i].line, next) << "the runs follow one another";
        std::memcpy(&picture[static_cast<size_t>(runs[i].line) * PictureWidth],
                    &screen.pixels[static_cast<size_t>(runs[i].from) * PictureWidth],
                    static_cast<size_t>(runs[i].count) * PictureWidth * 4);
        next = runs[i].line + runs[i].count;
    }
    EXPECT_EQ(next, PictureHeight);
    return picture;
}

TEST(PixelScreen, EveryFrameIsThePngPictureAndOnlyTheNamedLinesChange) {
    ScreenFont font;
    std::string error;
    if (!LoadScreenFont(DefaultScreenFont, font, error)) GTEST_SKIP() << error;
    for (const bool turnRows : {false, true}) {
        SCOPED_TRACE(turnRows ? "rows turned" : "rows moved");
        const auto screen = std::make_unique<PixelScreen>();
        PixelScreenReset(*screen, font, PixelOrder::RgbaBytes, turnRows);
        // No pixel of the expected picture is zero, as its alpha is FFh, so the first frame passes
        // only if it names every line.
        std::vector<uint32_t> before(PictureWidth * PictureHeight, 0);
        for (const auto& [name, display] : Frames()) {
            const PictureLines lines = PixelScreenUpdate(*screen, display);
            const std::vector<uint32_t> expected = AsRgba(DrawDisplay(display, font));
            const std::vector<uint32_t> got = PictureOf(*screen);
            ASSERT_EQ(expected.size(), before.size());
            size_t differing = 0, outside = 0;
            for (size_t p = 0; p < expected.size(); ++p) {
                differing += got[p] != expected[p];
                const int line = static_cast<int>(p / PictureWidth);
                if (line < lines.first || line >= lines.first + lines.count) {
                    // The comparison is with the picture read back after the previous frame, so a
                    // line missing from the named range is caught even when its new pixels are
                    // right.
                    outside += got[p] != before[p];
                }
            }
            EXPECT_EQ(differing, 0u) << name;
            EXPECT_EQ(outside, 0u) << name << ": pixels changed outside the lines named";
            // Only without turning must the stored order be the picture's own order, which lets
            // the pixels be compared without going through the runs.
            if (!turnRows) {
                EXPECT_EQ(std::memcmp(got.data(), screen->pixels, got.size() * 4), 0)
                    << name << ": the lines in order";
            }
            before = got;
        }
        // Asked to draw everything again, it names every line.
        PixelScreenRedrawAll(*screen);
        // This display is the one already shown, so the full range has to come from the redraw
        // request and not from a difference.
        const PictureLines all = PixelScreenUpdate(*screen, Frames().back().second);
        EXPECT_EQ(all.first, 0);
        EXPECT_EQ(all.count, PictureHeight);
    }
}

TEST(PixelScreen, TurnedRowsComeInFewRuns) {
    ScreenFont font;
    std::string error;
    if (!LoadScreenFont(DefaultScreenFont, font, error)) GTEST_SKIP() << error;
    const auto screen = std::make_unique<PixelScreen>();
    PixelScreenReset(*screen, font, PixelOrder::RgbaBytes, true);
    DisplayState d = Sample();
    PixelScreenUpdate(*screen, d);
    PixelRun runs[MaxPixelRuns];
    ASSERT_EQ(PixelScreenRuns(*screen, PictureLines{0, PictureHeight}, runs), 1) << "in order";
    // Passes 0 to 3 scroll up by 1, 2, 1 and 2 rows, passes 4 and 5 down by 1 and 2, so the net
    // shift is 1, 3, 4, 6, 5, 3. It never comes back to 0 or reaches the window's 21 rows, where
    // the rows would be in order again and make one run.
    for (int k = 0; k < 6; ++k) {
        // By one row and by two, up and down.
        for (int r = 0; r <= k % 2; ++r) {
            ScrollWindow(d, 2, 22, k < 4 ? 1 : -1, static_cast<uint8_t>('a' + k + r));
        }
        const PictureLines lines = PixelScreenUpdate(*screen, d);
        // The window's rows in two runs (where the turn wraps), and no pixel moved.
        EXPECT_EQ(PixelScreenRuns(*screen, lines, runs), 2) << "scroll " << k;
    }
    // Part of a row, and nothing.
    const int partial = PixelScreenRuns(*screen, PictureLines{100, 10}, runs);
    ASSERT_EQ(partial, 1);
    EXPECT_EQ(runs[0].line, 100);
    EXPECT_EQ(runs[0].count, 10);
    EXPECT_EQ(PixelScreenRuns(*screen, PictureLines{0, 0}, runs), 0);
}

TEST(PixelScreen, WhatAFrameCostsFollowsWhatChanged) {
    ScreenFont font;
    std::string error;
    if (!LoadScreenFont(DefaultScreenFont, font, error)) GTEST_SKIP() << error;
    const auto screen = std::make_unique<PixelScreen>();
    PixelScreenReset(*screen, font, PixelOrder::ArgbWord);
    DisplayState d = Sample();
    // A blank in attribute 10h shows only its background, colour 1, which puts a known colour in
    // the top left pixel.
    SetCell(d, 0, 0, ' ', 0x10);
    EXPECT_EQ(PixelScreenUpdate(*screen, d).count, PictureHeight) << "the first frame";
    EXPECT_EQ(screen->pixels[0], 0xFF0000AAu) << "colour 1 as an ARGB word";
    d.frame += 1;
    EXPECT_EQ(PixelScreenUpdate(*screen, d).count, 0) << "nothing changed";
    SetCell(d, 5, 7, '#', 0x4F);
    const PictureLines one = PixelScreenUpdate(*screen, d);
    EXPECT_EQ(one.first, 7 * 16);
    EXPECT_EQ(one.count, 16) << "one cell";
    ScrollWindow(d, 2, 22, 1, 'z');
    const PictureLines scrolled = PixelScreenUpdate(*screen, d);
    EXPECT_EQ(scrolled.first, 2 * 16);
    EXPECT_EQ(scrolled.count, 21 * 16) << "a scroll: the rows moved and the new one";
}

TEST(RowShift, FoundFromTextMemory) {
    struct Case {
        const char* name;
        std::function<void(DisplayState& next)> change;
        // The fields are first, count and shift. `first` is where the moved rows begin after the
        // move: of the 18 rows 4 to 21, an upward scroll leaves 17 moved rows at 4 to 20, a
        // downward one at 5 to 21.
        RowShift expected;
    };
    const Case cases[] = {
        {"nothing changed", [](DisplayState&) {}, {0, 0, 0}},
        {"a window scrolled up",
         [](DisplayState& n) { ScrollWindow(n, 4, 21, 1, 'a'); },
         {4, 17, 1}},
        {"a window scrolled down",
         [](DisplayState& n) { ScrollWindow(n, 4, 21, -1, 'a'); },
         {5, 17, -1}},
        {"a window scrolled up two rows",
         [](DisplayState& n) {
             ScrollWindow(n, 4, 21, 1, 'a');
             ScrollWindow(n, 4, 21, 1, 'f');
         },
         {4, 16, 2}},
        {"a window scrolled down four rows",
         [](DisplayState& n) {
             // Four rows down leave 18 - 4 = 14 moved rows, which now begin at row 4 + 4 = 8.
             for (int k = 0; k < 4; ++k) ScrollWindow(n, 4, 21, -1, static_cast<uint8_t>('a' + k));
         },
         {8, 14, -4}},
        {"the whole screen scrolled up",
         [](DisplayState& n) { ScrollWindow(n, 0, 24, 1, 'a'); },
         {0, 24, 1}},
        {"one row changed that equals its neighbour",
         [](DisplayState& n) { std::memcpy(n.text + 160 * 6, n.text + 160 * 7, 160); },
         {0, 0, 0}},
        {"every row written anew",
         [](DisplayState& n) {
             // Only the characters are replaced, the attributes stay. The sample holds letters
             // alone, so no new row equals a shown one.
             for (int i = 0; i < 2000; ++i) n.text[i * 2] = '.';
         },
         {0, 0, 0}},
    };
    for (const Case& c : cases) {
        // The sample's 25 rows all differ: the letters repeat every 13 rows and the attributes
        // every 3, so a whole row would repeat only after 39. A row can therefore match in one
        // place only.
        const DisplayState shown = Sample();
        DisplayState next = shown;
        c.change(next);
        const RowShift got = FindRowShift(shown, next);
        EXPECT_EQ(got.count, c.expected.count) << c.name;
        // Where no shift is found, `first` and `shift` are not compared; the count alone decides.
        if (got.count > 0 && c.expected.count > 0) {
            EXPECT_EQ(got.first, c.expected.first) << c.name;
            EXPECT_EQ(got.shift, c.expected.shift) << c.name;
        }
    }
    // The shown cursor would move with the rows: no shift.
    DisplayState shown = Sample();
    // `next` is copied after this, so both displays show the cursor on row 10, inside the scrolled
    // window.
    shown.cursorVisible = true;
    shown.cursorRow = 10;
    DisplayState next = shown;
    ScrollWindow(next, 4, 21, 1, 'a');
    EXPECT_EQ(FindRowShift(shown, next).count, 0);
    // Only `shown` changes here; `next` still has the cursor's phase on. The cursor drawn in the
    // old picture is what rules a shift out.
    shown.cursorBlinkOn = false; // not drawn in this phase: nothing moves with the rows
    EXPECT_EQ(FindRowShift(shown, next).count, 17);
}

TEST(IndexDamage, OnlyWhatChangesAnIndex) {
    DisplayState shown = Sample(), next = Sample();
    for (int c = 0; c < 16; ++c) next.colours[c][0] = 63;
    FrameDamage damage;
    FindIndexDamage(shown, next, false, damage);
    EXPECT_EQ(damage.count, 0) << "the colours alone";
    // Bit 7 of 8Eh makes the cell blink, as the sample has blinking enabled. It is written to both
    // displays, so the phase is their only difference that touches an index.
    SetCell(shown, 30, 12, 'B', 0x8E);
    SetCell(next, 30, 12, 'B', 0x8E);
    next.blinkOn = false;
    FindIndexDamage(shown, next, false, damage);
    ASSERT_EQ(damage.count, 1) << "the blink phase";
    EXPECT_EQ(damage.rects[0].column, 30);
    EXPECT_EQ(damage.rects[0].columns, 1);
    // The phase is made equal again, or the blinking cell would add damage to the cursor's.
    next.blinkOn = true;
    shown.cursorVisible = next.cursorVisible = true;
    shown.cursorColumn = 3;
    next.cursorColumn = 9;
    // The same `damage` is passed again, and a count of 1 shows that a call starts it afresh
    // instead of adding to it.
    FindIndexDamage(shown, next, false, damage);
    ASSERT_EQ(damage.count, 1) << "the cursor moved along its row";
    EXPECT_EQ(damage.rects[0].column, 3);
    // One rectangle spans the old and the new cursor cell and those between: 9 - 3 + 1 = 7
    // columns.
    EXPECT_EQ(damage.rects[0].columns, 7);
}

TEST(IndicesToWords, AnyLengthAndAnyIndex) {
    uint8_t colours[16][3];
    for (int c = 0; c < 16; ++c) {
        // All values stay within the DAC's 0 to 63, and each channel differs for every colour, so
        // a wrong index or swapped channels show up.
        colours[c][0] = static_cast<uint8_t>(c * 4);
        colours[c][1] = static_cast<uint8_t>(63 - c);
        colours[c][2] = static_cast<uint8_t>(c * 3);
    }
    ColourTable table;
    MakeColourTable(colours, PixelOrder::RgbaBytes, table);
    std::vector<uint8_t> indices(37);
    // As 7 is odd, any 16 indices in a row hold all 16 colours: 0, 7, 14, 5 and so on.
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint8_t>((i * 7) % 16);
    // The counts lie on both sides of 8, and 37 is four eights and five over, so whole groups and
    // leftovers are both tried.
    for (size_t count : {0u, 1u, 7u, 8u, 9u, 16u, 37u}) {
        // The extra word at the end is a marker that must survive; for a count of 0 it is the
        // first word, so nothing at all may be written.
        std::vector<uint32_t> out(count + 1, 0xDEADBEEF);
        IndicesToWords(indices.data(), count, table, out.data());
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* colour = colours[indices[i]];
            const uint8_t bytes[4] = {Dac6To8(colour[0]), Dac6To8(colour[1]), Dac6To8(colour[2]),
                                      0xFF};
            uint32_t want;
            std::memcpy(&want, bytes, 4);
            EXPECT_EQ(out[i], want) << count << " indices, at " << i;
        }
        EXPECT_EQ(out[count], 0xDEADBEEF) << "written past " << count << " indices";
    }
}

} // namespace
