/*
 * Reads the command line into a WindowOptions and works out how large the window opens. Parsing is
 * one pass from left to right that stops at the first error with a message; it touches neither
 * files nor the display, so a font or issue that does not exist passes here. The scale it accepts
 * is only a wish, which OpeningSize later cuts down to what the display can hold.
 */
#include "hosts/window/WindowOptions.h"

#include "hosts/common/PicturePlan.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// The limits and defaults are spelled out in this text, so a change to MaxScale, the picture's
// size or the default font has to be made here too.
const char* WindowUsage() {
    return "usage: textzine-window [--scale N] [--fullscreen] [--aspect 4:3|1:1] [--font FILE]\n"
           "                       [--no-vsync] [--trace FILE] [--help] [--version] [PATH]\n"
           "Reads the issue in ARTICLES.DAT of the current directory, or at PATH (the file or\n"
           "its folder, which becomes the current directory), in a window that shows the PC's\n"
           "80x25 text screen as a VGA draws it (720x400, 9x16 cells). Without an issue there,\n"
           "the window says so and takes an issue dropped on it.\n"
           "  --scale N        open the window at N times 720x400 (1 to 16; default and at\n"
           "                   most: the largest that fits the display); resizing keeps the\n"
           "                   largest whole scale that fits, centred on black\n"
           "  --fullscreen     start in full screen; Alt+Enter or F11 toggles it\n"
           "  --aspect 4:3     show the 400 lines as 540, the shape of a VGA monitor\n"
           "  --font FILE      a PSF1 or PSF2 font 8 pixels wide (default\n"
           "                   /usr/share/consolefonts/default8x16.psf.gz), read through its\n"
           "                   Unicode table; refused when it lacks ASCII or the line and\n"
           "                   block characters; other heights stretched to 16 rows\n"
           "  --no-vsync       present frames at once instead of at the vertical sync\n"
           "  --trace FILE     write the keys, the bytes the PC gets and the frames shown to\n"
           "                   FILE, each stamped with the time in microseconds\n"
           "Keys go to the PC as they are pressed and released; a held key repeats at the rate\n"
           "the reader sets. Ctrl+C and Ctrl+Break are Ctrl-Break. When the reader ends, its\n"
           "last screen stays until a key or the close button. Exit status: the reader's exit\n"
           "code; 129 when the window is closed (or SIGINT or SIGTERM comes) while the reader\n"
           "runs or waits for an issue; 1 when no window can be opened (no display) or the font\n"
           "is refused; 2 for a bad command line.\n";
}

// A repeated option takes its last value, while a second path is an error. --help and --version
// only set their flags: a bad argument after them still fails. On false, `options` holds what was
// read up to the error.
bool ParseWindowOptions(int count, const char* const* arguments, WindowOptions& options,
                        std::string& error) {
    // Starts from the defaults, so nothing from an earlier call remains.
    options = WindowOptions{};
    bool optionsEnded = false;
    for (int i = 0; i < count; ++i) {
        const std::string arg = arguments[i];
        // A lone - counts as a path, and after -- so does everything, which lets a path begin with
        // a dash.
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            if (!options.issue.empty()) {
                error = "one issue at a time: " + options.issue + " and " + arg;
                return false;
            }
            options.issue = arg;
            continue;
        }
        // Takes the next argument as the option's value, whatever it looks like, and moves `i`
        // past it so that the loop does not read it again.
        auto value = [&](std::string& out) {
            if (i + 1 >= count) {
                error = arg + " needs a value";
                return false;
            }
            out = arguments[++i];
            return true;
        };
        std::string text;
        if (arg == "--scale") {
            if (!value(text)) return false;
            char* end = nullptr;
            const long scale = std::strtol(text.c_str(), &end, 10);
            // The empty text is tested by itself because strtol leaves `end` at its terminator, as
            // after a good number. 4x stops at the x and is refused; a number too large for a long
            // comes back as the largest long and fails the upper limit.
            if (text.empty() || *end != '\0' || scale < 1 || scale > MaxScale) {
                error = "--scale takes a whole number from 1 to 16, not " + text;
                return false;
            }
            options.scale = static_cast<int>(scale);
        } else if (arg == "--fullscreen") {
            options.fullscreen = true;
        } else if (arg == "--aspect") {
            if (!value(text)) return false;
            if (text != "4:3" && text != "1:1") {
                error = "--aspect takes 4:3 or 1:1, not " + text;
                return false;
            }
            options.monitorShape = text == "4:3";
        } else if (arg == "--font") {
            if (!value(options.font)) return false;
        } else if (arg == "--trace") {
            if (!value(options.trace)) return false;
        } else if (arg == "--no-vsync") {
            options.vsync = false;
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else {
            error = "unknown option " + arg;
            return false;
        }
    }
    return true;
}

// With 1920x1040 usable, 720x400 fits twice each way and opens at 1440x800; in the monitor's shape
// 540 lines fit only once, so it opens at 720x540.
WindowSize OpeningSize(int scale, bool monitorShape, int usableWidth, int usableHeight) {
    const int height = monitorShape ? MonitorHeight : PictureHeight;
    const int fitting = std::min(usableWidth / PictureWidth, usableHeight / height);
    // From here `scale` is 0 only when not even one whole picture fits.
    if (scale <= 0 || scale > fitting) scale = fitting;
    if (scale >= 1) return WindowSize{PictureWidth * scale, height * scale};
    // With no usable area there is nothing to shrink to, so the picture keeps its full size.
    if (usableWidth <= 0 || usableHeight <= 0) return WindowSize{PictureWidth, height};
    // Not even one scale: the largest picture of its shape that fits.
    if (static_cast<int64_t>(usableWidth) * height <=
        static_cast<int64_t>(usableHeight) * PictureWidth) {
        // The width is the tighter side: 600x500 usable gives 600x333 for 720x400. The products
        // are made in 64 bits so that they cannot overflow an int.
        return WindowSize{usableWidth, static_cast<int>(static_cast<int64_t>(usableWidth) * height /
                                                        PictureWidth)};
    }
    // The height is the tighter side: 700x300 usable gives 540x300.
    return WindowSize{static_cast<int>(static_cast<int64_t>(usableHeight) * PictureWidth / height),
                      usableHeight};
}
