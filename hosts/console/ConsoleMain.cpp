// textzine-console: the reader on the Linux virtual console it is started on, the VGA in text
// mode itself (textzine hands over to it there). Apart from a first argument of --help or
// --version, which are answered, the command line is ignored; the article file is ARTICLES.DAT
// in the current directory.
#include "hosts/console/ConsoleHost.h"
#include "hosts/terminal/TerminalRun.h"

int main(int argc, char** argv) {
    int exitCode = 0;
    if (AnswerHelpOrVersion(
            argc, argv, "textzine-console",
            "usage: textzine-console\n"
            "Reads the issue in ARTICLES.DAT, in the current directory, on this Linux\n"
            "virtual console (80x25 cells or more), with the console's palette, the\n"
            "reader's font where the console takes it, and the keyboard's own key presses\n"
            "and releases. Arrow keys, Enter and Esc in the menus; Up, Down, PgUp and PgDn\n"
            "in the viewer, Enter or Esc to leave it; Ctrl-C or Ctrl-Break ends the reader\n"
            "in order; Alt+F1..F12 switches consoles. Arguments other than --help and\n"
            "--version are ignored. The exit status is the reader's: 0, a run-time error's\n"
            "number, or 255 after Ctrl-C; 1 when the terminal is no virtual console.\n",
            exitCode))
        return exitCode;
    return RunReaderOnHost<ConsoleHangUp>("textzine-console", &ConsoleHostOpen, &ConsoleHostClose);
}
