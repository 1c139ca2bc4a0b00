// The command line of textzine-window. The reader itself takes no arguments; these are the
// window host's.
#pragma once

#include <string>

struct WindowOptions {
    int scale = 0; // 0: the largest that fits the display
    bool fullscreen = false;
    bool monitorShape = false; // --aspect 4:3
    bool vsync = true;
    std::string font;  // empty: the default console font
    std::string trace; // empty: none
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
