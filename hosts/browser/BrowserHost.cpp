// The browser host: the reader compiled to WebAssembly in a web page. The page (index.html)
// owns the canvas, the keyboard events, the clock and the issue file; this side answers the
// PC core's host calls with them:
//   - the clock is the page's performance.now(), held while the tab is hidden;
//   - waiting hands control back to the browser through the toolchain's asynchronous
//     unwinding (only the one wait import unwinds), woken by the deadline or by a key;
//   - keys arrive as set-1 make and break codes from keydown/keyup; the browser's own repeat is
//     ignored and the repeat is made here at the typematic delay and rate the program set;
//   - the picture is drawn here (hosts/common/PixelScreen.h) and put on the canvas by the page,
//     the changed lines only, at an animation frame the page asks for only when the display
//     has changed (the host says so when the PC's retrace begins or the program is about to
//     wait) or a blink phase is due (the host says when). A scroll turns the rows of the
//     picture in memory instead of moving them: the page puts each run of lines from where it
//     is (BrowserPictureRuns);
//   - the page asks for the words of the screen the last picture showed, for assistive
//     technology.
#include "hosts/browser/BrowserHost.h"

#include "app/Reader.h"
#include "hosts/common/CellDrawing.h"
#include "hosts/common/CellLook.h"
#include "hosts/common/HeldKeys.h"
#include "hosts/common/KeyGate.h"
#include "hosts/common/PicturePlan.h"
#include "hosts/common/PixelScreen.h"
#include "hosts/common/ScanCodes.h"
#include "hosts/common/ScreenText.h"
#include "hosts/common/StartScreen.h"
#include "hosts/common/Typematic.h"
#include "toolkit/machine/MachineHost.h"

#include <emscripten.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// --- the page's side -----------------------------------------------------------------------

// The page's clock in milliseconds, held while the tab is hidden.
EM_JS(double, PageClockMs, (), { return Module.textzine.clockMs(); });

// Hands control back to the browser until the clock reaches `deadlineMs` or a key event
// arrives, whichever comes first. The one function that unwinds.
EM_JS(void, PageWait, (double deadlineMs), {
    return Asyncify.handleSleep(function(wakeUp) { Module.textzine.wait(deadlineMs, wakeUp); });
});

// The next key event of the page, -1 when there is none: bits 0-7 the scan code, bit 8 the
// E0h prefix, bit 9 a release; or with bit 10 the keyboard's locks, bit 0 Num Lock and bit 1
// Caps Lock.
EM_JS(int, PageNextKey, (), { return Module.textzine.nextKey(); });

EM_JS(void, PageStdout, (const uint8_t* bytes, int count),
      { Module.textzine.stdout(HEAPU8.slice(bytes, bytes + count)); });

// The reader has ended with this exit code; the page offers to read again.
EM_JS(void, PageEnded, (int status), { Module.textzine.ended(status); });

// What the PC shows is no longer what the canvas shows: the page draws at its next animation
// frame.
EM_JS(void, PageDisplayChanged, (), { Module.textzine.changed(); });

// The reader could not start.
EM_JS(void, PageFailed, (const char* message), { Module.textzine.failed(UTF8ToString(message)); });

namespace {

Typematic typematic;
// A make is read by the program before its release goes in: a press and its release that reach
// the page together (a quick tap, or events queued while the page was busy) are still seen.
KeyGate gate;

ScreenFont font;
PixelScreen screen; // the canvas's picture: its pixels are the canvas's ImageData
DisplayState told;  // the display when the page was last told of a change
bool toldValid;

ScreenReading reading;            // what the last words were read from
std::string words;                // the last words, for the page
uint8_t lastText[TextMemorySize]; // the text memory at the last picture
bool lastTextValid;

// What BrowserRenderFrame tells the page, read by the page from memory: one call a picture,
// since each call into the reader costs more than reading a few numbers.
struct BrowserFrame {
    double nextBlinkMs;  // the page's clock at which the blink next changes what the last picture
                         // shows, -1 when nothing on it blinks
    int32_t first;       // the lines of the picture that changed, from `first`
    int32_t count;       //   (none when 0)
    int32_t runCount;    // where those lines are in the picture's memory: `runs`
    int32_t textChanged; // the text memory differs from the last picture's (TextChanged)
    PixelRun runs[MaxPixelRuns];
};
// The page reads the record as 32-bit ints at these places (and the blink as the first double).
static_assert(sizeof(PixelRun) == 3 * sizeof(int32_t));
static_assert(offsetof(BrowserFrame, first) == 2 * 4 && offsetof(BrowserFrame, count) == 3 * 4 &&
              offsetof(BrowserFrame, runCount) == 4 * 4 &&
              offsetof(BrowserFrame, textChanged) == 5 * 4 &&
              offsetof(BrowserFrame, runs) == 6 * 4);
BrowserFrame frameInfo;

// True when the text memory the last picture showed differs from what it was at the last
// picture: the page reads the words again only then, and while the text changes fast, only once
// it has been still for a moment.
bool TextChanged() {
    if (lastTextValid && SameBytes(lastText, screen.shown.text, TextMemorySize)) return false;
    std::memcpy(lastText, screen.shown.text, TextMemorySize);
    lastTextValid = true;
    return true;
}

void QueueKey(uint8_t scan, bool extended, bool release) {
    const PcKey key{scan, extended};
    const KeyBytes bytes = release ? BreakBytes(key) : MakeBytes(key);
    for (int i = 0; i < bytes.count; ++i) KeyGatePut(gate, bytes.bytes[i]);
}

// Delivers at `now` the key events the page has queued and the repeats that are due, as far as
// the gate lets them go. True when at least one byte went to the keyboard controller.
bool DeliverInput(int64_t now) {
    while (KeyGateRoom(gate, 2)) {
        const int event = PageNextKey();
        if (event < 0) break;
        if (event & 0x400) {
            KeyGatePutLocks(gate, KeyboardLocks{(event & 1) != 0, (event & 2) != 0});
            continue;
        }
        const uint8_t scan = static_cast<uint8_t>(event & 0x7F);
        const bool extended = (event & 0x100) != 0;
        const bool release = (event & 0x200) != 0;
        QueueKey(scan, extended, release);
        if (release) {
            TypematicRelease(typematic, {scan, extended});
        } else {
            TypematicPress(typematic, {scan, extended}, now,
                           TypematicDelayMicros(MachineTypematicDelay()));
        }
    }
    TypematicKey key;
    if (KeyGateRoom(gate, 2) &&
        TypematicTakeRepeat(typematic, now, TypematicPeriodMicros(MachineTypematicRate()), key)) {
        QueueKey(key.scan, key.extended, false);
    }
    bool delivered = false;
    uint8_t byte;
    while (KeyGateTake(gate, now, false, byte)) {
        MachineKeyboardByte(byte);
        delivered = true;
    }
    KeyboardLocks locks;
    if (KeyGateTakeLocks(gate, locks)) MachineKeyboardLocks(locks);
    return delivered;
}

// When the page should wake the reader at the latest, sleeping until `deadline` (-1: only for a
// new key event), which ends at a retrace with `retrace`: the next repeat, the time a held
// release may go.
int64_t NextInputTime(int64_t deadline, bool retrace) {
    for (const int64_t at : {TypematicWake(typematic, deadline, retrace), KeyGateDeadline(gate)}) {
        if (at != INT64_MAX && (deadline < 0 || at < deadline)) {
            deadline = at < 0 ? 0 : at;
        }
    }
    return deadline;
}

void Wait(int64_t deadline) {
    PageWait(deadline < 0 ? -1.0 : static_cast<double>(deadline) / 1000.0);
}

} // namespace

// --- the host interface --------------------------------------------------------------------

int64_t HostNow() {
    return static_cast<int64_t>(PageClockMs() * 1000.0);
}

void HostSleepUntil(int64_t deadline) {
    const bool retrace = KeyGateReadAfterSleep(deadline);
    for (;;) {
        // The last delivery comes after the deadline: what is due by then reaches the PC
        // before the program runs again (but a make, which the gate keeps for after the read).
        const int64_t now = HostNow();
        const bool last = now >= deadline;
        if (last && retrace) KeyGateBeforeRead(gate);
        DeliverInput(now);
        if (last) break;
        Wait(NextInputTime(deadline, retrace));
    }
    if (retrace) KeyGateRead(gate);
}

// The program waits for the key buffer, not for port 60h: a held release goes as time passes.
void HostWaitForInput() {
    for (;;) {
        if (DeliverInput(HostNow())) return;
        Wait(NextInputTime(-1, false));
    }
}

// The page is told once of each change, and draws it at its next animation frame.
void HostPresent() {
    DisplayState now;
    CaptureDisplay(now);
    if (toldValid && SamePicture(now, told)) return;
    told = now;
    toldValid = true;
    PageDisplayChanged();
}

// Standard output is the PC's console, as under DOS: the text goes on the screen at the
// cursor, and the page also shows it as text under the canvas.
void HostWriteStdout(const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) ConsoleDeviceWrite(bytes[i]);
    PageStdout(bytes, static_cast<int>(count));
}

void HostBiosCall(uint8_t, const Registers&) {}

// --- what the page calls -------------------------------------------------------------------

extern "C" {

// Draws what the PC shows now into the picture when it differs from the last picture and
// fills BrowserFrameInfo. Returns the picture's memory (720x400, RGBA, its rows perhaps out of
// order) or null when nothing changed.
EMSCRIPTEN_KEEPALIVE uint8_t* BrowserRenderFrame() {
    DisplayState now;
    CaptureDisplay(now);
    const PictureLines changed = PixelScreenUpdate(screen, now);
    frameInfo.first = changed.first;
    frameInfo.count = changed.count;
    frameInfo.runCount = changed.count > 0 ? PixelScreenRuns(screen, changed, frameInfo.runs) : 0;
    frameInfo.textChanged = changed.count > 0 && TextChanged();
    const int64_t blink =
        screen.shownValid ? NextBlinkFrame(screen.shown, screen.shown.frame) : INT64_MAX;
    frameInfo.nextBlinkMs =
        blink == INT64_MAX ? -1.0 : static_cast<double>(FrameStart(blink)) / 1000.0;
    if (changed.count == 0) return nullptr;
    return reinterpret_cast<uint8_t*>(screen.pixels);
}
EMSCRIPTEN_KEEPALIVE const BrowserFrame* BrowserFrameInfo() {
    return &frameInfo;
}

// Where lines `count` of the picture from `first` are in its memory, into the runs of
// BrowserFrameInfo: returns how many.
EMSCRIPTEN_KEEPALIVE int BrowserPictureRuns(int first, int count) {
    frameInfo.runCount = PixelScreenRuns(screen, PictureLines{first, count}, frameInfo.runs);
    return frameInfo.runCount;
}

// The words of the screen that the last picture showed: the highlighted menu item (empty when
// none is seen) on the first line, then the 25 rows (ScreenText.h), UTF-8 ending in a NUL.
// Null when no picture was drawn yet or the text memory is what it was at the last call.
EMSCRIPTEN_KEEPALIVE const char* BrowserScreenWords() {
    ScreenWords read;
    if (!screen.shownValid || !ReadScreen(reading, screen.shown.text, read)) return nullptr;
    words = read.highlight;
    for (const std::string& row : read.rows) words += "\n" + row;
    return words.c_str();
}

} // extern "C"

namespace {

bool LoadFont(std::string& error) {
    FILE* file = std::fopen(BrowserFontPath, "rb");
    if (!file) {
        error = std::string(BrowserFontPath) + ": missing";
        return false;
    }
    std::vector<uint8_t> bytes;
    uint8_t buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0 && bytes.size() < (1u << 20)) {
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    std::fclose(file);
    if (!ParseScreenFont(bytes, BrowserFontPath, font, error)) return false;
    PixelScreenReset(screen, font, PixelOrder::RgbaBytes, true);
    return true;
}

} // namespace

int main() {
    std::string error;
    if (!LoadFont(error)) {
        PageFailed(error.c_str());
        return 1;
    }
    SetStartScreenName(std::string(View(IssueDosName())).c_str());
    MachineReset();
    DrawStartScreen();
    TypematicReset(typematic);
    KeyGateReset(gate);
    ScreenReadingReset(reading);
    int status = 0;
    try {
        ReaderEntry();
    } catch (const MachineStop& stop) {
        status = stop.exitCode;
    }
    PageEnded(status);
    return status;
}
