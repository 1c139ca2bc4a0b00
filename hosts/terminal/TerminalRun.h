// The run of the reader on the controlling terminal, which textzine and textzine-console share:
// --help and --version answered, the frame log opened, the PC powered on, the host taken, the
// program run, and the host given back whatever ended the run. Each program has its own usage
// and host; the host's end at once is its `HangUp`.
#pragma once

#include "app/Reader.h"
#include "hosts/terminal/TerminalFrameLog.h"
#include "toolkit/machine/MachineHost.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// A first argument of --help (or -h) is answered with `usage`, one of --version with the
// program's version: true with the exit status then. False for any other command line.
inline bool AnswerHelpOrVersion(int argc, char** argv, const char* program, const char* usage,
                                int& exitCode) {
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(usage, stdout);
        exitCode = 0;
        return true;
    }
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s %s\n", program, TEXTZINE_VERSION);
        exitCode = 0;
        return true;
    }
    return false;
}

// Runs the reader on the host that `open` takes and `close` gives back, and returns the exit
// status: the program's, the host's end at once, or 1 when the host cannot be taken.
template <typename HangUp>
int RunReaderOnHost(const char* program, bool (*open)(std::string&), void (*close)(bool)) {
    // The frame log, for tests that drive a real terminal: refused before the terminal is
    // touched when it cannot be written.
    std::string why;
    if (!TerminalFrameLogOpen(std::getenv("TEXTZINE_FRAME_LOG"), why)) {
        std::fprintf(stderr, "%s: %s.\n", program, why.c_str());
        return 1;
    }
    MachineReset();
    int exitCode = 0;
    bool farewell = true;
    try {
        std::string error;
        if (!open(error)) {
            close(false);
            TerminalFrameLogClose();
            std::fprintf(stderr, "%s: %s\n", program, error.c_str());
            return 1;
        }
        ReaderEntry();
    } catch (const MachineStop& stop) {
        exitCode = stop.exitCode;
    } catch (const HangUp& hangUp) {
        exitCode = hangUp.exitCode;
        farewell = false;
    }
    close(farewell);
    TerminalFrameLogClose();
    return exitCode;
}
