// The window host's pure decisions about the picture: which cells of a frame changed (the
// rectangles redrawn into the texture), where the 720x400 picture sits in the window and how
// large, and when the blink next changes what is shown.
#pragma once

#include "toolkit/machine/MachineHost.h"

#include <cstdint>

inline constexpr int ScreenColumns = 80;
inline constexpr int ScreenRows = 25;
inline constexpr int PictureWidth = 720;  // 80 cells of 9 pixels
inline constexpr int PictureHeight = 400; // 25 cells of 16 lines
inline constexpr int MonitorHeight = 540; // 400 lines on the 4:3 shape of a VGA monitor

// A rectangle of cells, from 0.
struct CellRect {
    int column;
    int row;
    int columns;
    int rows;
};

// The cells of a frame to redraw: at most one rectangle a row.
struct FrameDamage {
    int count;
    CellRect rects[ScreenRows];
};

// The cells whose pixels differ between what `shown` and `next` show: character, attribute,
// the colours the cell uses, the blink phase of a blinking cell, the cursor. Rows with the same
// span of changed columns one after another form one rectangle. With `full`, the whole screen.
void FindDamage(const DisplayState& shown, const DisplayState& next, bool full,
                FrameDamage& damage);

// Whether two displays show the same pixels (the damage is empty).
bool SamePicture(const DisplayState& a, const DisplayState& b);

// The frame at which the blink next changes what `display` shows, after `frame`: the text
// blink (every 16 frames) where a cell blinks visibly, the cursor's (every 8) where it is
// shown. INT64_MAX when nothing blinks.
int64_t NextBlinkFrame(const DisplayState& display, int64_t frame);

// Where the picture goes in an output of `width` x `height` pixels: the largest integer scale
// that fits, centred; with `monitorShape` the 400 lines are drawn as 540 a scale. An output
// smaller than one scale gets the largest picture of the same shape that fits.
struct PicturePlace {
    int x;
    int y;
    int width;
    int height;
    int scale; // 0 when the picture is shrunk to fit
};
PicturePlace PlacePicture(int width, int height, bool monitorShape);
