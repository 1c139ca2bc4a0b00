// What a cell shows, whether anything blinks, whether two displays show the same picture: the
// rules every host decides by.
#include "hosts/common/CellLook.h"
#include "tests/common/SampleDisplay.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Checks how a text cell's attribute byte is decoded, when two display states count as the same
// picture, and at which frame the blinking next changes something. Each test walks a table of
// cases. All but the first start every case from a fresh Sample(), change a few fields and ask the
// shared functions about the result. The expectations depend on one another: a cell counts as
// blinking exactly where flipping the blink phase makes two pictures differ, and only then is
// there a text blink to wake for.
TEST(CellLook, TheAttributeAsTheControllerShowsIt) {
    struct Case {
        uint8_t attribute;
        bool blinkEnabled, blinkOn;
        AttributeLook look;
    };
    // The low four bits are the foreground. With blinking enabled the background is bits 4 to 6
    // alone, so 0x9E gives 14 on 1 and bit 7 asks for blinking; with it disabled the background is
    // bits 4 to 7, so the same byte gives 14 on 9.
    const Case cases[] = {
        {0x1E, true, true, {14, 1, false, true}},
        {0x9E, true, true, {14, 1, true, true}},    // bit 7 blinks, the background has 8 colours
        {0x9E, true, false, {14, 1, true, false}},  // the off phase hides the character
        {0x9E, false, false, {14, 9, false, true}}, // bit 7 brightens the background instead
        {0xF0, false, true, {0, 15, false, true}},
        {0x0F, true, false, {15, 0, false, true}}, // no bit 7: shown in both phases
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << int{c.attribute} << " " << c.blinkEnabled << c.blinkOn);
        const AttributeLook look = LookOfAttribute(c.attribute, c.blinkEnabled, c.blinkOn);
        EXPECT_EQ(look.foreground, c.look.foreground);
        EXPECT_EQ(look.background, c.look.background);
        EXPECT_EQ(look.blinks, c.look.blinks);
        EXPECT_EQ(look.glyphShown, c.look.glyphShown);
    }
}

// Something blinks where the blink phase changes what is seen: a glyph with pixels, in a
// colour (as the DAC holds it) other than its background's.
TEST(CellLook, SomethingBlinksOnlyWhereThePhaseChangesWhatIsSeen) {
    struct Case {
        const char* name;
        std::function<void(DisplayState&)> change;
        bool blinks;
    };
    // The colours are compared after bit 7 is masked off: 0xF7 becomes 7 on 7 and shows no change,
    // while 0x99 becomes 9 on 1 and does. Character codes 0, 32 and 255 have no pixels to hide.
    const Case cases[] = {
        {"a blinking letter", [](DisplayState& d) { SetCell(d, 10, 3, 'A', 0x87); }, true},
        {"no bit 7", [](DisplayState& d) { SetCell(d, 10, 3, 'A', 0x07); }, false},
        {"blink switched off",
         [](DisplayState& d) {
             // Without blinking, bit 7 belongs to the background: 0x87 is a steady 7 on 8.
             SetCell(d, 10, 3, 'A', 0x87);
             d.blinkEnabled = false;
         },
         false},
        {"a blinking space", [](DisplayState& d) { SetCell(d, 10, 3, ' ', 0x87); }, false},
        {"a blinking NUL", [](DisplayState& d) { SetCell(d, 10, 3, 0, 0x87); }, false},
        {"a blinking 255", [](DisplayState& d) { SetCell(d, 10, 3, 0xFF, 0x87); }, false},
        {"grey on (blink-masked) grey", [](DisplayState& d) { SetCell(d, 10, 3, 'A', 0xF7); },
         false},
        {"two colours the DAC holds alike",
         [](DisplayState& d) {
             SetCell(d, 10, 3, 'A', 0x92); // green on blue
             std::memcpy(d.colours[2], d.colours[1], 3);
         },
         false},
        {"faded to black",
         [](DisplayState& d) {
             // Attribute 0x9E names two different colours, 14 and 1, but with every DAC entry zero
             // both come out black. Comparing colour numbers alone would report a blink here.
             SetCell(d, 10, 3, 'A', 0x9E);
             std::memset(d.colours, 0, sizeof d.colours);
         },
         false},
        {"light blue on (blink-masked) blue", [](DisplayState& d) { SetCell(d, 10, 3, 'A', 0x99); },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new display for each case keeps one case's changes to the DAC or the blink switch out
        // of the next.
        DisplayState d = Sample();
        c.change(d);
        EXPECT_EQ(AnythingBlinks(d), c.blinks);
        // The changed cell is at column 10 of row 3, index 3 * 80 + 10 = 250. The answer for the
        // whole display agrees with this one cell only as long as Sample() has no blinking cell of
        // its own.
        EXPECT_EQ(CellBlinks(d, 3 * 80 + 10), c.blinks);
        // The one rule: the picture changes with the phase exactly where something blinks.
        DisplayState other = d;
        other.blinkOn = !d.blinkOn;
        EXPECT_EQ(SamePicture(d, other), !c.blinks);
        // The text phase turns at multiples of 16, so from frame 5 the next turn is 16. INT64_MAX
        // means there is no turn to wait for.
        EXPECT_EQ(NextBlinkFrame(d, 5, false), c.blinks ? 16 : INT64_MAX);
        d.cursorVisible = true; // a host that blinks the cursor itself leaves it out
        EXPECT_EQ(NextBlinkFrame(d, 5, false), c.blinks ? 16 : INT64_MAX);
        // With the cursor counted, its turn at frame 8 comes before the text's at 16, so the
        // answer is the same whether or not the cell blinks.
        EXPECT_EQ(NextBlinkFrame(d, 5), 8);
    }
}

TEST(CellLook, ThePictureIsTheSameWhereNothingSeenChanged) {
    using Change = std::function<void(DisplayState&)>;
    const Change none = [](DisplayState&) {};
    struct Case {
        const char* what;
        // Runs before the copy is made, so its effect is in both displays and is not itself a
        // difference.
        Change setUp; // the display before
        Change change;
        bool same;
    };
    // A cell is two bytes, character then attribute: byte 3998 is the character of cell 1999, the
    // last one at row 24, column 79, and byte 1 is the attribute of the first. The colour cases
    // rely on Sample() using colour 7 somewhere and colour 13 nowhere.
    const Case cases[] = {
        {"nothing", none, none, true},
        {"the moment taken", none, [](DisplayState& d) { d.frame += 1; }, true},
        {"a character", none, [](DisplayState& d) { d.text[3998] = '#'; }, false},
        {"an attribute", none, [](DisplayState& d) { d.text[1] = 0x1F; }, false},
        {"a colour in use", none, [](DisplayState& d) { d.colours[7][2] = 1; }, false},
        {"a colour nothing uses", none, [](DisplayState& d) { d.colours[13][2] = 1; }, true},
        {"a character in its background's colour",
         [](DisplayState& d) { SetCell(d, 0, 24, 'x', 0x11); },
         [](DisplayState& d) { SetCell(d, 0, 24, 'y', 0x11); }, true},
        {"one blank for another", [](DisplayState& d) { SetCell(d, 0, 0, ' ', 0x07); },
         [](DisplayState& d) { SetCell(d, 0, 0, 0, 0x0E); }, true},
        {"a blank's background", [](DisplayState& d) { SetCell(d, 0, 0, ' ', 0x07); },
         [](DisplayState& d) { SetCell(d, 0, 0, ' ', 0x47); }, false},
        {"a blinking letter in its off phase for a blank: it shows in the next phase",
         [](DisplayState& d) {
             // In the off phase the letter is hidden, so both displays look alike at this moment.
             // They must still differ, because a comparison of the pixels shown now would miss the
             // letter that the next phase brings out.
             d.blinkOn = false;
             SetCell(d, 5, 5, 'A', 0x87);
         },
         [](DisplayState& d) { SetCell(d, 5, 5, ' ', 0x07); }, false},
        {"the text blink phase, nothing blinking", none,
         [](DisplayState& d) { d.blinkOn = !d.blinkOn; }, true},
        {"the text blink phase of a blinking letter",
         [](DisplayState& d) { SetCell(d, 5, 5, 'A', 0x87); },
         [](DisplayState& d) { d.blinkOn = !d.blinkOn; }, false},
        {"blinking switched, no bit 7 on the screen", none,
         [](DisplayState& d) { d.blinkEnabled = !d.blinkEnabled; }, true},
        {"blinking switched over a cell with bit 7",
         [](DisplayState& d) { SetCell(d, 5, 5, ' ', 0x87); },
         [](DisplayState& d) { d.blinkEnabled = !d.blinkEnabled; }, false},
        {"the cursor shown", none, [](DisplayState& d) { d.cursorVisible = true; }, false},
        {"a hidden cursor moved", none, [](DisplayState& d) { d.cursorRow = 3; }, true},
        {"a hidden cursor's shape", none, [](DisplayState& d) { d.cursorStart = 2; }, true},
        {"a hidden cursor's phase", none, [](DisplayState& d) { d.cursorBlinkOn = false; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DisplayState before = Sample();
        c.setUp(before);
        DisplayState after = before;
        c.change(after);
        EXPECT_EQ(SamePicture(before, after), c.same);
        // The comparison must not depend on which display comes first.
        EXPECT_EQ(SamePicture(after, before), c.same);
        // Leaving out the cursor's phase changes no answer in this table. Showing the cursor is
        // still a difference, since only its phase is ignored and not its presence.
        EXPECT_EQ(SamePicture(before, after, false), c.same) << "the cursor is hidden";
    }
}

TEST(CellLook, TheCursorCountsWhereItIsOnTheScreen) {
    struct Case {
        const char* what;
        std::function<void(DisplayState&)> change;
        bool same;
        // The answer expected when the cursor's blink phase is left out of the comparison; place,
        // shape and colour count even then.
        bool sameButTheCursorsPhase;
    };
    // The cursor takes the foreground of its cell, so a new attribute under it is seen although
    // the space there has no pixels. Moving it to row 25, below the last row 24, removes it from
    // the picture, which is a change too.
    const Case cases[] = {
        {"its place", [](DisplayState& d) { d.cursorColumn = 4; }, false, false},
        {"its shape", [](DisplayState& d) { d.cursorStart = 2; }, false, false},
        {"its blink phase", [](DisplayState& d) { d.cursorBlinkOn = false; }, false, true},
        {"the colour of the cell under it", [](DisplayState& d) { d.text[1] = 0x0E; }, false,
         false},
        {"off the screen", [](DisplayState& d) { d.cursorRow = 25; }, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DisplayState before = Sample();
        before.cursorVisible = true;
        before.text[0] = ' '; // the cursor's cell: only the cursor shows there
        DisplayState after = before;
        c.change(after);
        EXPECT_EQ(SamePicture(before, after), c.same);
        EXPECT_EQ(SamePicture(before, after, false), c.sameButTheCursorsPhase);
    }
}

TEST(CellLook, TheBlinkWakesOnlyWhenSomethingBlinks) {
    struct Case {
        const char* name;
        std::function<void(DisplayState&)> change;
        int64_t frame;
        int64_t next;
    };
    // The next change is strictly after the given frame: from 5 it is 16, but from 16 itself it is
    // 32, so a host that wakes on a turn is not told to wake again at once.
    const Case cases[] = {
        {"nothing blinks", [](DisplayState&) {}, 5, INT64_MAX},
        {"a blinking character: every 16 frames",
         [](DisplayState& d) { SetCell(d, 1, 1, 'x', 0x87); }, 5, 16},
        {"at a phase change the next one counts",
         [](DisplayState& d) { SetCell(d, 1, 1, 'x', 0x87); }, 16, 32},
        {"the cursor: every 8 frames", [](DisplayState& d) { d.cursorVisible = true; }, 9, 16},
        {"cursor and text: the earlier",
         [](DisplayState& d) {
             // From frame 17 the cursor turns at 24 and the text at 32; the smaller wins.
             d.cursorVisible = true;
             SetCell(d, 1, 1, 'x', 0x87);
         },
         17, 24},
        {"a blinking space looks the same in both phases",
         [](DisplayState& d) { SetCell(d, 1, 1, ' ', 0x87); }, 5, INT64_MAX},
        {"a glyph in its background's colour too",
         [](DisplayState& d) { SetCell(d, 1, 1, 'x', 0xC4); }, 5, INT64_MAX},
        {"blink switched off",
         [](DisplayState& d) {
             SetCell(d, 1, 1, 'x', 0x87);
             d.blinkEnabled = false;
         },
         5, INT64_MAX},
        {"a cursor without scan lines",
         [](DisplayState& d) {
             d.cursorVisible = true;
             // A start line below the end line leaves the cursor no lines to draw, so although it
             // is marked visible it gives no reason to wake.
             d.cursorStart = 7;
             d.cursorEnd = 6;
         },
         5, INT64_MAX},
        {"a cursor off the screen",
         [](DisplayState& d) {
             d.cursorVisible = true;
             // Rows run from 0 to 24, so a visible cursor on row 25 has no cell to blink in.
             d.cursorRow = 25;
         },
         5, INT64_MAX},
    };
    for (const Case& c : cases) {
        DisplayState d = Sample();
        c.change(d);
        EXPECT_EQ(NextBlinkFrame(d, c.frame), c.next) << c.name;
    }
}

} // namespace
