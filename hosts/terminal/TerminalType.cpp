#include "hosts/terminal/TerminalType.h"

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
