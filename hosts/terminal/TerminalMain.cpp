// textzine: the reader in the user's terminal. Apart from a first argument of --help or
// --version, which are answered, the command line is ignored, as the reader always has; the
// article file is ARTICLES.DAT in the current directory. On a Linux virtual console in text
// mode the console host, textzine-console beside this program, takes over.
#include "hosts/common/VirtualConsole.h"
#include "hosts/terminal/TerminalHost.h"
#include "hosts/terminal/TerminalRun.h"
#include "hosts/terminal/TerminalType.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

// Runs textzine-console, from the folder this program is in, in place of this process when the
// terminal is a virtual console; returns when it is not, or when there is no such program.
void HandOverToTheConsole(char** argv) {
    const int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    const bool console = IsTextVirtualConsole(tty);
    if (tty >= 0) close(tty);
    if (!console) return;
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return;
    std::string path(self, static_cast<size_t>(length));
    path = path.substr(0, path.rfind('/') + 1) + "textzine-console";
    execv(path.c_str(), argv);
}

} // namespace

int main(int argc, char** argv) {
    int exitCode = 0;
    if (AnswerHelpOrVersion(
            argc, argv, "textzine",
            "usage: textzine\n"
            "Reads the issue in ARTICLES.DAT, in the current directory, in this terminal\n"
            "(80x25 cells or more); on a Linux virtual console, textzine-console runs in\n"
            "its place. Arrow keys, Enter and Esc in the menus; Up, Down, PgUp and PgDn\n"
            "in the viewer, Enter or Esc to leave it; Ctrl-C ends the reader in order,\n"
            "Ctrl-Z suspends it. Arguments other than --help and --version are ignored.\n"
            "The exit status is the reader's: 0, a run-time error's number, or 255 after\n"
            "Ctrl-C; 1 when the terminal cannot be used.\n",
            exitCode))
        return exitCode;
    HandOverToTheConsole(argv);
    std::string why;
    if (!TerminalTypeCanDraw(std::getenv("TERM"), why)) {
        std::fprintf(stderr, "textzine: %s; it needs a terminal that can draw 80x25 cells.\n",
                     why.c_str());
        return 1;
    }
    return RunReaderOnHost<TerminalHangUp>("textzine", &TerminalHostOpen, &TerminalHostClose);
}
