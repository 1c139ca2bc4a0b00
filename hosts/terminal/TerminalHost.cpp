// The terminal host. The display and the keyboard are the controlling terminal, /dev/tty,
// opened twice: once blocking for the output, once non-blocking for the input, so that a slow
// terminal never loses output and a read never waits. Time passes in ppoll() on the input and
// on a self-pipe that the signal handlers write to: the host never spins, and while the PC
// waits for a key it wakes only for input, signals, a resize and the blink of the text.
#include "hosts/terminal/TerminalHost.h"

#include "hosts/common/KeyGate.h"
#include "hosts/terminal/TerminalFrameLog.h"
#include "hosts/terminal/TerminalFrames.h"
#include "hosts/terminal/TerminalInput.h"
#include "hosts/terminal/TerminalProbe.h"
#include "hosts/terminal/TerminalType.h"
#include "toolkit/machine/MachineHost.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr int64_t ProbeMicros = 1000000; // how long the probes may take at most
constexpr int HeldStdoutLimit = 1 << 20; // standard output held back for the main screen
constexpr int SyntheticKeyLimit = 50;    // key waits answered after SIGTERM before giving up
constexpr int64_t BlinkFrames = 16;      // the blink phase changes every 16 frames

// --- state -----------------------------------------------------------------------------------

int ttyOut = -1; // blocking: the display
int ttyIn = -1;  // non-blocking: the keys
termios savedTermios;
termios rawTermios;
bool termiosSaved;
bool opened; // the terminal is in the run's modes
bool hungUp; // the terminal is gone: nothing more is written to it
int signalPipe[2] = {-1, -1};
// A SIGTSTP came and no SIGCONT since: the stop still stands. Written by the handlers.
volatile sig_atomic_t stopWanted;
volatile sig_atomic_t continues; // SIGCONTs so far
sig_atomic_t continuesRedrawn;   // SIGCONTs whose redraw is done
bool stopsIgnored; // SIGTSTP was ignored when the program started: it is never stopped

TerminalFeatures features;
TerminalView view;
TerminalModes modes; // what the probes let the host set
TerminalInput input;
KeyGate gate;

// Bytes read from the terminal that the decoder has not taken yet.
uint8_t unfed[4096];
size_t unfedStart, unfedLength;

timespec clockBase;
int64_t clockOffset; // time the host let pass at once (after SIGTERM)

bool terminating; // SIGTERM: end without waiting for keys
int syntheticKeys;

int columns = 80, rows = 25;
bool tooSmall;

bool stdoutIsTerminal; // standard output is this same terminal: held back until the end
std::string heldStdout;
std::string frame;  // the bytes of one frame
DisplayState shown; // what the last present showed
bool shownValid;

uint8_t typematicDelay, typematicRate; // as the program last set them (recorded only)

// What the crash handler writes: prepared beforehand, since a handler can only write bytes.
char restoreBytes[1024];
size_t restoreLength;

// --- clock -----------------------------------------------------------------------------------

int64_t RealMicros() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (static_cast<int64_t>(t.tv_sec) - clockBase.tv_sec) * 1000000 +
           (t.tv_nsec - clockBase.tv_nsec) / 1000;
}

// --- output ----------------------------------------------------------------------------------

void WriteAll(int fd, const char* bytes, size_t count) {
    while (count > 0) {
        const ssize_t put = write(fd, bytes, count);
        if (put < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) { // a non-blocking descriptor: wait until it drains
                pollfd p{fd, POLLOUT, 0};
                poll(&p, 1, 1000);
                continue;
            }
            if (fd == ttyOut) hungUp = true;
            return;
        }
        bytes += put;
        count -= static_cast<size_t>(put);
    }
}

void WriteTerminal(const std::string& bytes) {
    if (hungUp || ttyOut < 0 || bytes.empty()) return;
    WriteAll(ttyOut, bytes.data(), bytes.size());
}

void PrepareCrashRestore() {
    // CAN first: a crash may come in the middle of an escape sequence.
    const std::string bytes = "\x18" + TerminalLeaveBytes(modes);
    restoreLength = bytes.size() < sizeof restoreBytes ? bytes.size() : 0;
    std::memcpy(restoreBytes, bytes.data(), restoreLength);
}

// --- signals ---------------------------------------------------------------------------------

void OnSignal(int number) {
    const int saved = errno;
    const uint8_t byte = static_cast<uint8_t>(number);
    if (signalPipe[1] >= 0) {
        const ssize_t ignored = write(signalPipe[1], &byte, 1);
        (void)ignored;
    }
    errno = saved;
}

void OnStopSignal(int number) {
    stopWanted = 1;
    OnSignal(number);
}

// The process runs again, whether it stopped or not: any stop asked for before is over.
void OnContinueSignal(int number) {
    stopWanted = 0;
    continues = continues + 1;
    OnSignal(number);
}

// A crash: the terminal is put back as far as a handler can, then the signal does what it
// would have done.
void OnCrash(int number) {
    if (opened && ttyOut >= 0) {
        const ssize_t ignored = write(ttyOut, restoreBytes, restoreLength);
        (void)ignored;
    }
    if (termiosSaved && ttyOut >= 0) tcsetattr(ttyOut, TCSANOW, &savedTermios);
    signal(number, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, number);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(number);
}

void OnTerminate() {
    TerminalHostClose(false);
    std::abort();
}

constexpr int ForwardedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGWINCH};
constexpr int CrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT};

void InstallSignals() {
    static char alternateStack[64 * 1024];
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    sigaltstack(&stack, nullptr);

    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = &OnSignal;
    action.sa_flags = 0; // no SA_RESTART: a blocked write or poll returns to look
    for (int s : ForwardedSignals) sigaction(s, &action, nullptr);
    action.sa_handler = &OnContinueSignal;
    sigaction(SIGCONT, &action, nullptr);
    // A program started with stops ignored (no job control) keeps them ignored.
    struct sigaction previous {};
    sigaction(SIGTSTP, nullptr, &previous);
    stopsIgnored = previous.sa_handler == SIG_IGN;
    action.sa_handler = &OnStopSignal;
    if (!stopsIgnored) sigaction(SIGTSTP, &action, nullptr);
    action.sa_handler = &OnCrash;
    action.sa_flags = SA_ONSTACK | SA_RESETHAND;
    for (int s : CrashSignals) sigaction(s, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
    std::set_terminate(&OnTerminate);
}

// --- terminal modes --------------------------------------------------------------------------

// Sets terminal modes once the output has drained; a signal may cut the wait short (the
// handlers do not restart calls), and then the modes are set again.
void SetModes(const termios& wanted, int when) {
    while (tcsetattr(ttyOut, when, &wanted) != 0 && errno == EINTR) {
    }
}

void ApplyRaw() {
    if (termiosSaved) SetModes(rawTermios, TCSAFLUSH);
}

void MeasureSize() {
    winsize size{};
    if (ioctl(ttyOut, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        columns = size.ws_col;
        rows = size.ws_row;
    } else {
        columns = 80; // a terminal that does not tell its size is taken to fit
        rows = 25;
    }
    SetTerminalViewSize(view, columns, rows);
}

// The notice a terminal too small for the PC's screen shows until it is resized.
void ShowNotice() {
    WriteTerminal(TerminalNoticeBytes(columns, rows));
}

// The terminal's size is known again: its picture is unknown and repainted in full, and so
// are its colours unless it was only resized (`resized`), which keeps them.
void Repaint(bool resized = false) {
    WriteTerminal(TerminalRepaintBytes());
    if (resized) {
        ForgetTerminalCells(view);
    } else {
        ResetTerminalView(view);
    }
    HostPresent();
}

void CheckSize() {
    const int oldColumns = columns, oldRows = rows;
    MeasureSize();
    const bool small = columns < 80 || rows < 25;
    if (small) {
        // The keys go nowhere while the screen cannot be seen.
        if (!tooSmall) TerminalInputReleaseAll(input, HostNow());
        tooSmall = true;
        ShowNotice();
        return;
    }
    if (tooSmall || columns != oldColumns || rows != oldRows) {
        const bool resized = !tooSmall;
        tooSmall = false;
        Repaint(resized);
    }
}

// Enters the run's modes: raw input, the alternate screen, and the keyboard flags and palette
// stack when the terminal has them (again after a stop).
void EnterModes() {
    ApplyRaw();
    WriteTerminal(TerminalEnterBytes(modes));
    opened = true;
}

void LeaveModes() {
    if (!opened) return;
    WriteTerminal(TerminalLeaveBytes(modes));
    if (termiosSaved) SetModes(savedTermios, TCSAFLUSH);
    opened = false;
}

void SetStopAction(void (*handler)(int)) {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = handler;
    sigaction(SIGTSTP, &action, nullptr);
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
    if (wholeGroup || stopWanted) {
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
        stopWanted = 0;
        sigprocmask(SIG_SETMASK, &old, nullptr); // stops here while the stop stands
        sigprocmask(SIG_BLOCK, &both, nullptr);
        SetStopAction(&OnStopSignal);
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

// The terminal goes back to the shell while the program is stopped, and is taken again, with
// everything redrawn, when it continues. `byKey`: Ctrl-Z, which stops the whole job.
void Suspend(bool byKey) {
    if (stopsIgnored) return;
    LeaveModes();
    StopUnlessContinued(byKey);
    // Continued (or never stopped): keys held before are gone.
    TerminalInputReleaseAll(input, HostNow());
    EnterModes();
    MeasureSize();
    tooSmall = false;
    CheckSize();
    if (!tooSmall) Repaint();
    continuesRedrawn = continues;
}

// --- input -----------------------------------------------------------------------------------

// Ends the run at once. `gone`: the terminal itself is gone, so nothing more is written.
[[noreturn]] void HangUp(int exitCode, bool gone) {
    if (gone) hungUp = true;
    throw TerminalHangUp{exitCode};
}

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
        if (terminating) HangUp(128 + SIGTERM, false); // a second one: at once
        terminating = true;
        Break();
        return;
    case SIGHUP:
        HangUp(128 + SIGHUP, false); // the terminal may be gone, or not yet
    case SIGWINCH:
        CheckSize();
        return;
    case SIGCONT:
        if (continuesRedrawn == continues) return; // the stop was ours, and so was the redraw
        continuesRedrawn = continues;
        // Stopped and continued by someone else (SIGSTOP): the shell may have set its own
        // modes and drawn over the screen.
        ApplyRaw();
        CheckSize();
        if (!tooSmall) Repaint();
        return;
    case SIGTSTP:
        if (stopWanted) Suspend(false);
        return;
    default:
        return;
    }
}

// What the last wait found ready: the signal pipe and the terminal are read only then (and
// at the start, and while ending, when no wait comes between), so an idle frame costs its
// one wait and no reads that find nothing.
bool signalsReady = true;
bool terminalReady = true;
int64_t lastPoll;                          // when the last wait returned (host clock)
constexpr int64_t PollAtLeastEvery = 5000; // a host running late still looks every 5 ms

void WaitUntil(int64_t deadline);

void DrainSignals() {
    if (!signalsReady && !terminating) return;
    uint8_t numbers[32];
    for (;;) {
        const ssize_t got = read(signalPipe[0], numbers, sizeof numbers);
        if (got <= 0) break;
        for (ssize_t i = 0; i < got; ++i) HandleSignal(numbers[i]);
    }
    signalsReady = false;
}

// Reads what the terminal sent, without waiting.
void ReadTerminal() {
    if (unfedLength > 0 || hungUp || (!terminalReady && !terminating)) return;
    for (;;) {
        const ssize_t got = read(ttyIn, unfed, sizeof unfed);
        if (got > 0) {
            TerminalFrameLogInput(unfed, static_cast<size_t>(got));
            unfedStart = 0;
            unfedLength = static_cast<size_t>(got);
            return; // more may be waiting: read again before the next wait
        }
        if (got == 0) HangUp(128 + SIGHUP, true); // the terminal was closed
        if (errno == EINTR) continue;
        if (errno == EAGAIN) {
            terminalReady = false;
            return;
        }
        HangUp(128 + SIGHUP, true); // EIO: the terminal is gone
    }
}

// Reply events: only the probes ask, and they read them themselves.
void (*replyHandler)(const TerminalEvent&) = nullptr;

// Takes the decoder's events due at `now`: breaks, stops and replies at once, key bytes into
// the gate and on to the PC as the gate lets them go. True when a key byte or a Ctrl-Break
// reached the PC.
bool Deliver(int64_t now) {
    bool delivered = false;
    TerminalEvent e;
    // Replies come first out of the decoder: a full gate never holds a Ctrl-C back.
    while ((KeyGateRoom(gate) || input.replyCount > 0) && TerminalInputTake(input, now, e)) {
        switch (e.kind) {
        case TerminalEventKind::Scan:
            KeyGatePut(gate, e.scan);
            break;
        case TerminalEventKind::CtrlBreak:
            Break();
            delivered = true;
            break;
        case TerminalEventKind::Suspend:
            Suspend(true);
            break;
        case TerminalEventKind::Reply:
            if (replyHandler) replyHandler(e);
            if (e.reply == TerminalReplyKind::DeviceAttributes) input.cursorReports = false;
            break;
        }
    }
    uint8_t byte;
    while (KeyGateTake(gate, now, tooSmall, byte)) {
        MachineKeyboardByte(byte);
        TerminalFrameLogKey(byte);
        delivered = true;
    }
    return delivered;
}

// Brings input up to now: signals, the terminal's bytes, the decoder's due events. Everything
// read is decoded before the host waits again, so a Ctrl-C behind a flood takes effect at once
// (the decoder drops keys beyond what the PC would keep). Returns true when a key byte or a
// Ctrl-Break reached the PC.
bool Pump() {
    // A host that runs late never waits, so it looks without waiting.
    if (!terminalReady && !signalsReady && HostNow() - lastPoll > PollAtLeastEvery)
        WaitUntil(HostNow());
    DrainSignals();
    bool delivered = false;
    for (int round = 0; round < 64; ++round) {
        // Bytes already waiting are read as soon as those before them are decoded, not after
        // the next wait: a sequence that the end of a read cut in two is decoded whole, however
        // late the host runs.
        ReadTerminal();
        const int64_t now = HostNow();
        size_t taken = 0;
        if (unfedLength > 0) {
            taken = TerminalInputFeed(input, unfed + unfedStart, unfedLength, now);
            unfedStart += taken;
            unfedLength -= taken;
        } else {
            TerminalInputAdvance(input, now);
        }
        const bool given = Deliver(now);
        delivered |= given;
        if (taken == 0 && !given) break;
    }
    return delivered;
}

// Sleeps until `deadline` (host clock; INT64_MAX for no limit) or until input or a signal.
void WaitUntil(int64_t deadline) {
    pollfd fds[2];
    int count = 0;
    fds[count++] = pollfd{signalPipe[0], POLLIN, 0};
    // Bytes still waiting for the decoder: the terminal is read again once they are taken.
    if (unfedLength == 0 && !hungUp) fds[count++] = pollfd{ttyIn, POLLIN, 0};
    timespec timeout{};
    timespec* limit = nullptr;
    if (deadline != INT64_MAX) {
        int64_t wait = deadline - HostNow();
        if (wait < 0) wait = 0;
        timeout.tv_sec = static_cast<time_t>(wait / 1000000);
        timeout.tv_nsec = static_cast<long>((wait % 1000000) * 1000);
        limit = &timeout;
    }
    const int ready = ppoll(fds, static_cast<nfds_t>(count), limit, nullptr);
    lastPoll = HostNow();
    if (ready < 0) {
        // Interrupted (a signal) or failed: look at everything again.
        signalsReady = terminalReady = true;
        return;
    }
    if (fds[0].revents != 0) signalsReady = true;
    if (count == 2 && fds[1].revents != 0) terminalReady = true;
    if (count == 2 && (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) &&
        !(fds[1].revents & POLLIN)) {
        HangUp(128 + SIGHUP, true);
    }
}

int64_t Earlier(int64_t a, int64_t b) {
    return a < b ? a : b;
}

// When the input needs the host next: the decoder's deadline, or the end of a held release.
int64_t InputDeadline() {
    if (!KeyGateRoom(gate)) return KeyGateDeadline(gate); // nothing more is taken
    return Earlier(TerminalInputNextDeadline(input), KeyGateDeadline(gate));
}

// The moment the blink phase next changes, when something on the screen blinks.
int64_t NextBlink() {
    if (!shownValid || tooSmall || !TerminalScreenBlinks(shown)) return INT64_MAX;
    const int64_t frameNow = FrameAt(HostNow());
    return FrameStart((frameNow / BlinkFrames + 1) * BlinkFrames);
}

// --- probes ----------------------------------------------------------------------------------

TerminalProbeAnswers answers;

void OnProbeReply(const TerminalEvent& e) {
    TerminalProbeNote(answers, e);
}

// Asks the terminal what it has, with the primary device attributes last: every terminal
// answers those, and answers in order, so what has not come before them is not there.
void Probe() {
    answers = TerminalProbeAnswers{};
    replyHandler = &OnProbeReply;
    input.cursorReports = true;
    auto ask = [](const std::string& queries) {
        answers.attributes = false;
        WriteTerminal(queries);
        const int64_t until = HostNow() + ProbeMicros;
        while (!answers.attributes && !hungUp) {
            Pump();
            if (answers.attributes || HostNow() >= until) break;
            WaitUntil(Earlier(until, InputDeadline()));
        }
    };
    ask(TerminalProbeQueries());
    // A terminal that reported its colours: which forms of setting them it applies.
    const bool paletteTest = answers.attributes && answers.coloursBefore != 0;
    if (paletteTest) ask(TerminalProbePaletteTest());
    replyHandler = nullptr;
    // Answers that come after the time given them (a slow link) are still answers: the cursor
    // position report, CSI 1;5R, would otherwise read as Ctrl-F3. The device attributes come
    // last; once they are in, the probes' answers are over.
    input.cursorReports = !answers.attributes;

    TerminalEnvironment environment{std::getenv("TERM"), std::getenv("COLORTERM")};
    TerminalTypeColours(environment.term, environment.terminfoInitc, environment.terminfoRep);
    const TerminalProbeResult found = TerminalProbeFeatures(answers, environment);
    features = found.features;
    features.backgroundErase = TerminalTypeBackgroundErase(environment.term);
    const bool palette = features.colourMode == TerminalColourMode::Palette;
    modes.synchronizedOutput = features.synchronizedOutput;
    modes.kittyKeys = found.kittyKeys;
    // The user's colours are set back exactly where the terminal reported them; the stack
    // would hold the probes' test colours by now.
    modes.palettePushed = found.paletteStack && palette && found.savedColours != 0xFFFF;
    modes.paletteTouched = palette || paletteTest;
    modes.savedColours = found.savedColours;
    std::memcpy(modes.saved, found.saved, sizeof modes.saved);
    modes.palettePairs = features.palettePairs;
    modes.paletteRgbForm = features.paletteRgbForm;
    // Keys typed during the probes were decoded the legacy way; the decoder starts afresh.
    TerminalInputReleaseAll(input, HostNow());
    input.kittyKeys = modes.kittyKeys;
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
    clock_gettime(CLOCK_MONOTONIC, &clockBase);
    ttyOut = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (ttyOut < 0) {
        error = std::string("cannot open the terminal (/dev/tty): ") + std::strerror(errno);
        return false;
    }
    ttyIn = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (ttyIn < 0 || tcgetattr(ttyOut, &savedTermios) != 0) {
        error = std::string("cannot use the terminal (/dev/tty): ") + std::strerror(errno);
        return false;
    }
    termiosSaved = true;
    rawTermios = savedTermios;
    rawTermios.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                                 ICRNL | IXON | IXOFF);
    rawTermios.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    rawTermios.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    rawTermios.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    rawTermios.c_cflag |= CS8;
    rawTermios.c_cc[VMIN] = 1;
    rawTermios.c_cc[VTIME] = 0;
    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    stdoutIsTerminal = IsControllingTerminal(STDOUT_FILENO);
    TerminalInputReset(input, false);
    KeyGateReset(gate);
    ResetTerminalView(view);
    modes = TerminalModes{};
    features = TerminalFeatures{TerminalColourMode::Indexed256, false, false, true};
    InstallSignals();
    PrepareCrashRestore();
    EnterModes();
    Probe();
    // With what the probes found: the keyboard flags and the palette stack.
    WriteTerminal(TerminalAfterProbeBytes(modes));
    PrepareCrashRestore();
    MeasureSize();
    tooSmall = false;
    CheckSize();
    return true;
}

void TerminalHostClose(bool farewell) {
    if (ttyOut < 0) return;
    // Once the terminal's own modes are back, its signal keys work again: a Ctrl-C, Ctrl-\ or
    // Ctrl-Z still arriving (a key held, the rest of a paste) must not end or stop the process
    // with a status other than the program's.
    for (int number : {SIGINT, SIGQUIT, SIGTSTP}) signal(number, SIG_IGN);
    if (!hungUp) {
        LeaveModes();
        if (farewell) {
            DisplayState pc;
            CaptureDisplay(pc);
            WriteTerminal(TerminalFinalPicture(pc, features.colourMode));
        }
    } else if (termiosSaved) {
        SetModes(savedTermios, TCSANOW);
        opened = false;
    }
    if (!heldStdout.empty() && farewell && !hungUp) WriteTerminal(TerminalStdoutText(heldStdout));
    heldStdout.clear();
    restoreLength = 0;
    close(ttyIn);
    close(ttyOut);
    ttyIn = ttyOut = -1;
}

const TerminalFeatures& TerminalHostFeatures() {
    return features;
}
bool TerminalHostKittyKeys() {
    return modes.kittyKeys;
}

// --- the host interface ------------------------------------------------------------------------

int64_t HostNow() {
    return RealMicros() + clockOffset;
}

void HostSleepUntil(int64_t deadline) {
    // The end of a wait for a retrace: the program reads the keyboard port next.
    const bool retrace = deadline == FrameStart(FrameAt(deadline));
    for (;;) {
        // The last pump comes after the deadline: what is due by then reaches the PC before
        // the program runs again (but a make, which the gate keeps for after the read).
        const int64_t now = HostNow();
        const bool last = now >= deadline;
        if (last && retrace) KeyGateBeforeRead(gate);
        Pump();
        if (last) break;
        if (terminating) { // no waiting any more: the time passes at once
            clockOffset += deadline - now;
            continue;
        }
        WaitUntil(Earlier(deadline, InputDeadline()));
    }
    if (retrace) {
        KeyGateRead(gate);
        TerminalFrameLogRead();
    }
}

void HostWaitForInput() {
    for (;;) {
        if (Pump()) return;
        if (terminating) {
            // The program waits for a key that nobody will press: give it one (Esc).
            if (++syntheticKeys > SyntheticKeyLimit) HangUp(128 + SIGTERM, false);
            MachineKeyboardByte(0x01);
            MachineKeyboardByte(0x81);
            TerminalFrameLogKey(0x01);
            TerminalFrameLogKey(0x81);
            return;
        }
        WaitUntil(Earlier(InputDeadline(), NextBlink()));
        HostPresent(); // a blink phase may have changed; nothing is written when none did
    }
}

void HostPresent() {
    if (!opened || hungUp || tooSmall || terminating) return;
    static DisplayState captured;
    CaptureDisplay(captured);
    // Nothing changed since the last frame (an idle viewer): nothing to render or write. A new
    // blink phase that changes nothing is taken as shown, so that the screen is not searched
    // for blinking cells again at every frame of that phase.
    if (shownValid && view.valid && TerminalSameScreen(captured, shown)) {
        shown.blinkOn = captured.blinkOn;
        return;
    }
    shown = captured;
    shownValid = true;
    frame.clear();
    RenderFrame(shown, features, view, frame);
    TerminalNudgePalette(frame, features, view);
    WriteTerminal(frame);
    TerminalFrameLogFrame(shown, frame.size());
}

void HostWriteStdout(const uint8_t* bytes, size_t count) {
    if (stdoutIsTerminal && (opened || ttyOut >= 0)) {
        const size_t room =
            heldStdout.size() < HeldStdoutLimit ? HeldStdoutLimit - heldStdout.size() : 0;
        heldStdout.append(reinterpret_cast<const char*>(bytes), count < room ? count : room);
        return;
    }
    WriteAll(STDOUT_FILENO, reinterpret_cast<const char*>(bytes), count);
}

void HostBiosCall(uint8_t vector, const Registers& regs) {
    // A terminal cannot change the system's repeat rate: the settings are recorded, and the
    // inferred holding follows the terminal's own repeat.
    if (vector == 0x16 && regs.ax == 0x0305) {
        typematicDelay = High(regs.bx);
        typematicRate = Low(regs.bx);
    }
}
