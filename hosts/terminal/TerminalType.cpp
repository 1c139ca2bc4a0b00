#include "hosts/terminal/TerminalType.h"

#include <cstring>
#include <curses.h>
#include <term.h>

bool TerminalTypeCanDraw(const char* term, std::string& why) {
    if (term == nullptr || term[0] == '\0') {
        why = "TERM is not set";
        return false;
    }
    const std::string name = term;
    if (name == "dumb") {
        why = "this terminal (TERM=dumb) cannot place the cursor";
        return false;
    }
    // The database is read without a terminal: no file descriptor is looked at.
    int status = 0;
    bool draws = true;
    if (setupterm(term, -1, &status) == OK) {
        const char* address = tigetstr("cup");
        draws = address != nullptr && address != reinterpret_cast<char*>(-1) &&
                tigetflag("hc") <= 0 && tigetflag("gn") <= 0;
    } else {
        // 1: a hardcopy terminal; otherwise the type (or the database) was not found, or is a
        // generic type, which terminfo does not tell apart.
        draws = status != 1;
    }
    if (cur_term != nullptr) del_curterm(cur_term);
    if (draws) return true;
    why = "this terminal (TERM=" + name + ") cannot place the cursor";
    return false;
}

namespace {

bool Declared(const char* capability) {
    const char* value = tigetstr(capability);
    return value != nullptr && value != reinterpret_cast<char*>(-1);
}

} // namespace

void TerminalTypeColours(const char* term, int& colours, bool& rep) {
    colours = -1;
    rep = false;
    if (term == nullptr || term[0] == '\0') return;
    int status = 0;
    if (setupterm(term, -1, &status) == OK) {
        const int declared = tigetnum("colors");
        colours = declared > 0 ? declared : 0;
        // rep as xterm's CSI n b: the form the renderer writes.
        const char* repeat = Declared("rep") ? tigetstr("rep") : nullptr;
        rep = repeat != nullptr && std::strstr(repeat, "\x1b[") != nullptr &&
              repeat[std::strlen(repeat) - 1] == 'b';
    }
    if (cur_term != nullptr) del_curterm(cur_term);
}

bool TerminalTypeBackgroundErase(const char* term) {
    if (term == nullptr || term[0] == '\0') return true;
    int status = 0;
    bool erases = true;
    if (setupterm(term, -1, &status) == OK) erases = tigetflag("bce") > 0;
    if (cur_term != nullptr) del_curterm(cur_term);
    return erases;
}
