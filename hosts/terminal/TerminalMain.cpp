// textzine: the reader in the user's terminal. The command line is ignored, as the reader
// always has; the article file is ARTICLES.DAT in the current directory.
#include "app/Reader.h"
#include "hosts/terminal/TerminalHost.h"
#include "hosts/terminal/TerminalType.h"
#include "toolkit/machine/MachineHost.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main() {
    std::string why;
    if (!TerminalTypeCanDraw(std::getenv("TERM"), why)) {
        std::fprintf(stderr, "textzine: %s; it needs a terminal that can draw 80x25 cells.\n",
                     why.c_str());
        return 1;
    }
    MachineReset();
    int exitCode = 0;
    bool farewell = true;
    try {
        std::string error;
        if (!TerminalHostOpen(error)) {
            TerminalHostClose(false);
            std::fprintf(stderr, "textzine: %s\n", error.c_str());
            return 1;
        }
        ReaderEntry();
    } catch (const MachineStop& stop) {
        exitCode = stop.exitCode;
    } catch (const TerminalHangUp& hangUp) {
        exitCode = hangUp.exitCode;
        farewell = false;
    }
    TerminalHostClose(farewell);
    return exitCode;
}
