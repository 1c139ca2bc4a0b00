// The console host. The display and the keyboard are the controlling terminal, /dev/tty, a
// Linux virtual console, opened twice: blocking for the output, non-blocking for the input.
// The keyboard is in raw mode, so what is read are the keyboard's own set-1 bytes; they reach
// the PC through the key gate (a make is read by exactly one retrace before its release goes
// in), with repeats made on the host's clock at the rate the program set. Time passes in
// ppoll() on the input and on a self-pipe that the signal handlers write to.
//
// Everything the driver knows is one record, `vt`. Whatever the console had before the run
// (keyboard mode, switching mode, font, Unicode map, colour map, termios) is read before the
// first change, and every change is noted in the record before it is made, so that one
// procedure (RestoreConsole, system calls only) gives everything back from any point: at the
// end, from a crash signal's handler, and when the process is ended by std::terminate.
#include "hosts/console/ConsoleHost.h"

#include "hosts/common/CellDrawing.h"
#include "hosts/common/HostLoop.h"
#include "hosts/common/KeyGate.h"
#include "hosts/common/PosixPlumbing.h"
#include "hosts/common/ScanCodes.h"
#include "hosts/common/Typematic.h"
#include "hosts/common/VirtualConsole.h"
#include "hosts/console/ConsoleKeys.h"
#include "hosts/console/ConsoleScreen.h"
#include "hosts/terminal/TerminalFrameLog.h"
#include "hosts/terminal/TerminalFrames.h"
#include "toolkit/machine/MachineHost.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <linux/kd.h>
#include <linux/vt.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace {

// The user's font and Unicode map as the console gives them: up to 512 glyphs of up to 32x32
// pixels (32 rows a glyph whatever its height), and the entries of the map.
constexpr size_t SavedFontBytes = 512 * 32 * 4;
constexpr int SavedMapEntries = 32768;
constexpr int KeyBytesAtOnce = 8; // what one keyboard byte can give the PC at most

// Where the run is: Closed, Running (Away and back while another console is shown), perhaps
// Ending, and Closed again; Over from any of them ends it at once.
enum class VtPhase : uint8_t {
    Closed,  // the console not taken yet, or given back
    Running, // the console in the run's modes, the PC's screen on it
    Away,    // another console is shown: nothing drawn, no keys
    Ending,  // SIGTERM: the run ends in order, waiting for nothing, drawing nothing
    Over,    // the run ends at once, quietly, with `exitCode`
};

struct Vt {
    int out = -1; // blocking: the display, and the console's ioctls
    VtPhase phase = VtPhase::Closed;
    bool away;    // another console is shown (in any phase)
    int exitCode; // Over: the process's code

    // What the console had, and which of it the run has changed (noted before the change).
    termios savedTermios;
    termios rawTermios;
    bool termiosChanged;
    int savedKeyboardMode;
    bool keyboardChanged;
    vt_mode savedVtMode;
    bool vtModeChanged;
    uint8_t savedColourMap[48];
    bool utf8; // the keyboard was in Unicode mode: UTF-8 output stays on at the end
    console_font_op savedFont;
    uint8_t savedFontData[SavedFontBytes];
    unipair savedMap[SavedMapEntries];
    unimapdesc savedMapDesc;
    bool fontChanged; // the reader's font is on the console (or being put there)

    // The reader's font and map, ready for the console.
    bool readerFontReady;
    console_font_op readerFont;
    uint8_t readerFontData[256 * 32];
    unipair readerMap[512];
    unimapdesc readerMapDesc;

    // What the crash path writes: prepared beforehand.
    char restoreBytes[512];
    size_t restoreLength;

    // The console's size and where the PC's screen lies on it.
    int columns = 80, rows = 25;
    ConsolePlace place;

    // The driver loop: the keyboard's bytes (non-blocking), the signal pipe, the key gate.
    HostLoop loop;
    alignas(64) char signalStack[64 * 1024];

    // The keys.
    ConsoleKeys keys;
    Typematic typematic;

    // The clock.
    timespec clockBase;

    // The picture.
    DisplayState captured;
    DisplayState shown;
    bool shownValid;
    std::string frame;

    // Standard output, when it is this same console: held back until the end.
    bool stdoutIsConsole;
    std::string heldStdout;
};

Vt vt;

bool Over() {
    return vt.phase == VtPhase::Over;
}

void EndAtOnce(int exitCode) {
    if (Over()) return;
    vt.phase = VtPhase::Over;
    vt.exitCode = exitCode;
}

void TakeEnd() {
    if (Over()) throw ConsoleHangUp{vt.exitCode};
}

int64_t RealMicros() {
    return MonotonicMicrosSince(vt.clockBase);
}

// --- output ----------------------------------------------------------------------------------

void WriteConsole(const std::string& bytes) {
    if (vt.out >= 0 && !bytes.empty()) WriteAll(vt.out, bytes.data(), bytes.size());
}

void PrepareRestore() {
    const std::string bytes = ConsoleLeaveBytes(vt.savedColourMap, vt.utf8);
    vt.restoreLength = bytes.size() < sizeof vt.restoreBytes ? bytes.size() : 0;
    std::memcpy(vt.restoreBytes, bytes.data(), vt.restoreLength);
}

// --- the console's own state -----------------------------------------------------------------

// The user's font and map back on the console (system calls only).
void RestoreFont() {
    if (!vt.fontChanged || vt.out < 0) return;
    ioctl(vt.out, KDFONTOP, &vt.savedFont);
    unimapinit init{};
    ioctl(vt.out, PIO_UNIMAPCLR, &init);
    ioctl(vt.out, PIO_UNIMAP, &vt.savedMapDesc);
    vt.fontChanged = false;
}

// Everything the run changed, given back: async-signal-safe, so the crash handler calls it.
void RestoreConsole() {
    if (vt.out < 0) return;
    if (vt.restoreLength > 0) {
        const ssize_t ignored = write(vt.out, vt.restoreBytes, vt.restoreLength);
        (void)ignored;
    }
    if (vt.keyboardChanged) {
        ioctl(vt.out, KDSKBMODE, vt.savedKeyboardMode);
        vt.keyboardChanged = false;
    }
    RestoreFont();
    if (vt.vtModeChanged) {
        ioctl(vt.out, VT_SETMODE, &vt.savedVtMode);
        vt.vtModeChanged = false;
    }
    if (vt.termiosChanged) {
        tcsetattr(vt.out, TCSANOW, &vt.savedTermios);
        vt.termiosChanged = false;
    }
}

// Reads the user's font and map and makes the reader's ready; false with the reason when the
// console's own font has to do.
bool PrepareFonts(std::string& why) {
    ScreenFont font;
    std::string error;
    if (!LoadScreenFont(DefaultScreenFont, font, error)) {
        why = error;
        return false;
    }
    std::vector<uint8_t> data;
    if (!ConsoleFontData(font, data)) {
        why = "the reader's font is not 8 pixels wide and at most 16 high";
        return false;
    }
    std::memcpy(vt.readerFontData, data.data(), sizeof vt.readerFontData);
    vt.readerFont = console_font_op{KD_FONT_OP_SET,   0, 8, static_cast<unsigned>(font.height), 256,
                                    vt.readerFontData};
    const std::vector<ConsoleUnicodePair> map = ConsoleCp437Map();
    size_t count = 0;
    for (const ConsoleUnicodePair& pair : map) {
        if (count < sizeof vt.readerMap / sizeof vt.readerMap[0])
            vt.readerMap[count++] = unipair{pair.unicode, pair.glyph};
    }
    vt.readerMapDesc = unimapdesc{static_cast<unsigned short>(count), vt.readerMap};

    vt.savedFont = console_font_op{KD_FONT_OP_GET, 0, 32, 32, 512, vt.savedFontData};
    if (ioctl(vt.out, KDFONTOP, &vt.savedFont) != 0) {
        why = std::string("the console does not give its font (") + std::strerror(errno) + ")";
        return false;
    }
    vt.savedFont.op = KD_FONT_OP_SET;
    vt.savedMapDesc = unimapdesc{static_cast<unsigned short>(SavedMapEntries), vt.savedMap};
    if (ioctl(vt.out, GIO_UNIMAP, &vt.savedMapDesc) != 0) {
        why =
            std::string("the console does not give its Unicode map (") + std::strerror(errno) + ")";
        return false;
    }
    return true;
}

// Puts the reader's font and map on the console; false with the reason when it refuses.
bool LoadReaderFont(std::string& why) {
    if (!vt.readerFontReady) return false;
    vt.fontChanged = true;
    unimapinit init{};
    if (ioctl(vt.out, KDFONTOP, &vt.readerFont) != 0 || ioctl(vt.out, PIO_UNIMAPCLR, &init) != 0 ||
        ioctl(vt.out, PIO_UNIMAP, &vt.readerMapDesc) != 0) {
        why = std::string("the console does not take the reader's font (") + std::strerror(errno) +
              ")";
        RestoreFont();
        vt.readerFontReady = false;
        return false;
    }
    return true;
}

// --- signals ---------------------------------------------------------------------------------

void OnSignal(int number) {
    PutSignalByte(vt.loop.signalPipe[1], number);
}

void OnCrash(int number) {
    RestoreConsole();
    RaiseDefault(number);
}

void OnTerminate() {
    ConsoleHostClose(false);
    std::abort();
}

// SIGUSR1 and SIGUSR2: the console asks to be released, and tells that it is shown again.
constexpr int ReleaseSignal = SIGUSR1;
constexpr int AcquireSignal = SIGUSR2;
constexpr int ForwardedSignals[] = {SIGINT,        SIGTERM,       SIGHUP, SIGWINCH,
                                    ReleaseSignal, AcquireSignal, SIGCONT};

void InstallSignals() {
    for (int s : ForwardedSignals) CatchSignal(s, &OnSignal);
    CatchCrashSignals(vt.signalStack, sizeof vt.signalStack, &OnCrash);
    // A stopped reader would hold the keyboard in raw mode: it is never stopped but by SIGSTOP.
    for (int s : {SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE}) signal(s, SIG_IGN);
    std::set_terminate(&OnTerminate);
}

// --- the picture -----------------------------------------------------------------------------

void MeasureSize() {
    winsize size{};
    if (ioctl(vt.out, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        vt.columns = size.ws_col;
        vt.rows = size.ws_row;
    }
    vt.place = ConsolePlaceOnScreen(vt.columns, vt.rows);
}

void Redraw() {
    vt.shownValid = false;
    HostPresent();
}

// --- console switching -----------------------------------------------------------------------

void GiveKeysUp() {
    uint8_t bytes[2 * 2 * 128];
    const int count = ConsoleKeysReleaseAll(vt.keys, bytes, static_cast<int>(sizeof bytes));
    for (int i = 0; i < count; ++i) KeyGatePut(vt.loop.gate, bytes[i]);
    TypematicReset(vt.typematic);
}

// Another console is to be shown: the keys held go up, the user's font goes back (the VGA has
// one font for all consoles), and the console may go.
void Release() {
    GiveKeysUp();
    RestoreFont();
    vt.away = true;
    if (vt.phase == VtPhase::Running) vt.phase = VtPhase::Away;
    ioctl(vt.out, VT_RELDISP, 1);
}

// This console is shown again: the reader's font, and everything drawn afresh.
void Acquire() {
    ioctl(vt.out, VT_RELDISP, VT_ACKACQ);
    vt.away = false;
    if (vt.phase == VtPhase::Away) vt.phase = VtPhase::Running;
    std::string why;
    if (vt.readerFontReady) LoadReaderFont(why);
    if (!why.empty()) TerminalFrameLogNote(why.c_str());
    Redraw();
}

void HandleSignal(int number) {
    switch (number) {
    case SIGINT:
        MachineCtrlBreak();
        return;
    case SIGTERM:
        if (vt.phase == VtPhase::Ending) {
            EndAtOnce(128 + SIGTERM);
            return;
        }
        vt.phase = VtPhase::Ending;
        MachineCtrlBreak();
        return;
    case SIGHUP:
        EndAtOnce(128 + SIGHUP);
        return;
    case SIGWINCH:
        MeasureSize();
        Redraw();
        return;
    case SIGCONT: // stopped and continued by someone else: the screen may have been written to
        if (vt.termiosChanged) tcsetattr(vt.out, TCSANOW, &vt.rawTermios);
        Redraw();
        return;
    case ReleaseSignal:
        Release();
        return;
    case AcquireSignal:
        Acquire();
        return;
    default:
        return;
    }
}

// --- input -----------------------------------------------------------------------------------

// Feeds the keyboard's bytes to the decoder while the gate has room for what they give.
void Feed() {
    const int64_t now = HostNow();
    while (vt.loop.unfedLength > 0 && KeyGateRoom(vt.loop.gate, KeyBytesAtOnce)) {
        const ConsoleKeyOutput out = ConsoleKeysFeed(vt.keys, vt.loop.unfed[vt.loop.unfedStart]);
        ++vt.loop.unfedStart;
        --vt.loop.unfedLength;
        for (int i = 0; i < out.count; ++i) KeyGatePut(vt.loop.gate, out.bytes[i]);
        const TypematicKey key{out.scan, out.extended};
        if (out.pressed)
            TypematicPress(vt.typematic, key, now, TypematicDelayMicros(MachineTypematicDelay()));
        if (out.released) TypematicRelease(vt.typematic, key);
        if (out.switchTo != 0) ioctl(vt.out, VT_ACTIVATE, out.switchTo);
    }
}

bool Deliver(int64_t now) {
    TypematicKey repeat;
    while (KeyGateRoom(vt.loop.gate, 2) &&
           TypematicTakeRepeat(vt.typematic, now, TypematicPeriodMicros(MachineTypematicRate()),
                               repeat)) {
        if (repeat.extended) KeyGatePut(vt.loop.gate, ScanExtendedPrefix);
        KeyGatePut(vt.loop.gate, repeat.scan);
    }
    bool delivered = false;
    uint8_t byte;
    while (KeyGateTake(vt.loop.gate, now, vt.away, byte)) {
        MachineKeyboardByte(byte);
        TerminalFrameLogKey(byte);
        delivered = true;
    }
    return delivered;
}

// When the keyboard needs the host next, in a sleep until `until` (one that ends at a retrace
// with `retrace`): the next repeat, or the time a held release may go.
int64_t InputDeadline(int64_t until, bool retrace) {
    const int64_t gate = KeyGateDeadline(vt.loop.gate);
    const int64_t repeat = TypematicWake(vt.typematic, until, retrace);
    return gate < repeat ? gate : repeat;
}

// What the driver loop asks of the console host.
struct ConsoleLoop {
    static HostLoop& Loop() { return vt.loop; }
    static constexpr size_t ReadAtOnce = 1024;
    static int64_t Now() { return HostNow(); }
    static bool Over() { return ::Over(); }
    static bool Ending() { return vt.phase == VtPhase::Ending; }
    static void EndAtOnce(int exitCode) { ::EndAtOnce(exitCode); }
    static void HangUp() { ::EndAtOnce(128 + SIGHUP); } // the console is gone
    static bool InputGone() { return false; }
    static void TakeEnd() { ::TakeEnd(); }
    static void Wait(int64_t deadline) { LoopWait<ConsoleLoop>(deadline); }
    static void HandleSignal(int number) { ::HandleSignal(number); }
    static void InputRead(const uint8_t* bytes, size_t count) {
        TerminalFrameLogInput(bytes, count);
    }
    static LoopStep Step() {
        const size_t before = vt.loop.unfedLength;
        Feed();
        const bool given = Deliver(HostNow());
        return LoopStep{vt.loop.unfedLength != before, given};
    }
    static int64_t InputDeadline(int64_t until, bool retrace) {
        return ::InputDeadline(until, retrace);
    }
    // The VGA blinks by itself: no frame is due for it.
    static void IdleWait() { Wait(::InputDeadline(INT64_MAX, false)); }
    static void GiveKey(uint8_t byte) {
        MachineKeyboardByte(byte);
        TerminalFrameLogKey(byte);
    }
    static void Retraced() { TerminalFrameLogRead(); }
};

bool SameFile(int a, int b) {
    struct stat x {
    }, y{};
    return fstat(a, &x) == 0 && fstat(b, &y) == 0 && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

} // namespace

// --- the host's own interface -------------------------------------------------------------------

bool ConsoleHostOpen(std::string& error) {
    vt.clockBase = MonotonicNow();
    vt.out = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (vt.out < 0) {
        error = std::string("cannot open the terminal (/dev/tty): ") + std::strerror(errno);
        return false;
    }
    if (!IsTextVirtualConsole(vt.out)) {
        error = "the terminal is not a Linux virtual console in text mode";
        return false;
    }
    MeasureSize();
    if (vt.columns < 80 || vt.rows < 25) {
        error = "the console has " + std::to_string(vt.columns) + "x" + std::to_string(vt.rows) +
                " cells; the reader needs 80x25";
        return false;
    }
    vt.loop.in = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (vt.loop.in < 0 || tcgetattr(vt.out, &vt.savedTermios) != 0 ||
        ioctl(vt.out, KDGKBMODE, &vt.savedKeyboardMode) != 0 ||
        ioctl(vt.out, VT_GETMODE, &vt.savedVtMode) != 0 ||
        ioctl(vt.out, GIO_CMAP, vt.savedColourMap) != 0) {
        error = std::string("cannot read the console's state: ") + std::strerror(errno);
        return false;
    }
    vt.utf8 = vt.savedKeyboardMode == K_UNICODE;
    if (pipe2(vt.loop.signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    vt.stdoutIsConsole = SameFile(STDOUT_FILENO, vt.out);
    ConsoleKeysReset(vt.keys);
    KeyGateReset(vt.loop.gate);
    TypematicReset(vt.typematic);
    std::string why;
    vt.readerFontReady = PrepareFonts(why);
    PrepareRestore();
    InstallSignals();

    termios& raw = vt.rawTermios;
    raw = vt.savedTermios;
    cfmakeraw(&raw);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    vt.termiosChanged = true;
    tcsetattr(vt.out, TCSAFLUSH, &raw);
    vt.keyboardChanged = true;
    if (ioctl(vt.out, KDSKBMODE, K_RAW) != 0) {
        error = std::string("the console keeps its keyboard mode: ") + std::strerror(errno);
        RestoreConsole();
        return false;
    }
    vt_mode mode{};
    mode.mode = VT_PROCESS;
    mode.relsig = ReleaseSignal;
    mode.acqsig = AcquireSignal;
    vt.vtModeChanged = true;
    ioctl(vt.out, VT_SETMODE, &mode);
    if (vt.readerFontReady) LoadReaderFont(why);
    if (!vt.readerFontReady) {
        const std::string note = "the console's own font: " + why;
        TerminalFrameLogNote(note.c_str());
    }
    tcflush(vt.loop.in, TCIFLUSH); // what was typed before is no key of the run's
    WriteConsole(ConsoleEnterBytes());
    vt.phase = VtPhase::Running;
    Redraw();
    return true;
}

void ConsoleHostClose(bool farewell) {
    if (vt.out < 0) return;
    for (int number : {SIGINT, SIGQUIT}) signal(number, SIG_IGN);
    const bool running = vt.phase != VtPhase::Closed;
    RestoreConsole();
    vt.phase = VtPhase::Closed;
    if (running && farewell) {
        DisplayState pc;
        CaptureDisplay(pc);
        WriteConsole(TerminalFinalPicture(pc, TerminalColourMode::Indexed8));
        if (!vt.heldStdout.empty()) WriteConsole(TerminalStdoutText(vt.heldStdout));
    }
    vt.heldStdout.clear();
    vt.restoreLength = 0;
    if (vt.loop.in >= 0) close(vt.loop.in);
    close(vt.out);
    vt.loop.in = vt.out = -1;
}

// --- the host interface ------------------------------------------------------------------------

int64_t HostNow() {
    return RealMicros() + vt.loop.clockOffset;
}

void HostSleepUntil(int64_t deadline) {
    LoopSleepUntil<ConsoleLoop>(deadline);
}

void HostWaitForInput() {
    LoopWaitForInput<ConsoleLoop>();
}

void HostPresent() {
    if (vt.phase != VtPhase::Running || vt.away) return;
    CaptureDisplay(vt.captured);
    const DisplayState& now = vt.captured;
    if (vt.shownValid && std::memcmp(now.text, vt.shown.text, sizeof now.text) == 0 &&
        std::memcmp(now.colours, vt.shown.colours, sizeof now.colours) == 0 &&
        now.cursorVisible == vt.shown.cursorVisible && now.cursorColumn == vt.shown.cursorColumn &&
        now.cursorRow == vt.shown.cursorRow && now.cursorStart == vt.shown.cursorStart &&
        now.cursorEnd == vt.shown.cursorEnd && now.blinkEnabled == vt.shown.blinkEnabled)
        return;
    vt.frame.clear();
    RenderConsoleFrame(now, vt.shownValid ? &vt.shown : nullptr, vt.place, vt.frame);
    vt.shown = now;
    vt.shownValid = true;
    WriteConsole(vt.frame);
    TerminalFrameLogFrame(vt.shown, vt.frame.size());
}

void HostWriteStdout(const uint8_t* bytes, size_t count) {
    if (vt.stdoutIsConsole && vt.out >= 0) {
        HoldStdout(vt.heldStdout, bytes, count);
        return;
    }
    WriteAll(STDOUT_FILENO, reinterpret_cast<const char*>(bytes), count);
}

void HostBiosCall(uint8_t, const Registers&) {
    // The repeat delay and rate are read from the keyboard controller when a key goes down.
}
