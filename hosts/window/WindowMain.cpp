// textzine-window: the reader in a desktop window, as a VGA PC shows it. Run it in the
// directory that holds ARTICLES.DAT, or give it the issue's place.
#include "app/Reader.h"
#include "hosts/common/StartScreen.h"
#include "hosts/window/WindowHost.h"
#include "hosts/window/WindowIssue.h"
#include "hosts/window/WindowOptions.h"
#include "toolkit/machine/MachineHost.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    WindowOptions options;
    std::string error;
    if (!ParseWindowOptions(argc - 1, argv + 1, options, error)) {
        std::fprintf(stderr, "textzine-window: %s (textzine-window --help tells more)\n",
                     error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(WindowUsage(), stdout);
        return 0;
    }
    if (options.version) {
        SDL_version linked;
        SDL_GetVersion(&linked);
        std::printf("textzine-window " TEXTZINE_VERSION " (SDL %d.%d.%d)\n", linked.major,
                    linked.minor, linked.patch);
        return 0;
    }
    WindowHostSettings settings;
    settings.screen = WindowScreenSettings{options.scale, options.fullscreen, options.monitorShape,
                                           options.vsync};
    settings.fontPath = options.font.empty() ? DefaultScreenFont : options.font;
    settings.tracePath = options.trace;
    MachineReset();
    if (!WindowHostOpen(settings, error)) {
        WindowHostClose();
        std::fprintf(stderr, "textzine-window: %s\n", error.c_str());
        return 1;
    }
    // The issue's folder becomes the current one (once the font and the trace, named from the
    // folder the window was started in, are open); what is wrong with it is said in the window.
    std::string noIssue;
    if (!options.issue.empty()) {
        ChangeToIssue(options.issue, ReaderIssueFile, noIssue);
    } else {
        IssueHere(ReaderIssueFile, noIssue);
    }
    if (!noIssue.empty() && !WindowHostAskForIssue(noIssue, ReaderIssueFile)) {
        WindowHostClose();
        return WindowClosedStatus;
    }
    // The prompt names the issue's own folder and program where its face gives them: drawn
    // again once the issue's folder is the current one.
    SetStartScreenName(std::string(View(IssueDosName())).c_str());
    MachineReset();
    DrawStartScreen();
    const int status = WindowHostRun(&ReaderEntry);
    WindowHostClose();
    return status;
}
