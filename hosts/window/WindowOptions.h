// The command line of textzine-window. The reader itself takes no arguments; these are the
// window host's, and the issue's place, which the host makes the current folder.
#pragma once

#include <string>

struct WindowOptions {
    int scale = 0; // 0: the largest that fits the display
    bool fullscreen = false;
    bool monitorShape = false; // --aspect 4:3
    bool vsync = true;
    std::string font;  // empty: the default console font
    std::string trace; // empty: none
    std::string issue; // the issue file or its folder; empty: the current folder
    bool help = false;
    bool version = false;
};

inline constexpr int MaxScale = 16;

// Reads the arguments after the program's name. False with a message for an unknown option, a
// missing or bad value.
bool ParseWindowOptions(int count, const char* const* arguments, WindowOptions& options,
                        std::string& error);

// The text of --help.
const char* WindowUsage();

// The window's size when it opens, for a display whose usable area is `usableWidth` x
// `usableHeight`: the picture at `scale` (0: the largest whole scale that fits), never larger
// than the largest whole scale that fits, and shrunk in its shape where not even one does.
struct WindowSize {
    int width;
    int height;
};
WindowSize OpeningSize(int scale, bool monitorShape, int usableWidth, int usableHeight);
