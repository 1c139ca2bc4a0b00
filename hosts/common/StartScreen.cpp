/*
 * Builds a DOS directory listing around one stored name and sends it byte by byte to
 * ConsoleDeviceWrite; a name set after a drawing shows only at the next one.
 */
#include "hosts/common/StartScreen.h"

#include "toolkit/machine/MachineHost.h"

#include <cstdint>
#include <string>

namespace {

std::string startName = "zirko5";

} // namespace

void SetStartScreenName(const char* dosName) {
    std::string name;
    // A longer name is cut at eight characters, and what follows them is not checked: "magazine!"
    // gives "magazine".
    for (const char* c = dosName; *c && name.size() < 8; ++c) {
        const bool allowed = (*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z') ||
                             (*c >= '0' && *c <= '9') || *c == '_' || *c == '-';
        // The name set before stays whole, since startName is assigned only after the loop.
        if (!allowed) return;
        name += *c;
    }
    if (!name.empty()) startName = name;
}

void DrawStartScreen() {
    std::string lower = startName, upper = startName;
    for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    for (char& c : upper) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    std::string program = upper + ".EXE";
    // Pads to the listing's 16-character column: "ZIRKO5.EXE" gets six spaces, and the longest, 8
    // + 4 characters, is not cut.
    program.resize(16, ' ');
    const std::string folder = "C:\\ZINES\\" + upper;
    const std::string lines[] = {
        "",
        "C:\\>cd \\zines\\" + lower,
        "",
        folder + ">dir /w",
        "",
        " Volume in drive C is PCDISK",
        " Directory of " + folder,
        "",
        "[.]             [..]            ARTICLES.DAT    " + program + "FILE_ID.DIZ",
        "        3 file(s)        412,934 bytes",
        "        2 dir(s)      18,874,368 bytes free",
        "",
        folder + ">" + lower,
    };
    for (const std::string& line : lines) {
        for (const char c : line) ConsoleDeviceWrite(static_cast<uint8_t>(c));
        ConsoleDeviceWrite('\r');
        ConsoleDeviceWrite('\n');
    }
}
