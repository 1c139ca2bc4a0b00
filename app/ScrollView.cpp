/*
 * Shows part of a buffer of 160-byte rows in a window of text memory. ScrollView keeps the
 * position, the source row (from 1) at the top of the window, and DrawFrame turns it into one copy
 * and a blanked tail. Each pass polls the keyboard port, moves, redraws, drains the key buffer and
 * waits for the retrace, which paces a held key.
 */
#include "app/ScrollView.h"

#include "toolkit/Keyboard.h"
#include "toolkit/Palette.h"
#include "toolkit/machine/KeyboardLayout.h"
#include "toolkit/machine/Machine.h"

#include <cstring>

namespace {

// At most 409 rows fit the 16-bit offsets (65,440 bytes); a caller never names more rows than
// its source holds.
constexpr uint16_t MaxRows = 409;

void DrawFrame(const uint8_t* source, uint8_t topRow, uint8_t bottomRow, uint16_t lineCount,
               uint16_t position) {
    const int16_t height = static_cast<int16_t>(bottomRow - topRow + 1);
    uint16_t bytes = static_cast<uint16_t>(height * 160);
    // Rows left from the position on: 10 rows seen from position 1 in a 17-row window leave 7 to
    // blank.
    const int16_t remaining = static_cast<int16_t>(lineCount - position + 1);
    const int16_t blank = static_cast<int16_t>(height - remaining);
    if (blank > 0) bytes = static_cast<uint16_t>(bytes - blank * 160);
    const uint16_t from = static_cast<uint16_t>((position - 1) * 160);
    if (bytes > 0) std::memcpy(textMemory + (topRow - 1) * 160, source + from, bytes);
    if (blank > 0)
        std::memset(textMemory + (bottomRow - blank) * 160, 0, static_cast<size_t>(blank) * 160);
}

} // namespace

void ScrollView(const uint8_t* source, uint8_t topRow, uint8_t bottomRow, uint16_t lineCount,
                bool fadeIn) {
    if (topRow < 1) topRow = 1;
    if (bottomRow > 25) bottomRow = 25;
    if (bottomRow < topRow) bottomRow = topRow;
    if (lineCount > MaxRows) lineCount = MaxRows;
    // With zero rows DrawFrame blanks the window and copies nothing, so a null source is not read.
    if (!source) lineCount = 0;
    const uint16_t height = static_cast<uint16_t>(bottomRow - topRow + 1);
    uint16_t position = 1;
    bool done = false;
    DrawFrame(source, topRow, bottomRow, lineCount, position);
    FlushKeyBuffer();
    if (fadeIn) FadeIn();
    while (!done) {
        const uint8_t scan = PortIn(PortKeyboardData);
        switch (scan) {
        case ScanUp:
            if (position > 1) --position;
            break;
        case ScanDown:
            // Stops when the last row reaches the bottom: 63 rows in an 18-row window end at
            // position 46.
            if (lineCount - position + 1 > height) ++position;
            break;
        case ScanPgUp:
            position = position > height ? static_cast<uint16_t>(position - height) : 1;
            break;
        case ScanPgDn:
            if (height < lineCount) {
                const uint16_t last = static_cast<uint16_t>(lineCount - height + 1);
                const uint16_t next = static_cast<uint16_t>(position + height);
                position = next < last ? next : last;
            }
            break;
        case ScanEnter:
        case ScanEsc:
            done = true;
            break;
        default:
            break;
        }
        if (!done) DrawFrame(source, topRow, bottomRow, lineCount, position);
        FlushKeyBuffer();
        WaitRetrace();
    }
    FlushKeyBuffer();
}
