// The screen as a host that shows pixels keeps it from frame to frame: the picture as colour
// indices (one byte a pixel, drawn when cells change), and the same picture as 32-bit pixels
// made from the indices through the 16 displayed colours. A fade step, which changes the DAC
// alone, costs one pass over the indices; a viewer's scroll moves the rows it shares with the
// last frame and draws the new one; a frame that changed nothing costs the comparison.
//
// A host that can put lines of the picture from anywhere (the page, whose canvas takes lines
// at any offset) may have the rows of a scroll turned instead of moved: `indices` and `pixels`
// then hold the picture's text rows in another order (`rowAt`, the same for both), a scroll
// moves no pixel, and PixelScreenRuns says where the lines are.
#pragma once

#include "hosts/common/CellDrawing.h"
#include "hosts/common/PicturePlan.h"
#include "toolkit/machine/MachineHost.h"

#include <cstdint>

struct PixelScreen {
    GlyphRows glyphs;
    PixelOrder order;
    uint8_t indices[PictureHeight * PictureWidth];
    uint32_t pixels[PictureHeight * PictureWidth]; // what the host shows, 720 a line
    bool turnsRows;            // a scroll turns the rows of both rather than moving them
    uint8_t rowAt[ScreenRows]; // the text row of `indices` and `pixels` holding each row
    uint8_t colours[16][3];    // the displayed colours `pixels` is made of
    ColourTable table;         // the same as pixels
    DisplayState shown;        // what `indices` holds
    bool shownValid;
};

// The lines of `pixels` a frame changed, from `first`; none when `count` is 0.
struct PictureLines {
    int first;
    int count;
};

// Lines `count` of the picture from `line` are lines `count` of `pixels` from `from`.
struct PixelRun {
    int line;
    int from;
    int count;
};
inline constexpr int MaxPixelRuns = ScreenRows;

// Starts with `font`'s glyphs and pixels in `order`; the first update draws everything. With
// `turnRows`, a scroll turns rows of `pixels` in place (see above): the host then takes the
// picture's lines through PixelScreenRuns.
void PixelScreenReset(PixelScreen& screen, const ScreenFont& font, PixelOrder order,
                      bool turnRows = false);
// The next update draws every cell again (the pixels' content is unknown or lost).
void PixelScreenRedrawAll(PixelScreen& screen);
// Brings `pixels` to what `display` shows, the same picture DrawDisplay draws (line for line
// unless rows are turned).
PictureLines PixelScreenUpdate(PixelScreen& screen, const DisplayState& display);
// Where the picture's `lines` are in `pixels`: runs of lines that follow one another in both,
// in the picture's order; returns how many (at most MaxPixelRuns).
int PixelScreenRuns(const PixelScreen& screen, PictureLines lines, PixelRun (&runs)[MaxPixelRuns]);
