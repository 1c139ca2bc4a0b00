// An animated GIF of a run, frame by frame as the VGA showed it: each frame is drawn as the
// screen pictures are (9x16 cells, the DAC's colours, blink and cursor in their phase), with at
// most 16 colours of its own, and after the first only the rectangle that changed.
//
// Timing: the VGA shows 70 frames a second, but a GIF delay counts hundredths of a second, and
// browsers show a delay of 0 or 1 as a tenth of a second. So no frame is shown for less than
// two hundredths: each starts at its own moment rounded to the hundredth, a change that would
// follow the previous frame sooner is shown at the earliest allowed moment or, when a newer one
// comes by then, left out. The clip keeps the run's pace on average (a fade of 64 retraces
// still lasts 0.914 s, shown at 50 frames a second) and its delays add up to the run's time.
// The last frame is held a little longer before the clip starts again.
#pragma once

#include "hosts/common/CellDrawing.h"
#include "toolkit/machine/MachineHost.h"

#include <cstdint>
#include <string>

inline constexpr int GifShortestDelay = 2; // hundredths of a second
inline constexpr int GifFinalHold = 200;   // hundredths of a second after the run's end

// Creates (or replaces) the GIF file at `path`. False with a message when it cannot be written.
bool GifRecordingStart(const std::string& path, const ScreenFont& font, std::string& error);

// What the display shows from `micros` on (the run's clock), until the next call. Calls come
// in time order; a display that looks the same as before adds nothing.
void GifRecordingFrame(const DisplayState& display, int64_t micros);

// Ends the clip at `endMicros` and closes the file. False with a message when anything could
// not be written; the unfinished file is then removed.
bool GifRecordingFinish(int64_t endMicros, std::string& error);
