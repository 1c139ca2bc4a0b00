// What a host that draws the screen as a 720x400 picture (DrawDisplay's RGB) redraws of a
// frame, and where the picture goes in its output: which cells changed (the rectangles drawn
// again), the picture's place and scale. Pure decisions, for any host that shows pixels.
#pragma once

#include "hosts/common/CellLook.h"
#include "toolkit/machine/MachineHost.h"

#include <cstdint>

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

// The cells whose pixels differ between what `shown` and `next` show: each cell's look, the
// blink phase of a blinking cell, the cursor. Rows with the same span of changed columns one
// after another form one rectangle. With `full`, the whole screen.
void FindDamage(const DisplayState& shown, const DisplayState& next, bool full,
                FrameDamage& damage);

// The same for a host that keeps the picture as colour indices: the cells whose indices differ
// (their two bytes, attribute bit 7's meaning and the blink phase where it is set, the cursor).
// A change of the displayed colours alone changes no index.
void FindIndexDamage(const DisplayState& shown, const DisplayState& next, bool full,
                     FrameDamage& damage);

// A band of rows that moved by a few rows between two frames, as a viewer scrolls (by one row
// a retrace, so by two where the display shows fewer pictures a second than the PC makes):
// rows `first` to `first + count - 1` of the next frame are those of the shown one from
// `first + shift` (above 0: the band moved up, below 0: down, at most MaxRowShift rows either
// way). Found from text memory: the longest run of rows equal to the shown rows that far away,
// holding at least two rows that changed in place, less the unchanged rows at its ends; the
// smaller shift where two are as good; none (count 0) where the shown cursor would move with it.
inline constexpr int MaxRowShift = 4;
struct RowShift {
    int first;
    int count;
    int shift;
};
RowShift FindRowShift(const DisplayState& shown, const DisplayState& next);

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
