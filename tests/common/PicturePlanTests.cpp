// The picture decisions of the hosts that draw pixels: the damage of a frame (and that drawing
// only the damage gives the picture the PNG shots draw), the picture's place in its output.
#include "hosts/common/CellDrawing.h"
#include "hosts/common/PicturePlan.h"
#include "tests/common/SampleDisplay.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Joins the rectangles in the order they were found, with nothing between them, so no damage gives
// an empty string and a comparison also checks the order.
std::string Describe(const FrameDamage& damage) {
    std::string text;
    for (int i = 0; i < damage.count; ++i) {
        const CellRect& r = damage.rects[i];
        text += "(" + std::to_string(r.column) + "," + std::to_string(r.row) + " " +
                std::to_string(r.columns) + "x" + std::to_string(r.rows) + ")";
    }
    return text;
}

struct Cell {
    int column, row;
    uint8_t ch, attribute;
};

// A change that writes `cells` into the next screen and leaves the shown one as it is.
std::function<void(DisplayState&, DisplayState&)> WrittenInNext(std::vector<Cell> cells) {
    // The cells are captured by value because the returned function runs after the argument is
    // gone.
    return [cells](DisplayState&, DisplayState& next) {
        for (const Cell& c : cells) SetCell(next, c.column, c.row, c.ch, c.attribute);
    };
}

// Both screens hold a blinking cell; the next one shows the other blink phase.
void BlinkingCellInOtherPhase(DisplayState& shown, DisplayState& next) {
    // Attribute 8Eh has the blink bit, bit 7, set. The cell is the same in both screens, so the
    // phase alone can make it damage.
    SetCell(shown, 30, 12, 'B', 0x8E);
    SetCell(next, 30, 12, 'B', 0x8E);
    next.blinkOn = false;
}

// The change is made to two equal screens; rects is the expected text from Describe, empty when
// the picture stays the same.
struct DamageCase {
    const char* name;
    std::function<void(DisplayState& shown, DisplayState& next)> change;
    const char* rects;
};

TEST(PictureDamage, ChangedCellsFormRectangles) {
    // A cell is two bytes, character then attribute, and a row 80 cells: cell (5,3) begins at byte
    // (3 * 80 + 5) * 2 = 490, and the attribute of (79,0) is byte 159.
    const DamageCase cases[] = {
        {"nothing changed", [](DisplayState&, DisplayState&) {}, ""},
        {"one character", [](DisplayState&, DisplayState& n) { n.text[(3 * 80 + 5) * 2] = '#'; },
         "(5,3 1x1)"},
        {"one attribute",
         [](DisplayState&, DisplayState& n) { n.text[(0 * 80 + 79) * 2 + 1] = 0x1E; },
         "(79,0 1x1)"},
        {"a row's span from its first to its last change",
         WrittenInNext({{10, 4, '1', 0x07}, {20, 4, '2', 0x07}}), "(10,4 11x1)"},
        {"rows with the same span join, a different span starts anew",
         [](DisplayState&, DisplayState& n) {
             // Rows 8 to 23 change only at columns 0 and 79, yet each has one span 80 wide. The 16
             // equal spans join into 80x16, and row 24, changed at column 40 alone, begins its own
             // rectangle.
             for (int row = 8; row < 24; ++row) SetCell(n, 0, row, '*', 0x4F);
             for (int row = 8; row < 24; ++row) SetCell(n, 79, row, '*', 0x4F);
             SetCell(n, 40, 24, '*', 0x4F);
         },
         "(0,8 80x16)(40,24 1x1)"},
        {"a row in between that did not change parts two rectangles",
         WrittenInNext({{2, 1, '*', 0x07}, {2, 3, '*', 0x07}}), "(2,1 1x1)(2,3 1x1)"},
        {"a DAC colour changes the cells drawn with it only",
         [](DisplayState&, DisplayState& n) {
             // Colour 4 is the high half of 4Ch and the low half of 04h. Columns 7 to 9 make a
             // span of 3, and the cells drawn without that colour stay out of the damage.
             SetCell(n, 7, 2, 'x', 0x4C); // background 4
             SetCell(n, 9, 2, 'x', 0x04); // foreground 4
             n.colours[4][0] = 50;
         },
         "(7,2 3x1)"},
        {"a fade step redraws every cell",
         [](DisplayState&, DisplayState& n) {
             // Stops at 0, as a byte lowered further would wrap round to 255.
             for (auto& c : n.colours) c[2] = static_cast<uint8_t>(c[2] ? c[2] - 1 : 0);
         },
         "(0,0 80x25)"},
        {"the blink phase redraws the blinking cells", BlinkingCellInOtherPhase, "(30,12 1x1)"},
        {"without blink, bit 7 is a bright background and the phase changes nothing",
         [](DisplayState& s, DisplayState& n) {
             // Blinking is off in both screens, so the phase is still their only difference.
             s.blinkEnabled = n.blinkEnabled = false;
             BlinkingCellInOtherPhase(s, n);
         },
         ""},
        {"the cursor moving redraws its old and new cells",
         [](DisplayState& s, DisplayState& n) {
             // The old cell at column 4 and the new one at column 5 share row 6, so they come out
             // as one span of 2.
             s.cursorVisible = n.cursorVisible = true;
             s.cursorColumn = 4;
             s.cursorRow = 6;
             n.cursorColumn = 5;
             n.cursorRow = 6;
         },
         "(4,6 2x1)"},
        {"the cursor's blink phase redraws its cell",
         [](DisplayState& s, DisplayState& n) {
             s.cursorVisible = n.cursorVisible = true;
             s.cursorColumn = n.cursorColumn = 0;
             s.cursorRow = n.cursorRow = 1;
             n.cursorBlinkOn = false;
         },
         "(0,1 1x1)"},
        {"a hidden cursor's phase changes nothing",
         [](DisplayState&, DisplayState& n) { n.cursorBlinkOn = false; }, ""},
        {"only the frame number changed", [](DisplayState&, DisplayState& n) { n.frame += 5; }, ""},
    };
    for (const DamageCase& c : cases) {
        DisplayState shown = Sample(), next = Sample();
        c.change(shown, next);
        FrameDamage damage;
        FindDamage(shown, next, false, damage);
        EXPECT_EQ(Describe(damage), c.rects) << c.name;
        // SamePicture must agree with FindDamage in each case: true exactly where no rectangle is
        // expected, even if the frame number or a hidden cursor's phase differs.
        EXPECT_EQ(SamePicture(shown, next), std::string(c.rects).empty()) << c.name;
    }
    DisplayState same = Sample();
    FrameDamage damage;
    // A screen compared with itself has no damage of its own, so the whole-screen rectangle comes
    // from the third argument alone.
    FindDamage(same, same, true, damage);
    EXPECT_EQ(Describe(damage), "(0,0 80x25)") << "a full redraw";
}

// A host draws only the damage of each frame into the picture it keeps; after any run of
// frames that picture is the one the PNG shots draw of the last frame.
TEST(PictureDamage, DrawingTheDamageGivesThePngPicture) {
    ScreenFont font;
    std::string error;
    // Without the font neither picture can be drawn, so the test is skipped rather than failed.
    if (!LoadScreenFont(DefaultScreenFont, font, error)) GTEST_SKIP() << error;
    std::vector<DisplayState> frames;
    // The changes pile up in d and each push stores a copy, so a frame differs from the one before
    // it only by the lines between the two pushes.
    DisplayState d = Sample();
    frames.push_back(d);
    SetCell(d, 0, 0, 0xC4, 0x1F); // a line-drawing glyph: ninth column repeated
    // The last cell of the screen, with the blink bit set. The cursor is put on this same cell
    // next, and then both blink phases change, so glyph, blink and cursor meet in one place.
    SetCell(d, 79, 24, 0xDB, 0x8C);
    frames.push_back(d);
    d.cursorVisible = true;
    d.cursorColumn = 79;
    d.cursorRow = 24;
    frames.push_back(d);
    d.blinkOn = false;
    d.cursorBlinkOn = false;
    frames.push_back(d);
    d.colours[7][1] = 12;
    d.cursorBlinkOn = true;
    d.cursorRow = 23;
    frames.push_back(d);
    d.blinkEnabled = false;
    // Rows 10 to 24, 15 rows of 160 bytes, move up by one, and row 24 keeps its text. The two
    // ranges overlap, which memmove allows and memcpy does not.
    std::memmove(d.text + 160 * 9, d.text + 160 * 10, 160 * 15); // a viewer's scroll
    frames.push_back(d);

    // 80 columns of 9 pixels and 25 rows of 16, three bytes a pixel. The filler makes a spot that
    // was never drawn stand out against the expected picture.
    std::vector<uint8_t> pixels(720 * 400 * 3, 0x55);
    // Nothing has been drawn yet, so this zeroed state matches no picture; first forces a full
    // redraw, or cells that happen to equal it would keep the filler.
    DisplayState shown{};
    bool first = true;
    for (size_t i = 0; i < frames.size(); ++i) {
        FrameDamage damage;
        FindDamage(shown, frames[i], first, damage);
        for (int k = 0; k < damage.count; ++k) {
            const CellRect& r = damage.rects[k];
            DrawDisplayArea(frames[i], font, r.column, r.row, r.columns, r.rows, pixels.data(),
                            720 * 3);
        }
        // The next damage is measured against what the kept picture now holds, so shown moves on
        // only after the drawing.
        shown = frames[i];
        first = false;
        const ScreenPicture expected = DrawDisplay(frames[i], font);
        // The loop below indexes both pictures by the size of one, so a difference in size has to
        // stop the test here.
        ASSERT_EQ(expected.pixels.size(), pixels.size());
        size_t differing = 0;
        // Each differing byte adds one, which gives a single failure with a count for each frame
        // instead of one for each byte.
        for (size_t p = 0; p < pixels.size(); ++p) differing += pixels[p] != expected.pixels[p];
        EXPECT_EQ(differing, 0u) << "after frame " << i;
    }
}

TEST(PicturePlace, LargestWholeScaleCentredOrShrunkToFit) {
    struct Case {
        int width, height;
        bool monitorShape;
        PicturePlace place;
    };
    // For 1500x900 the whole scales are 1500 / 720 = 2 and 900 / 400 = 2, so 1440x800 is drawn
    // with margins of 60 / 2 = 30 and 100 / 2 = 50. The monitor's shape makes the unit 720x540:
    // 1440x1000 allows 2 across but 1 down, so 1 is taken. Scale 0 marks a picture shrunk in
    // proportion, 360 wide giving 200 high, and an output with no area gets all zeros.
    const Case cases[] = {
        {720, 400, false, {0, 0, 720, 400, 1}},
        {1440, 800, false, {0, 0, 1440, 800, 2}},
        {1500, 900, false, {30, 50, 1440, 800, 2}},
        {2160, 1100, false, {360, 150, 1440, 800, 2}}, // the height decides
        {3840, 2160, false, {120, 80, 3600, 2000, 5}},
        {720, 540, true, {0, 0, 720, 540, 1}},
        {1440, 1000, true, {360, 230, 720, 540, 1}},
        {2880, 2160, true, {0, 0, 2880, 2160, 4}},
        {360, 400, false, {0, 100, 360, 200, 0}}, // narrower than the picture
        {900, 200, false, {270, 0, 360, 200, 0}}, // lower than the picture
        {0, 0, false, {0, 0, 0, 0, 0}},
        {-5, 100, true, {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const PicturePlace p = PlacePicture(c.width, c.height, c.monitorShape);
        const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height) +
                                 (c.monitorShape ? " 4:3" : "");
        EXPECT_EQ(p.x, c.place.x) << name;
        EXPECT_EQ(p.y, c.place.y) << name;
        EXPECT_EQ(p.width, c.place.width) << name;
        EXPECT_EQ(p.height, c.place.height) << name;
        EXPECT_EQ(p.scale, c.place.scale) << name;
    }
}

} // namespace
