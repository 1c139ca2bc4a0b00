/*
 * Plays a fixed DOS session into the console byte by byte through ConsoleDeviceWrite, starting
 * wherever the cursor stands.
 */
#include "hosts/common/StartScreen.h"

#include "toolkit/machine/MachineHost.h"

#include <cstdint>

void DrawStartScreen() {
    const char* lines[] = {
        "",
        "C:\\>cd \\zines\\zirko5",
        "",
        "C:\\ZINES\\ZIRKO5>dir /w",
        "",
        " Volume in drive C is PCDISK",
        " Directory of C:\\ZINES\\ZIRKO5",
        "",
        "[.]             [..]            ARTICLES.DAT    ZIRKO5.EXE      FILE_ID.DIZ",
        "        3 file(s)        412,934 bytes",
        "        2 dir(s)      18,874,368 bytes free",
        "",
        "C:\\ZINES\\ZIRKO5>zirko5",
    };
    for (const char* line : lines) {
        for (const char* c = line; *c; ++c) ConsoleDeviceWrite(static_cast<uint8_t>(*c));
        // The last line gets CR and LF too, leaving the cursor at the start of the next row.
        ConsoleDeviceWrite('\r');
        ConsoleDeviceWrite('\n');
    }
}
