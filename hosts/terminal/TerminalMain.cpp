// textzine: the reader in the user's terminal. The command line is ignored, as the reader
// always has; the article file is ARTICLES.DAT in the current directory.
#include "app/Reader.h"
#include "hosts/terminal/TerminalHost.h"
#include "toolkit/machine/MachineHost.h"

#include <cstdio>
#include <string>

int main() {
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
