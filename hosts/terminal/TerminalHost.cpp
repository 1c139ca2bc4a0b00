// The terminal host. The display and the keyboard are the controlling terminal, /dev/tty,
// opened twice: once blocking for the output, once non-blocking for the input, so that a slow
// terminal never loses output and a read never waits. Time passes in ppoll() on the input and
// on a self-pipe that the signal handlers write to: the host never spins, and while the PC
// waits for a key it wakes only for input, signals, a resize and the blink of the text.
#include "hosts/terminal/TerminalHost.h"

#include "hosts/common/Cp437.h"
#include "hosts/terminal/TerminalInput.h"
#include "toolkit/RunTime.h"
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

TerminalFeatures features;
TerminalView view;
bool kittyPushed;
bool paletteStack;   // XTPUSHCOLORS / XTPOPCOLORS are there
bool paletteTouched; // OSC 4 was written
TerminalInput input;

// Bytes read from the terminal that the decoder has not taken yet.
uint8_t unfed[4096];
size_t unfedStart, unfedLength;

timespec clockBase;
int64_t clockOffset; // time the host let pass at once (after SIGTERM)

bool terminating;    // SIGTERM: end without waiting for keys
bool breakDelivered; // the one Ctrl-Break of the run went to the PC
bool exitProcSeen;   // the program installed its exit procedure (so a null one means ending)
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
char restoreBytes[160];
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

// The bytes that put the terminal back as it was found (but the main screen's content).
std::string RestoreSequence() {
    std::string out;
    if (features.synchronizedOutput) out += "\x1b[?2026l";
    out += "\x1b[r\x1b[0m\x1b[0 q\x1b[?25h";
    if (kittyPushed) out += "\x1b[<u";
    if (paletteTouched) out += paletteStack ? "\x1b[#Q" : "\x1b]104\x1b\\";
    out += "\x1b[?1049l";
    return out;
}

void PrepareCrashRestore() {
    // CAN first: a crash may come in the middle of an escape sequence.
    const std::string bytes = "\x18" + RestoreSequence();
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

constexpr int ForwardedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGCONT, SIGTSTP};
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
    action.sa_handler = &OnCrash;
    action.sa_flags = SA_ONSTACK | SA_RESETHAND;
    for (int s : CrashSignals) sigaction(s, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
    std::set_terminate(&OnTerminate);
}

// --- terminal modes --------------------------------------------------------------------------

void ApplyRaw() {
    if (termiosSaved) tcsetattr(ttyOut, TCSAFLUSH, &rawTermios);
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
}

// The notice a terminal too small for the PC's screen shows until it is resized.
void ShowNotice() {
    char text[120];
    std::snprintf(text, sizeof text, "textzine needs 80x25; this terminal is %dx%d.", columns,
                  rows);
    std::string out = "\x1b[?2026l\x1b[r\x1b[0m\x1b[?25l\x1b[H\x1b[2J";
    out.append(text, std::strlen(text) < static_cast<size_t>(columns)
                         ? std::strlen(text)
                         : static_cast<size_t>(columns));
    WriteTerminal(out);
}

// The terminal's size is known again: its picture is unknown and repainted in full.
void Repaint() {
    WriteTerminal("\x1b[r\x1b[0m\x1b[H\x1b[2J");
    ResetTerminalView(view);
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
        tooSmall = false;
        Repaint();
    }
}

// Enters the run's modes: raw input, the alternate screen, and the keyboard flags and palette
// stack when the terminal has them (again after a stop).
void EnterModes() {
    ApplyRaw();
    std::string out = "\x1b[?1049h\x1b[H\x1b[2J";
    if (kittyPushed) out += "\x1b[>11u";
    if (paletteStack && features.colourMode == TerminalColourMode::Palette) out += "\x1b[#P";
    WriteTerminal(out);
    opened = true;
}

void LeaveModes() {
    if (!opened) return;
    WriteTerminal(RestoreSequence());
    if (termiosSaved) tcsetattr(ttyOut, TCSAFLUSH, &savedTermios);
    opened = false;
}

// SIGTSTP: the terminal goes back to the shell while the program is stopped.
void Suspend() {
    LeaveModes();
    signal(SIGTSTP, SIG_DFL);
    raise(SIGTSTP);
    // Continued.
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = &OnSignal;
    sigaction(SIGTSTP, &action, nullptr);
    EnterModes();
    MeasureSize();
    tooSmall = false;
    CheckSize();
    if (!tooSmall) Repaint();
}

// --- input -----------------------------------------------------------------------------------

// Ends the run at once. `gone`: the terminal itself is gone, so nothing more is written.
[[noreturn]] void HangUp(int exitCode, bool gone) {
    if (gone) hungUp = true;
    throw TerminalHangUp{exitCode};
}

// Ctrl-C, Ctrl-Break or SIGINT. The first is the PC's Ctrl-Break; once the program is ending
// (its exit procedure is running) it is a key like any other, which ends the farewell wait.
void Break() {
    if (exitProc) exitProcSeen = true;
    const bool ending = exitProcSeen && !exitProc;
    if (!breakDelivered && !ending) {
        breakDelivered = true;
        MachineCtrlBreak();
        return;
    }
    // Ctrl and C: the BIOS stores character 03h.
    for (uint8_t code : {uint8_t{0x1D}, uint8_t{0x2E}, uint8_t{0xAE}, uint8_t{0x9D}}) {
        MachineKeyboardByte(code);
    }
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
        ApplyRaw();
        if (!tooSmall) Repaint();
        return;
    case SIGTSTP:
        Suspend();
        return;
    default:
        return;
    }
}

void DrainSignals() {
    uint8_t numbers[32];
    for (;;) {
        const ssize_t got = read(signalPipe[0], numbers, sizeof numbers);
        if (got <= 0) return;
        for (ssize_t i = 0; i < got; ++i) HandleSignal(numbers[i]);
    }
}

// Reads what the terminal sent, without waiting.
void ReadTerminal() {
    if (unfedLength > 0 || hungUp) return;
    for (;;) {
        const ssize_t got = read(ttyIn, unfed, sizeof unfed);
        if (got > 0) {
            unfedStart = 0;
            unfedLength = static_cast<size_t>(got);
            return;
        }
        if (got == 0) HangUp(128 + SIGHUP, true); // the terminal was closed
        if (errno == EINTR) continue;
        if (errno == EAGAIN) return;
        HangUp(128 + SIGHUP, true); // EIO: the terminal is gone
    }
}

// Key bytes taken from the decoder and not yet given to the PC.
constexpr int BacklogCapacity = 64;
uint8_t backlog[BacklogCapacity];
int backlogCount;
int64_t makeSeenUntil;                   // no release reaches the PC before this moment
constexpr int64_t MakeSeenMicros = 1000; // past the retrace edge: the PC has read port 60h

// Reply events: only the probes ask, and they read them themselves.
void (*replyHandler)(const TerminalEvent&) = nullptr;

// Brings input up to now: signals, the terminal's bytes, the decoder's due events. Returns
// true when a key byte or a Ctrl-Break reached the PC.
bool Pump() {
    DrainSignals();
    ReadTerminal();
    const int64_t now = HostNow();
    if (unfedLength > 0) {
        const size_t taken = TerminalInputFeed(input, unfed + unfedStart, unfedLength, now);
        unfedStart += taken;
        unfedLength -= taken;
    } else {
        TerminalInputAdvance(input, now);
    }
    bool delivered = false;
    TerminalEvent e;
    while (backlogCount < BacklogCapacity && TerminalInputTake(input, now, e)) {
        switch (e.kind) {
        case TerminalEventKind::Scan:
            backlog[backlogCount++] = e.scan;
            break;
        case TerminalEventKind::CtrlBreak:
            Break();
            delivered = true;
            break;
        case TerminalEventKind::Reply:
            if (replyHandler) replyHandler(e);
            if (e.reply == TerminalReplyKind::DeviceAttributes) input.cursorReports = false;
            break;
        }
    }
    // The PC reads port 60h once a retrace at most: a make code stays there until a retrace
    // has passed, even when the host came late and the release is due already.
    while (backlogCount > 0) {
        const uint8_t b = backlog[0];
        const bool release = (b & 0x80) && b != 0xE0 && b != 0xE1;
        const bool releasePrefix = b == 0xE0 && backlogCount > 1 && (backlog[1] & 0x80);
        if ((release || releasePrefix) && now < makeSeenUntil) break;
        std::memmove(backlog, backlog + 1, static_cast<size_t>(--backlogCount));
        // While the screen cannot be seen, keys are let go but not pressed.
        if (tooSmall && !release && !releasePrefix) continue;
        MachineKeyboardByte(b);
        delivered = true;
        if (!(b & 0x80)) makeSeenUntil = FrameStart(FrameAt(now) + 1) + MakeSeenMicros;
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
    ppoll(fds, static_cast<nfds_t>(count), limit, nullptr);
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
    if (backlogCount == BacklogCapacity) return makeSeenUntil; // nothing more is taken until then
    const int64_t decoder = TerminalInputNextDeadline(input);
    return backlogCount > 0 ? Earlier(decoder, makeSeenUntil) : decoder;
}

// The moment the blink phase next changes, when something on the screen blinks.
int64_t NextBlink() {
    if (!shownValid || !shown.blinkEnabled || tooSmall) return INT64_MAX;
    bool blinking = false;
    for (int i = 0; i < TextMemorySize && !blinking; i += 2) {
        const uint8_t ch = shown.text[i], attr = shown.text[i + 1];
        blinking = (attr & 0x80) && ch != 0 && ch != ' ' && ch != 0xFF &&
                   (attr & 0x0F) != ((attr >> 4) & 0x07);
    }
    if (!blinking) return INT64_MAX;
    const int64_t frameNow = FrameAt(HostNow());
    return FrameStart((frameNow / BlinkFrames + 1) * BlinkFrames);
}

// --- probes ----------------------------------------------------------------------------------

struct ProbeAnswers {
    bool attributes;
    bool keyboardFlags;
    bool syncMode;
    bool palette;
    bool directColour;
    bool colourStack;
    int cursorColumn;
};
ProbeAnswers answers;

void OnProbeReply(const TerminalEvent& e) {
    switch (e.reply) {
    case TerminalReplyKind::DeviceAttributes:
        answers.attributes = true;
        break;
    case TerminalReplyKind::KeyboardFlags:
        answers.keyboardFlags = true;
        break;
    case TerminalReplyKind::ModeReport:
        if (e.values[0] == 2026 && (e.values[1] == 1 || e.values[1] == 2)) answers.syncMode = true;
        break;
    case TerminalReplyKind::PaletteColour:
        answers.palette = true;
        break;
    case TerminalReplyKind::SgrReport:
        answers.directColour |= e.values[0] == 1;
        break;
    case TerminalReplyKind::ColourStack:
        answers.colourStack = true;
        break;
    case TerminalReplyKind::CursorPosition:
        answers.cursorColumn = e.values[1];
        break;
    }
}

bool EnvironmentSaysTrueColour() {
    const char* colorterm = std::getenv("COLORTERM");
    return colorterm &&
           (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0);
}

bool LinuxConsole() {
    const char* term = std::getenv("TERM");
    return term && std::strncmp(term, "linux", 5) == 0;
}

// Asks the terminal what it has, with the primary device attributes last: every terminal
// answers those, and answers in order, so what has not come before them is not there.
void Probe() {
    std::memset(&answers, 0, sizeof answers);
    replyHandler = &OnProbeReply;
    input.cursorReports = true;
    WriteTerminal(
        "\x1b[?2026$p"     // synchronized output (DECRQM)
        "\x1b[?u"          // kitty keyboard flags
        "\x1b]4;1;?\x1b\\" // palette colour 1 (OSC 4)
        "\x1b[#R"          // the colour stack (XTREPORTCOLORS)
        "\x1b[38;2;1;2;3m" // direct colour, read back (DECRQSS SGR)
        "\x1bP$qm\x1b\\"
        "\x1b[0m"
        "\x1b[H\x1b[2J"
        "\xe2\x96\x80\x1b[3b" // REP of a block: the cursor ends in column 5 where it works
        "\x1b[6n"
        "\x1b[c");
    const int64_t until = HostNow() + ProbeMicros;
    while (!answers.attributes && !hungUp) {
        Pump();
        if (answers.attributes || HostNow() >= until) break;
        WaitUntil(Earlier(until, InputDeadline()));
    }
    replyHandler = nullptr;
    // Answers that come after the time given them (a slow link) are still answers: the cursor
    // position report, CSI 1;5R, would otherwise read as Ctrl-F3. The device attributes come
    // last; once they are in, the probes' answers are over.
    input.cursorReports = !answers.attributes;

    features.synchronizedOutput = answers.syncMode;
    features.repeat = answers.cursorColumn == 5;
    features.scrollRegion = !LinuxConsole();
    if (answers.palette) {
        features.colourMode = TerminalColourMode::Palette;
    } else if (answers.directColour || EnvironmentSaysTrueColour()) {
        features.colourMode = TerminalColourMode::TrueColour;
    } else {
        features.colourMode = TerminalColourMode::Indexed256;
    }
    paletteStack = answers.colourStack;
    paletteTouched = features.colourMode == TerminalColourMode::Palette;
    kittyPushed = answers.keyboardFlags;
    // Keys typed during the probes were decoded the legacy way; the decoder starts afresh.
    TerminalInputReleaseAll(input, HostNow());
    input.kittyKeys = kittyPushed;
}

// --- the final picture -----------------------------------------------------------------------

// The SGR colour of PC colour `colour` on the main screen, after the palette is restored.
void AppendColour(std::string& out, const DisplayState& pc, int colour, bool background) {
    char text[32];
    if (features.colourMode == TerminalColourMode::Palette) {
        // The terminal's own colours of the same names: PC bits are blue, green, red.
        const int ansi = ((colour & 1) << 2) | (colour & 2) | ((colour & 4) >> 2);
        const int base = background ? (colour & 8 ? 100 : 40) : (colour & 8 ? 90 : 30);
        std::snprintf(text, sizeof text, ";%d", base + ansi);
    } else {
        const uint32_t code = TerminalColourCode(pc, features.colourMode, colour);
        if (features.colourMode == TerminalColourMode::TrueColour) {
            std::snprintf(text, sizeof text, ";%d;2;%u;%u;%u", background ? 48 : 38,
                          (code >> 16) & 0xFF, (code >> 8) & 0xFF, code & 0xFF);
        } else {
            std::snprintf(text, sizeof text, ";%d;5;%u", background ? 48 : 38, code);
        }
    }
    out += text;
}

bool IsBlack(const DisplayState& pc, int colour) {
    return pc.colours[colour][0] == 0 && pc.colours[colour][1] == 0 && pc.colours[colour][2] == 0;
}

// The PC's screen as the program left it, on the cleared main screen: the rows up to the
// last one with something visible, in the PC's colours on the terminal's own background
// where the PC's is black, and the cursor where the PC's is.
std::string FinalPicture() {
    DisplayState pc;
    CaptureDisplay(pc);
    auto visible = [&](int cell) {
        const uint8_t ch = pc.text[cell * 2], attr = pc.text[cell * 2 + 1];
        const int background = pc.blinkEnabled ? (attr >> 4) & 7 : attr >> 4;
        return !IsBlack(pc, background) ||
               (ch != 0 && ch != ' ' && ch != 0xFF && !IsBlack(pc, attr & 15));
    };
    std::string out = "\x1b[0m\x1b[H\x1b[2J";
    int lastRow = -1;
    for (int cell = 0; cell < 2000; ++cell) {
        if (visible(cell)) lastRow = cell / 80;
    }
    for (int row = 0; row <= lastRow; ++row) {
        int lastColumn = -1;
        for (int column = 0; column < 80; ++column) {
            if (visible(row * 80 + column)) lastColumn = column;
        }
        int current = -1;
        for (int column = 0; column <= lastColumn; ++column) {
            const int cell = row * 80 + column;
            const uint8_t ch = pc.text[cell * 2], attr = pc.text[cell * 2 + 1];
            const int background = pc.blinkEnabled ? (attr >> 4) & 7 : attr >> 4;
            const int colours = (background << 4) | (attr & 15);
            if (colours != current) {
                out += "\x1b[0";
                AppendColour(out, pc, attr & 15, false);
                if (!IsBlack(pc, background)) AppendColour(out, pc, background, true);
                out += 'm';
                current = colours;
            }
            out += Cp437ToUtf8(ch);
        }
        out += "\x1b[0m\r\n";
    }
    char cursor[24];
    std::snprintf(cursor, sizeof cursor, "\x1b[%d;%dH", pc.cursorRow + 1, pc.cursorColumn + 1);
    out += cursor;
    return out;
}

// Standard output as the terminal shows it: code page 437 text in UTF-8.
std::string TerminalText(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += Cp437ToUtf8(c);
        }
    }
    return out;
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
    ResetTerminalView(view);
    features = TerminalFeatures{TerminalColourMode::Indexed256, false, false, true};
    InstallSignals();
    PrepareCrashRestore();
    EnterModes();
    Probe();
    // With what the probes found: the keyboard flags and the palette stack.
    std::string modes;
    if (kittyPushed) modes += "\x1b[>11u";
    if (paletteStack && features.colourMode == TerminalColourMode::Palette) modes += "\x1b[#P";
    modes += "\x1b[0m\x1b[H\x1b[2J";
    WriteTerminal(modes);
    PrepareCrashRestore();
    MeasureSize();
    tooSmall = false;
    CheckSize();
    return true;
}

void TerminalHostClose(bool farewell) {
    if (ttyOut < 0) return;
    if (!hungUp) {
        LeaveModes();
        if (farewell) WriteTerminal(FinalPicture());
    } else if (termiosSaved) {
        tcsetattr(ttyOut, TCSANOW, &savedTermios);
        opened = false;
    }
    if (!heldStdout.empty() && farewell && !hungUp) WriteTerminal(TerminalText(heldStdout));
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
    return kittyPushed;
}

// --- the host interface ------------------------------------------------------------------------

int64_t HostNow() {
    return RealMicros() + clockOffset;
}

void HostSleepUntil(int64_t deadline) {
    for (;;) {
        Pump();
        const int64_t now = HostNow();
        if (now >= deadline) return;
        if (terminating) { // no waiting any more: the time passes at once
            clockOffset += deadline - now;
            continue;
        }
        WaitUntil(Earlier(deadline, InputDeadline()));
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
            return;
        }
        WaitUntil(Earlier(InputDeadline(), NextBlink()));
        HostPresent(); // a blink phase may have changed; nothing is written when none did
    }
}

void HostPresent() {
    if (exitProc) exitProcSeen = true;
    if (!opened || hungUp || tooSmall || terminating) return;
    CaptureDisplay(shown);
    shownValid = true;
    frame.clear();
    RenderFrame(shown, features, view, frame);
    // xterm shows a palette change only once something after it is processed: a frame that
    // ends with a palette write (a fade step) is followed by the cursor state it already has.
    // Terminals with synchronized output draw on a frame clock of their own and need no help.
    const size_t st = frame.size() >= 2 ? frame.size() - 2 : 0;
    if (!features.synchronizedOutput && frame.size() >= 2 && frame.compare(st, 2, "\x1b\\") == 0 &&
        view.cursorShown >= 0) {
        frame += view.cursorShown ? "\x1b[?25h" : "\x1b[?25l";
    }
    WriteTerminal(frame);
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
