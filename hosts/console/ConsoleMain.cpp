// textzine-console: the reader on the Linux virtual console it is started on, the VGA in text
// mode itself (textzine hands over to it there). Apart from a first argument of --help or
// --version, which are answered, the command line is ignored; the article file is ARTICLES.DAT
// in the current directory.
#include "app/Reader.h"
#include "hosts/console/ConsoleHost.h"
#include "hosts/terminal/TerminalFrameLog.h"
#include "toolkit/machine/MachineHost.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs("usage: textzine-console\n"
                   "Reads the issue in ARTICLES.DAT, in the current directory, on this Linux\n"
                   "virtual console (80x25 cells or more), with the console's palette, the\n"
                   "reader's font where the console takes it, and the keyboard's own key presses\n"
                   "and releases. Arrow keys, Enter and Esc in the menus; Up, Down, PgUp and PgDn\n"
                   "in the viewer, Enter or Esc to leave it; Ctrl-C or Ctrl-Break ends the reader\n"
                   "in order; Alt+F1..F12 switches consoles. Arguments other than --help and\n"
                   "--version are ignored. The exit status is the reader's: 0, a run-time error's\n"
                   "number, or 255 after Ctrl-C; 1 when the terminal is no virtual console.\n",
                   stdout);
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::puts("textzine-console " TEXTZINE_VERSION);
        return 0;
    }
    std::string why;
    if (!TerminalFrameLogOpen(std::getenv("TEXTZINE_FRAME_LOG"), why)) {
        std::fprintf(stderr, "textzine-console: %s.\n", why.c_str());
        return 1;
    }
    MachineReset();
    int exitCode = 0;
    bool farewell = true;
    try {
        std::string error;
        if (!ConsoleHostOpen(error)) {
            ConsoleHostClose(false);
            TerminalFrameLogClose();
            std::fprintf(stderr, "textzine-console: %s\n", error.c_str());
            return 1;
        }
        ReaderEntry();
    } catch (const MachineStop& stop) {
        exitCode = stop.exitCode;
    } catch (const ConsoleHangUp& hangUp) {
        exitCode = hangUp.exitCode;
        farewell = false;
    }
    ConsoleHostClose(farewell);
    TerminalFrameLogClose();
    return exitCode;
}
