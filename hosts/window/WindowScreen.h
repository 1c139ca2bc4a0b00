// The window's picture: an SDL window and renderer with one 720x400 texture that holds the PC's
// screen, drawn with the drawing of the PNG shots (hosts/common/PixelScreen.h: colour indices,
// then the displayed colours). Each frame draws only what changed, uploads the lines it
// changed into the texture, then presents the texture at the largest integer scale that fits,
// centred on black (nearest neighbour), at the next vertical sync.
#pragma once

#include "hosts/common/CellDrawing.h"
#include "hosts/common/PicturePlan.h"
#include "hosts/common/PixelScreen.h"
#include "toolkit/machine/MachineHost.h"

#include <string>

struct WindowScreenSettings {
    int scale;         // window size in picture pixels a pixel; 0 for the largest that fits
    bool fullscreen;   // start in full screen
    bool monitorShape; // 400 lines shown as 540 (4:3)
    bool vsync;        // present at the display's vertical sync
};

// Opens the window (SDL's video must be initialised) with `font` for the glyphs. False with a
// message when SDL cannot make a window, a renderer or the texture.
bool WindowScreenOpen(const WindowScreenSettings& settings, const ScreenFont& font,
                      std::string& error);
void WindowScreenClose();

// Shows `display`: what changed drawn and uploaded into the texture, then presented. Returns
// the number of text rows' worth of lines changed (0 when nothing changed: the picture is
// presented anyway when the window asked for it).
int WindowScreenShow(const DisplayState& display);
// Its two halves, apart for the benchmark: the drawing of the changed cells into the window's
// picture (returns what WindowScreenShow returns), and the present (what was drawn uploaded
// into the texture, the texture copied to the window).
int WindowScreenDraw(const DisplayState& display);
void WindowScreenPresentDrawn();

// The window was resized, exposed or moved to another display: the next show presents even
// when nothing changed.
void WindowScreenInvalidate();
// The texture's content is lost (a renderer reset) or unknown: the next show draws every cell.
void WindowScreenRedrawAll();
bool WindowScreenNeedsPresent();

// Alt+Enter and F11.
void WindowScreenToggleFullscreen();

// The SDL window id, for matching events.
uint32_t WindowScreenId();
