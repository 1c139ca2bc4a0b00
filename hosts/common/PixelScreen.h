// The screen as a host that shows pixels keeps it from frame to frame: the picture as colour
// indices (one byte a pixel, drawn when cells change), and the same picture as 32-bit pixels
// made from the indices through the 16 displayed colours. A fade step, which changes the DAC
// alone, costs one pass over the indices; a viewer's scroll moves the rows it shares with the
// last frame and draws the new one; a frame that changed nothing costs the comparison.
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
    uint8_t colours[16][3];                        // the displayed colours `pixels` is made of
    ColourTable table;                             // the same as pixels
    DisplayState shown;                            // what `indices` holds
    bool shownValid;
};

// The lines of `pixels` a frame changed, from `first`; none when `count` is 0.
struct PictureLines {
    int first;
    int count;
};

// Starts with `font`'s glyphs and pixels in `order`; the first update draws everything.
void PixelScreenReset(PixelScreen& screen, const ScreenFont& font, PixelOrder order);
// The next update draws every cell again (the pixels' content is unknown or lost).
void PixelScreenRedrawAll(PixelScreen& screen);
// Brings `pixels` to what `display` shows, the same picture DrawDisplay draws.
PictureLines PixelScreenUpdate(PixelScreen& screen, const DisplayState& display);
