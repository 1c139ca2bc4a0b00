// The terminal host. The display and the keyboard are the controlling terminal, /dev/tty,
// opened twice: once blocking for the output, once non-blocking for the input, so that a slow
// terminal never loses output and a read never waits. Time passes in ppoll() on the input and
// on a self-pipe that the signal handlers write to: the host never spins, and while the PC
// waits for a key it wakes only for input, signals, a resize and the blink of the text.
//
// Everything the driver knows is one record, `tty`, and where the run is one phase of it. An
// end at once (a hang-up, a second SIGTERM) is only noted where it is found (a signal, a read,
// a wait); the host leaves the PC's wait for it where that wait returns to the core.
#include "hosts/terminal/TerminalHost.h"

#include "hosts/common/CellLook.h"
#include "hosts/common/HostLoop.h"
#include "hosts/common/KeyGate.h"
#include "hosts/common/PosixPlumbing.h"
#include "hosts/terminal/TerminalFrameLog.h"
#include "hosts/terminal/TerminalFrames.h"
#include "hosts/terminal/TerminalInput.h"
#include "hosts/terminal/TerminalProbe.h"
#include "hosts/terminal/TerminalType.h"
#include "toolkit/machine/MachineHost.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr int64_t ProbeMicros = 1000000; // how long the probes may take at most

// --- state -----------------------------------------------------------------------------------

// Where the run is. A run goes Closed, Running (Stopped and back while the shell has the
// terminal), perhaps Ending, and Closed again; Over from any of them ends it at once.
enum class TtyPhase : uint8_t {
    Closed,  // the terminal not taken yet, or given back
    Running, // the terminal in the run's modes, the PC's screen on it
    Stopped, // the terminal given back to the shell while the process stops
    Ending,  // SIGTERM: the run ends in order, waiting for nothing, drawing nothing
    Over,    // the run ends at once, quietly, with `exitCode` (hang-up, a second SIGTERM)
};

// The terminal and everything the host knows of it.
struct Tty {
    // The device.
    int out = -1; // blocking: the display
    termios savedTermios;
    termios rawTermios;
    bool termiosSaved;
    // The terminal is gone (a failed write or read): nothing more is written to it or read
    // from it, whatever the phase.
    bool gone;

    TtyPhase phase = TtyPhase::Closed;
    int exitCode; // Over: the process's code

    // The terminal's size; too small for the PC's screen, it shows the notice instead.
    int columns = 80, rows = 25;
    bool tooSmall;
    // The size the terminal grew to when asked (the size it had is in `modes`, to be given
    // back); a resize away from it makes the size the user's.
    int grownColumns, grownRows;

    // The driver loop: the keys' bytes (non-blocking), the signal pipe, the key gate.
    HostLoop loop;
    // Signals. The handlers write the signal's number to the loop's pipe, and note stops and
    // continues here.
    // A SIGTSTP came and no SIGCONT since: the stop still stands.
    volatile sig_atomic_t stopWanted;
    volatile sig_atomic_t continues; // SIGCONTs so far
    sig_atomic_t continuesRedrawn;   // SIGCONTs whose redraw is done
    bool stopsIgnored; // SIGTSTP was ignored when the program started: it is never stopped
    // The stack the crash signals run on; aligned as a stack must be (the sanitizers check).
    alignas(64) char signalStack[64 * 1024];

    // What the probes found, and what that lets the host set.
    TerminalProbeAnswers answers;
    bool probing; // replies go to `answers`; only the probes ask
    TerminalFeatures features;
    TerminalModes modes;

    // The keys: the decoder (the gate and the bytes it has not taken yet are the loop's).
    TerminalInput input;
    uint8_t typematicDelay, typematicRate; // as the program last set them (recorded only)

    // The clock (the time let pass at once while ending is the loop's).
    timespec clockBase;

    // The picture.
    TerminalView view;
    DisplayState captured; // the PC's display, taken at a present
    DisplayState shown;    // what the last present showed
    bool shownValid;
    std::string frame; // the bytes of one frame

    // Standard output, when it is this same terminal: held back until the end.
    bool stdoutIsTerminal;
    std::string heldStdout;

    // What the crash handler writes: prepared beforehand, since a handler can only write bytes.
    char restoreBytes[1024];
    size_t restoreLength;
};

Tty tty;

// The run's modes are set on the terminal.
bool ModesEntered() {
    return tty.phase == TtyPhase::Running || tty.phase == TtyPhase::Ending ||
           tty.phase == TtyPhase::Over;
}

// The run ends at once with `exitCode` (the first such end counts). `gone`: the terminal
// itself is gone, so nothing more is written. Nothing more is taken in; the wait the PC is in
// returns, and the host's function leaves it by TerminalHangUp (TakeEnd).
void EndAtOnce(int exitCode, bool gone) {
    if (gone) tty.gone = true;
    if (tty.phase == TtyPhase::Over) return;
    tty.phase = TtyPhase::Over;
    tty.exitCode = exitCode;
}

bool Over() {
    return tty.phase == TtyPhase::Over;
}

// Where a wait returns to the core (and at the end of the open): an end at once leaves the
// program here.
void TakeEnd() {
    if (Over()) throw TerminalHangUp{tty.exitCode};
}

// --- clock -----------------------------------------------------------------------------------

int64_t RealMicros() {
    return MonotonicMicrosSince(tty.clockBase);
}

// --- output ----------------------------------------------------------------------------------

// A failed write to the terminal means it is gone.
void WriteOut(int fd, const char* bytes, size_t count) {
    if (!WriteAll(fd, bytes, count) && fd == tty.out) tty.gone = true;
}

void WriteTerminal(const std::string& bytes) {
    if (tty.gone || tty.out < 0 || bytes.empty()) return;
    WriteOut(tty.out, bytes.data(), bytes.size());
}

void PrepareCrashRestore() {
    // CAN first: a crash may come in the middle of an escape sequence.
    const std::string bytes = "\x18" + TerminalLeaveBytes(tty.modes);
    tty.restoreLength = bytes.size() < sizeof tty.restoreBytes ? bytes.size() : 0;
    std::memcpy(tty.restoreBytes, bytes.data(), tty.restoreLength);
}

// --- signals ---------------------------------------------------------------------------------

void OnSignal(int number) {
    PutSignalByte(tty.loop.signalPipe[1], number);
}

void OnStopSignal(int number) {
    tty.stopWanted = 1;
    OnSignal(number);
}

// The process runs again, whether it stopped or not: any stop asked for before is over.
void OnContinueSignal(int number) {
    tty.stopWanted = 0;
    tty.continues = tty.continues + 1;
    OnSignal(number);
}

// A crash: the terminal is put back as far as a handler can, then the signal does what it
// would have done.
void OnCrash(int number) {
    if (ModesEntered() && tty.out >= 0) {
        const ssize_t ignored = write(tty.out, tty.restoreBytes, tty.restoreLength);
        (void)ignored;
    }
    if (tty.termiosSaved && tty.out >= 0) tcsetattr(tty.out, TCSANOW, &tty.savedTermios);
    RaiseDefault(number);
}

void OnTerminate() {
    TerminalHostClose(false);
    std::abort();
}

constexpr int ForwardedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGWINCH};

void InstallSignals() {
    for (int s : ForwardedSignals) CatchSignal(s, &OnSignal);
    CatchSignal(SIGCONT, &OnContinueSignal);
    // A program started with stops ignored (no job control) keeps them ignored.
    struct sigaction previous {};
    sigaction(SIGTSTP, nullptr, &previous);
    tty.stopsIgnored = previous.sa_handler == SIG_IGN;
    if (!tty.stopsIgnored) CatchSignal(SIGTSTP, &OnStopSignal);
    CatchCrashSignals(tty.signalStack, sizeof tty.signalStack, &OnCrash);
    signal(SIGPIPE, SIG_IGN);
    std::set_terminate(&OnTerminate);
}

// --- terminal modes --------------------------------------------------------------------------

// Sets terminal modes once the output has drained; a signal may cut the wait short (the
// handlers do not restart calls), and then the modes are set again.
void SetModes(const termios& wanted, int when) {
    while (tcsetattr(tty.out, when, &wanted) != 0 && errno == EINTR) {
    }
}

void ApplyRaw() {
    if (tty.termiosSaved) SetModes(tty.rawTermios, TCSAFLUSH);
}

void MeasureSize() {
    winsize size{};
    if (ioctl(tty.out, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        tty.columns = size.ws_col;
        tty.rows = size.ws_row;
    } else {
        tty.columns = 80; // a terminal that does not tell its size is taken to fit
        tty.rows = 25;
    }
    SetTerminalViewSize(tty.view, tty.columns, tty.rows);
}

// The notice a terminal too small for the PC's screen shows until it is resized.
void ShowNotice() {
    WriteTerminal(TerminalNoticeBytes(tty.columns, tty.rows));
}

// The terminal's size is known again: its picture is unknown and repainted in full, and so
// are its colours unless it was only resized (`resized`), which keeps them.
void Repaint(bool resized = false) {
    WriteTerminal(TerminalRepaintBytes());
    if (resized) {
        ForgetTerminalCells(tty.view);
    } else {
        ResetTerminalView(tty.view);
    }
    HostPresent();
}

void CheckSize() {
    const int oldColumns = tty.columns, oldRows = tty.rows;
    MeasureSize();
    // Resized since it grew when asked: its size is the user's now, and stays at the end.
    if (tty.modes.grownFromColumns > 0 &&
        (tty.columns != tty.grownColumns || tty.rows != tty.grownRows)) {
        tty.modes.grownFromColumns = tty.modes.grownFromRows = 0;
        PrepareCrashRestore();
    }
    const bool small = tty.columns < 80 || tty.rows < 25;
    if (small) {
        // The keys go nowhere while the screen cannot be seen.
        if (!tty.tooSmall) TerminalInputReleaseAll(tty.input, HostNow());
        tty.tooSmall = true;
        ShowNotice();
        return;
    }
    if (tty.tooSmall || tty.columns != oldColumns || tty.rows != oldRows) {
        const bool resized = !tty.tooSmall;
        tty.tooSmall = false;
        Repaint(resized);
    }
}

// A terminal smaller than the PC's screen is asked to grow to fit it, and given a moment to
// (a window manager's round trip); the size it had is given back when the run leaves it. One
// that does not grow shows the notice.
constexpr int64_t GrowMicros = 300000;
constexpr int64_t GrowLookMicros = 10000;

void AskToGrow() {
    tty.modes.grownFromColumns = tty.modes.grownFromRows = 0;
    MeasureSize();
    if (tty.columns >= 80 && tty.rows >= 25) return;
    const int fromColumns = tty.columns, fromRows = tty.rows;
    WriteTerminal(TerminalResizeBytes(std::max(tty.columns, 80), std::max(tty.rows, 25)));
    // Only the size is looked at: signals and keys wait in their pipes for the run.
    const int64_t until = HostNow() + GrowMicros;
    while (tty.columns < 80 || tty.rows < 25) {
        if (HostNow() >= until || tty.gone) break;
        const timespec step{0, GrowLookMicros * 1000};
        nanosleep(&step, nullptr);
        MeasureSize();
    }
    if (tty.columns < 80 || tty.rows < 25) return;
    tty.modes.grownFromColumns = static_cast<int16_t>(fromColumns);
    tty.modes.grownFromRows = static_cast<int16_t>(fromRows);
    tty.grownColumns = tty.columns;
    tty.grownRows = tty.rows;
    PrepareCrashRestore();
}

// Measures the terminal afresh and shows what fits: the PC's screen, repainted in full, or
// the notice (at the start, and after the shell had the terminal).
void ShowAfresh() {
    MeasureSize();
    tty.tooSmall = false;
    CheckSize();
}

// Enters the run's modes, into `phase`: raw input, the alternate screen, and the keyboard
// flags and palette stack when the terminal has them (again after a stop).
void EnterModes(TtyPhase phase) {
    ApplyRaw();
    WriteTerminal(TerminalEnterBytes(tty.modes));
    tty.phase = phase;
}

// Leaves the run's modes, into `phase`.
void LeaveModes(TtyPhase phase) {
    if (!ModesEntered()) return;
    WriteTerminal(TerminalLeaveBytes(tty.modes));
    if (tty.termiosSaved) SetModes(tty.savedTermios, TCSAFLUSH);
    tty.phase = phase;
}

void SetStopAction(void (*handler)(int)) {
    CatchSignal(SIGTSTP, handler);
}

// Stops the process as a SIGTSTP with its default action would, unless a SIGCONT has come
// since the stop was asked for. The stop signal is made pending while stops and continues are
// blocked: a SIGCONT that comes before the unblock discards it (a continue discards pending
// stops), and one that came between the check and the raise is seen pending and voids it. So
// no interleaving of stops and continues leaves the process stopped after the last continue.
void StopUnlessContinued(bool wholeGroup) {
    sigset_t both, old;
    sigemptyset(&both);
    sigaddset(&both, SIGTSTP);
    sigaddset(&both, SIGCONT);
    sigprocmask(SIG_BLOCK, &both, &old);
    if (wholeGroup || tty.stopWanted) {
        SetStopAction(SIG_DFL);
        // Ctrl-Z stops the whole job, as the terminal's own suspend character does.
        if (wholeGroup) {
            kill(0, SIGTSTP);
        } else {
            raise(SIGTSTP);
        }
        sigset_t pending;
        sigpending(&pending);
        if (sigismember(&pending, SIGCONT)) SetStopAction(SIG_IGN); // discards the stop
        tty.stopWanted = 0;
        sigprocmask(SIG_SETMASK, &old, nullptr); // stops here while the stop stands
        sigprocmask(SIG_BLOCK, &both, nullptr);
        SetStopAction(&OnStopSignal);
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

// The terminal goes back to the shell while the program is stopped, and is taken again, with
// everything redrawn, when it continues. `byKey`: Ctrl-Z, which stops the whole job.
void Suspend(bool byKey) {
    if (tty.stopsIgnored) return;
    const TtyPhase phase = tty.phase;
    LeaveModes(TtyPhase::Stopped);
    StopUnlessContinued(byKey);
    // Continued (or never stopped): keys held before are gone.
    TerminalInputReleaseAll(tty.input, HostNow());
    EnterModes(phase);
    AskToGrow(); // it was given its own size back at the stop
    ShowAfresh();
    if (!tty.tooSmall) Repaint();
    tty.continuesRedrawn = tty.continues;
}

// --- input -----------------------------------------------------------------------------------

// Ctrl-C, Ctrl-Break or SIGINT: the PC's Ctrl-Break. The program's run time decides what it
// means: the end of the program, or, once the program is ending, a key press.
void Break() {
    MachineCtrlBreak();
}

void HandleSignal(int number) {
    switch (number) {
    case SIGINT:
        Break();
        return;
    case SIGTERM:
        if (tty.phase == TtyPhase::Ending) { // a second one: at once
            EndAtOnce(128 + SIGTERM, false);
            return;
        }
        tty.phase = TtyPhase::Ending;
        Break();
        return;
    case SIGHUP:
        EndAtOnce(128 + SIGHUP, false); // the terminal may be gone, or not yet
        return;
    case SIGWINCH:
        CheckSize();
        return;
    case SIGCONT:
        if (tty.continuesRedrawn == tty.continues) return; // the stop was ours, and its redraw
        tty.continuesRedrawn = tty.continues;
        // Stopped and continued by someone else (SIGSTOP): the shell may have set its own
        // modes and drawn over the screen.
        ApplyRaw();
        CheckSize();
        if (!tty.tooSmall) Repaint();
        return;
    case SIGTSTP:
        if (tty.stopWanted) Suspend(false);
        return;
    default:
        return;
    }
}

// Takes the decoder's events due at `now`: breaks, stops and replies at once, key bytes into
// the gate and on to the PC as the gate lets them go. True when a key byte or a Ctrl-Break
// reached the PC.
bool Deliver(int64_t now) {
    bool delivered = false;
    TerminalEvent e;
    // Replies come first out of the decoder: a full gate never holds a Ctrl-C back.
    while ((KeyGateRoom(tty.loop.gate) || tty.input.replyCount > 0) &&
           TerminalInputTake(tty.input, now, e)) {
        switch (e.kind) {
        case TerminalEventKind::Scan:
            KeyGatePut(tty.loop.gate, e.scan);
            break;
        case TerminalEventKind::CtrlBreak:
            Break();
            delivered = true;
            break;
        case TerminalEventKind::Suspend:
            Suspend(true);
            break;
        case TerminalEventKind::Reply:
            if (tty.probing) TerminalProbeNote(tty.answers, e);
            if (e.reply == TerminalReplyKind::DeviceAttributes) tty.input.cursorReports = false;
            break;
        }
    }
    uint8_t byte;
    while (KeyGateTake(tty.loop.gate, now, tty.tooSmall, byte)) {
        MachineKeyboardByte(byte);
        TerminalFrameLogKey(byte);
        delivered = true;
    }
    return delivered;
}

int64_t Earlier(int64_t a, int64_t b) {
    return a < b ? a : b;
}

// When the input needs the host next: the decoder's deadline, or the end of a held release.
int64_t InputDeadline() {
    if (!KeyGateRoom(tty.loop.gate)) return KeyGateDeadline(tty.loop.gate); // nothing more taken
    return Earlier(TerminalInputNextDeadline(tty.input), KeyGateDeadline(tty.loop.gate));
}

// The moment the blink phase next changes, when something on the screen blinks.
int64_t NextBlink() {
    if (!tty.shownValid || tty.tooSmall) return INT64_MAX;
    const int64_t blink = NextBlinkFrame(tty.shown, FrameAt(HostNow()), false);
    return blink == INT64_MAX ? INT64_MAX : FrameStart(blink);
}

// What the driver loop asks of the terminal host.
struct TtyLoop {
    static HostLoop& Loop() { return tty.loop; }
    static constexpr size_t ReadAtOnce = HostLoopUnfed;
    static int64_t Now() { return HostNow(); }
    static bool Over() { return ::Over(); }
    static bool Ending() { return tty.phase == TtyPhase::Ending; }
    static void EndAtOnce(int exitCode) { ::EndAtOnce(exitCode, false); }
    // Closed, or EIO: the terminal is gone.
    static void HangUp() { ::EndAtOnce(128 + SIGHUP, true); }
    static bool InputGone() { return tty.gone; }
    static void TakeEnd() { ::TakeEnd(); }
    static void Wait(int64_t deadline) { LoopWait<TtyLoop>(deadline); }
    static void HandleSignal(int number) { ::HandleSignal(number); }
    static void InputRead(const uint8_t* bytes, size_t count) {
        TerminalFrameLogInput(bytes, count);
    }
    // The decoder takes what it can of the bytes read, or only looks at the time, and what is
    // due goes on.
    static LoopStep Step() {
        const int64_t now = HostNow();
        size_t taken = 0;
        HostLoop& loop = tty.loop;
        if (loop.unfedLength > 0) {
            taken =
                TerminalInputFeed(tty.input, loop.unfed + loop.unfedStart, loop.unfedLength, now);
            loop.unfedStart += taken;
            loop.unfedLength -= taken;
        } else {
            TerminalInputAdvance(tty.input, now);
        }
        return LoopStep{taken != 0, Deliver(now)};
    }
    static int64_t InputDeadline(int64_t, bool) { return ::InputDeadline(); }
    static void IdleWait() {
        Wait(Earlier(::InputDeadline(), NextBlink()));
        HostPresent(); // a blink phase may have changed; nothing is written when none did
    }
    static void GiveKey(uint8_t byte) {
        MachineKeyboardByte(byte);
        TerminalFrameLogKey(byte);
    }
    static void Retraced() { TerminalFrameLogRead(); }
};

// --- probes ----------------------------------------------------------------------------------

// Asks `queries` and takes what comes until the primary device attributes, or the time given
// them is over, or the run.
void Ask(const std::string& queries) {
    tty.answers.attributes = false;
    WriteTerminal(queries);
    const int64_t until = HostNow() + ProbeMicros;
    while (!tty.answers.attributes && !tty.gone && !Over()) {
        LoopPump<TtyLoop>();
        if (tty.answers.attributes || Over() || HostNow() >= until) break;
        LoopWait<TtyLoop>(Earlier(until, InputDeadline()));
    }
}

// Asks the terminal what it has, with the primary device attributes last: every terminal
// answers those, and answers in order, so what has not come before them is not there.
void Probe() {
    tty.answers = TerminalProbeAnswers{};
    tty.probing = true;
    tty.input.cursorReports = true;
    TerminalEnvironment environment{std::getenv("TERM"), std::getenv("COLORTERM")};
    TerminalTypeColours(environment.term, environment.terminfoColours, environment.terminfoRep);
    environment.konsoleVersion = std::getenv("KONSOLE_VERSION");
    environment.tmux = std::getenv("TMUX");
    environment.windowsTerminal = std::getenv("WT_SESSION");
    Ask(TerminalProbeQueries());
    if (Over()) return;
    // A terminal that reported its colours: which forms of setting them it applies.
    const bool paletteTest = TerminalProbeWantsPaletteTest(tty.answers, environment);
    if (paletteTest) Ask(TerminalProbePaletteTest());
    if (Over()) return;
    tty.probing = false;
    // Answers that come after the time given them (a slow link) are still answers: the cursor
    // position report, CSI 1;5R, would otherwise read as Ctrl-F3. The device attributes come
    // last; once they are in, the probes' answers are over.
    tty.input.cursorReports = !tty.answers.attributes;

    const TerminalProbeResult found = TerminalProbeFeatures(tty.answers, environment);
    TerminalFeatures& features = tty.features;
    TerminalModes& modes = tty.modes;
    features = found.features;
    features.backgroundErase = TerminalTypeBackgroundErase(environment.term);
    const bool palette = features.colourMode == TerminalColourMode::Palette;
    modes.synchronizedOutput = features.synchronizedOutput;
    modes.kittyKeys = found.kittyKeys;
    modes.win32Keys = found.win32Keys;
    // The user's colours are set back exactly where the terminal reported them; the stack
    // would hold the probes' test colours by now.
    modes.palettePushed = found.paletteStack && palette && found.savedColours != 0xFFFF;
    modes.paletteTouched = palette || paletteTest;
    modes.savedColours = found.savedColours;
    std::memcpy(modes.saved, found.saved, sizeof modes.saved);
    modes.palettePairs = features.palettePairs;
    modes.paletteRgbForm = features.paletteRgbForm;
    // Keys typed during the probes were decoded the legacy way; the decoder starts afresh.
    TerminalInputReleaseAll(tty.input, HostNow());
    tty.input.kittyKeys = modes.kittyKeys;
}

// Whether `fd` is this process's controlling terminal, the one /dev/tty opens.
bool IsControllingTerminal(int fd) {
    if (!isatty(fd)) return false;
    const pid_t session = tcgetsid(fd);
    return session >= 0 && session == getsid(0);
}

} // namespace

// --- the host's own interface -------------------------------------------------------------------

bool TerminalHostOpen(std::string& error) {
    tty.clockBase = MonotonicNow();
    tty.out = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty.out < 0) {
        error = std::string("cannot open the terminal (/dev/tty): ") + std::strerror(errno);
        return false;
    }
    tty.loop.in = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (tty.loop.in < 0 || tcgetattr(tty.out, &tty.savedTermios) != 0) {
        error = std::string("cannot use the terminal (/dev/tty): ") + std::strerror(errno);
        return false;
    }
    tty.termiosSaved = true;
    termios& raw = tty.rawTermios;
    raw = tty.savedTermios;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON | IXOFF);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (pipe2(tty.loop.signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    tty.stdoutIsTerminal = IsControllingTerminal(STDOUT_FILENO);
    TerminalInputReset(tty.input, false);
    KeyGateReset(tty.loop.gate);
    ResetTerminalView(tty.view);
    tty.modes = TerminalModes{};
    tty.features = TerminalFeatures{TerminalColourMode::Indexed256, false, false, true};
    InstallSignals();
    PrepareCrashRestore();
    EnterModes(TtyPhase::Running);
    Probe();
    TakeEnd(); // the terminal hung up during the probes
    // With what the probes found: the keyboard flags and the palette stack.
    WriteTerminal(TerminalAfterProbeBytes(tty.modes));
    PrepareCrashRestore();
    AskToGrow();
    ShowAfresh();
    return true;
}

void TerminalHostClose(bool farewell) {
    if (tty.out < 0) return;
    // Once the terminal's own modes are back, its signal keys work again: a Ctrl-C, Ctrl-\ or
    // Ctrl-Z still arriving (a key held, the rest of a paste) must not end or stop the process
    // with a status other than the program's.
    for (int number : {SIGINT, SIGQUIT, SIGTSTP}) signal(number, SIG_IGN);
    if (!tty.gone) {
        LeaveModes(TtyPhase::Closed);
        if (farewell) {
            DisplayState pc;
            CaptureDisplay(pc);
            WriteTerminal(TerminalFinalPicture(pc, tty.features.colourMode));
        }
    } else if (tty.termiosSaved) {
        SetModes(tty.savedTermios, TCSANOW);
    }
    tty.phase = TtyPhase::Closed;
    if (!tty.heldStdout.empty() && farewell && !tty.gone)
        WriteTerminal(TerminalStdoutText(tty.heldStdout));
    tty.heldStdout.clear();
    tty.restoreLength = 0;
    close(tty.loop.in);
    close(tty.out);
    tty.loop.in = tty.out = -1;
}

// --- the host interface ------------------------------------------------------------------------

int64_t HostNow() {
    return RealMicros() + tty.loop.clockOffset;
}

void HostSleepUntil(int64_t deadline) {
    LoopSleepUntil<TtyLoop>(deadline);
}

void HostWaitForInput() {
    LoopWaitForInput<TtyLoop>();
}

void HostPresent() {
    if (tty.phase != TtyPhase::Running || tty.gone || tty.tooSmall) return;
    CaptureDisplay(tty.captured);
    // Nothing changed since the last frame (an idle viewer): nothing to render or write. A new
    // blink phase that changes nothing is taken as shown, so that the screen is not searched
    // for blinking cells again at every frame of that phase.
    if (tty.shownValid && tty.view.valid && TerminalSameScreen(tty.captured, tty.shown)) {
        tty.shown.blinkOn = tty.captured.blinkOn;
        return;
    }
    tty.shown = tty.captured;
    tty.shownValid = true;
    tty.frame.clear();
    RenderFrame(tty.shown, tty.features, tty.view, tty.frame);
    TerminalNudgePalette(tty.frame, tty.features, tty.view);
    WriteTerminal(tty.frame);
    TerminalFrameLogFrame(tty.shown, tty.frame.size());
}

void HostWriteStdout(const uint8_t* bytes, size_t count) {
    if (tty.stdoutIsTerminal && tty.out >= 0) {
        HoldStdout(tty.heldStdout, bytes, count);
        return;
    }
    WriteOut(STDOUT_FILENO, reinterpret_cast<const char*>(bytes), count);
}

void HostBiosCall(uint8_t vector, const Registers& regs) {
    // A terminal cannot change the system's repeat rate: the settings are recorded, and the
    // inferred holding follows the terminal's own repeat.
    if (vector == 0x16 && regs.ax == 0x0305) {
        tty.typematicDelay = High(regs.bx);
        tty.typematicRate = Low(regs.bx);
    }
}
