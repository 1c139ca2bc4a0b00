// The window host's costs, in two modes, both in an X server (the one in DISPLAY, or an Xvfb
// the benchmark starts and stops itself).
//
// window_bench: the drawing. One sequence of frames built from the reader's images goes through
// the window's own presentation (WindowScreenShow, SDL's software renderer, no vertical sync):
// the intro window scrolled one row a frame, a fade out and in of 64 steps each, the menu
// highlight moved, and full redraws. CPU time of the drawing thread per frame, against a full
// redraw.
//
// window_bench --reader PROGRAM DIR: the whole program. textzine-window runs in DIR (which holds
// ARTICLES.DAT) with its trace on; xdotool types the keys. Wake-ups (context switches of all the
// process's threads) while the main menu waits and while a viewer sits idle; frames a second
// while Down is held; the time from a key-down event reaching the window to the end of the
// present that shows its effect.
#include "app/images/Images.h"
#include "hosts/common/CellDrawing.h"
#include "hosts/window/WindowScreen.h"
#include "tests/support/ScratchDir.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

// --- clocks and the X server --------------------------------------------------------------------

double ThreadCpuMicros() {
    // This clock counts the calling thread's CPU time alone, so work done by the X server or by
    // other threads is missing from every figure based on it.
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// Monotonic, so setting the wall clock cannot stretch or cut short the wait for Xvfb that is timed
// with it.
double NowMicros() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// Splits the time into whole seconds and nanoseconds: 0.25 becomes 0 s and 250000000 ns.
void PauseSeconds(double seconds) {
    timespec t{static_cast<time_t>(seconds),
               static_cast<long>((seconds - static_cast<long>(seconds)) * 1e9)};
    // nanosleep writes the time still left back into t, so a sleep broken by a signal goes on for
    // the remainder instead of starting afresh. Other errors end the loop.
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

// Stays -1 when DISPLAY was already set, and that is how StopDisplay knows there is no server of
// ours to end.
pid_t xvfb = -1;

// Uses DISPLAY, or starts Xvfb. False when there is no X server.
bool EnsureDisplay() {
    if (std::getenv("DISPLAY")) return true;
    int fds[2];
    if (pipe(fds) != 0) return false;
    // The pipe's write end stays open across exec in the child, and Xvfb writes the display number
    // it chose there, followed by a newline, once it accepts connections.
    xvfb = fork();
    if (xvfb == 0) {
        close(fds[0]);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
               "tcp", static_cast<char*>(nullptr));
        // Reached only when exec failed. _exit leaves the stdio buffers and exit handlers
        // inherited from the parent alone.
        _exit(127);
    }
    // With the parent's copy closed, the child holds the last write end. If Xvfb ends early or
    // could not be run, read returns 0 at once and the loop breaks instead of waiting out the 10
    // seconds.
    close(fds[1]);
    std::string number;
    const double until = NowMicros() + 10e6;
    while (NowMicros() < until) {
        pollfd p{fds[0], POLLIN, 0};
        // Waits in slices of 200 ms, so the deadline is looked at again even when nothing arrives.
        // A poll interrupted by a signal comes back here too.
        if (poll(&p, 1, 200) <= 0) continue;
        char c;
        // Reads one byte at a time up to the newline. The digits "9", "9" and then a newline give
        // number "99" and DISPLAY ":99".
        if (read(fds[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    close(fds[0]);
    // Also the way out after a failed fork: no process then holds the write end, so no digit is
    // ever read.
    if (number.empty()) return false;
    // Put in this process's environment, where SDL finds it and from which the reader and xdotool,
    // started later, inherit it.
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return true;
}

void StopDisplay() {
    // The test covers a failed fork as well as an unused xvfb. It matters because kill with -1
    // would signal every process this user may signal.
    if (xvfb <= 0) return;
    kill(xvfb, SIGTERM);
    // Reaps the server, so it has ended before the benchmark does.
    waitpid(xvfb, nullptr, 0);
}

// --- the frame sequence
// ----------------------------------------------------------------------------

enum Kind { FullRedraw, IntroScroll, FadeStep, MenuMove, Idle, KindCount };
const char* const kindNames[KindCount] = {"full redraw", "intro scroll by one", "fade step",
                                          "menu highlight", "idle (nothing changed)"};

// Holds a whole copy of the display state, so playing the sequence needs no work beyond the
// drawing, and each round replays exactly the same frames.
struct Frame {
    Kind kind;
    DisplayState pc;
};

constexpr int IntroTop = 4, IntroRows = 18; // the intro's window: rows 4 to 21
constexpr int MenuColumn = 3, MenuFirstRow = 19, MenuItems = 5;

// An empty 80x25 text screen: 2000 cells of two bytes, the character first and its attribute
// second. 0x07 is light grey on black.
DisplayState Blank() {
    DisplayState pc{};
    for (int i = 0; i < 2000; ++i) {
        pc.text[i * 2] = 0;
        pc.text[i * 2 + 1] = 0x07;
    }
    std::memcpy(pc.colours, DefaultPictureColours().colours, sizeof pc.colours);
    pc.blinkEnabled = true;
    pc.blinkOn = true;
    return pc;
}

// Replaces the text and attributes of the whole screen but leaves the colours as they are, which
// lets BuildFrames put the menu up while the palette is still faded out.
void Menu(DisplayState& pc, int highlighted) {
    std::memcpy(pc.text, MainMenuImage, sizeof pc.text);
    const char* items[MenuItems] = {" The News   ", " The Texts  ", " The Views  ", " The ANSi!  ",
                                    " The End.   "};
    for (int k = 0; k < MenuItems; ++k) {
        for (int i = 0; items[k][i]; ++i) {
            // Rows and columns count from 1 and a cell takes two bytes. The first letter of item 0
            // lies at ((19 - 1) * 80 + 3 - 1) * 2 = 2884.
            const int at = ((MenuFirstRow - 1 + k) * 80 + MenuColumn - 1 + i) * 2;
            pc.text[at] = static_cast<uint8_t>(items[k][i]);
            // The highlight differs in the attribute alone: 0x4F is bright white on red, 0x04 red
            // on black. Each item is 12 characters long, so moving the highlight to another item
            // changes 24 cells.
            pc.text[at + 1] = k == highlighted ? 0x4F : 0x04;
        }
    }
}

// Each frame is made from the one before by changing pc in place, so the order of the steps below
// decides what has changed between neighbouring frames. Every kind has to occur at least once,
// since RunDrawing divides by the number of frames of each kind.
std::vector<Frame> BuildFrames() {
    std::vector<Frame> frames;
    const PictureColours standard = DefaultPictureColours();
    DisplayState pc = Blank();
    // Copies 18 rows of the image, starting at its row `position` (from 1), to screen rows 4 to
    // 21. Position 1 copies from the image's first byte to offset 3 * 160 = 480 of the text.
    auto intro = [&](int position) {
        std::memcpy(pc.text + (IntroTop - 1) * 160, IntroImage + (position - 1) * 160,
                    IntroRows * 160);
    };
    intro(1);
    frames.push_back({FullRedraw, pc});
    // The last position shows the image's last 18 rows. One more would read past the end of the
    // image.
    for (int position = 2; position <= IntroImageRows - IntroRows + 1; ++position) {
        intro(position);
        frames.push_back({IntroScroll, pc});
    }
    for (int i = 0; i < 10; ++i) frames.push_back({Idle, pc});
    for (int step = 0; step < 64; ++step) {
        // Starts at 1, so colour 0 keeps its standard value throughout the fade out.
        for (int c = 1; c < 16; ++c) {
            // Each component falls by one a step and stops at 0, so the darker ones reach black
            // earlier and stay there.
            for (int k = 0; k < 3; ++k)
                pc.colours[c][k] = pc.colours[c][k] ? pc.colours[c][k] - 1 : 0;
        }
        frames.push_back({FadeStep, pc});
    }
    Menu(pc, 0);
    frames.push_back({FullRedraw, pc}); // a new screen drawn while black: every cell
    // Every component climbs by one a step until it reaches its standard value, so the darker ones
    // arrive first and then hold.
    for (int step = 0; step < 64; ++step) {
        for (int c = 0; c < 16; ++c) {
            for (int k = 0; k < 3; ++k) {
                if (pc.colours[c][k] < standard.colours[c][k]) ++pc.colours[c][k];
            }
        }
        frames.push_back({FadeStep, pc});
    }
    // Down through the items and back up again. Each move is followed by an identical frame, which
    // measures the drawing when there is nothing to change.
    for (int highlighted : {1, 2, 3, 4, 3, 2, 1, 0}) {
        Menu(pc, highlighted);
        frames.push_back({MenuMove, pc});
        frames.push_back({Idle, pc});
    }
    return frames;
}

// CPU microseconds to copy one 720x400 RGBA frame to another buffer: the unit the drawing is
// measured in, taken in the same process as the drawing.
double FrameCopyMicros() {
    constexpr size_t Bytes = static_cast<size_t>(720) * 400 * 4;
    std::vector<uint8_t> from(Bytes, 1), to(Bytes);
    constexpr int Copies = 400;
    std::vector<double> times;
    for (int i = 0; i < Copies; ++i) {
        // Alters one source byte before each copy, outside the timing. The check after the copy
        // looks for it, so the compiler cannot drop the memcpy as having no effect.
        from[static_cast<size_t>(i) * 997 % Bytes] = static_cast<uint8_t>(i);
        const double start = ThreadCpuMicros();
        std::memcpy(to.data(), from.data(), Bytes);
        times.push_back(ThreadCpuMicros() - start);
        if (to[static_cast<size_t>(i) * 997 % Bytes] != static_cast<uint8_t>(i)) std::abort();
    }
    // The median keeps a few copies slowed by interrupts or cold caches from moving the unit. With
    // 400 times it is the 201st smallest.
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The most a frame kind's drawing may cost, in frame copies (0: the comparison alone).
const double drawingLimit[KindCount] = {5, 3, 3, 1, 0};

// Plays the whole sequence 20 times, timing the drawing and the present of each frame separately,
// and prints the averages by kind. A missed target shows in the printed text; the exit status is 0
// all the same.
int RunDrawing() {
    ScreenFont font;
    std::string error;
    if (!LoadScreenFont(DefaultScreenFont, font, error)) {
        std::fprintf(stderr, "window_bench: %s\n", error.c_str());
        return 1;
    }
    // Has to be set before the window's renderer is created, as SDL reads the hint at that moment.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    if (SDL_Init(SDL_INIT_VIDEO) != 0 ||
        !WindowScreenOpen(WindowScreenSettings{1, false, false, false}, font, error)) {
        std::fprintf(stderr, "window_bench: no window: %s %s\n", SDL_GetError(), error.c_str());
        return 1;
    }
    const std::vector<Frame> frames = BuildFrames();
    double drawing[KindCount] = {}, present[KindCount] = {};
    int count[KindCount] = {};
    long cells[KindCount] = {};
    double copies = 0;
    constexpr int Rounds = 20;
    for (int round = 0; round < Rounds; ++round) {
        // Taken anew in each round, so that a change in the processor's speed during the run
        // weighs on the unit and on the drawing alike.
        copies += FrameCopyMicros();
        for (const Frame& f : frames) {
            SDL_Event e;
            // Empties the event queue before the clock is read, so handling events is not charged
            // to the frame.
            while (SDL_PollEvent(&e)) {
            }
            if (f.kind == FullRedraw) WindowScreenRedrawAll();
            FrameDamage damage;
            // Static, so it carries the last frame over from one iteration to the next. The damage
            // found here only feeds the "cells changed" column and is worked out before the timing
            // starts.
            static DisplayState before{};
            FindDamage(before, f.pc, f.kind == FullRedraw, damage);
            before = f.pc;
            const double start = ThreadCpuMicros();
            WindowScreenDraw(f.pc);
            const double drawn = ThreadCpuMicros();
            // Must follow the draw. It is timed apart because the targets apply to the drawing
            // alone.
            WindowScreenPresentDrawn();
            drawing[f.kind] += drawn - start;
            present[f.kind] += ThreadCpuMicros() - drawn;
            ++count[f.kind];
            for (int i = 0; i < damage.count; ++i) {
                cells[f.kind] += damage.rects[i].columns * damage.rects[i].rows;
            }
        }
    }
    WindowScreenClose();
    SDL_Quit();
    const double copy = copies / Rounds;
    std::printf("The window's drawing (%d rounds of %zu frames; SDL software renderer, no vertical "
                "sync; CPU time of the drawing thread)\n\n",
                Rounds, frames.size());
    std::printf("Copying one 720x400 RGBA frame (memcpy, median, the same process): %.1f us\n\n",
                copy);
    std::printf("| frame | frames | cells changed | drawing us | drawing in frame copies | "
                "target | present us |\n");
    std::printf("|---|---:|---:|---:|---:|---|---:|\n");
    bool met = true;
    for (int k = 0; k < KindCount; ++k) {
        const double mean = drawing[k] / count[k];
        // The cost in frame copies, which makes the targets comparable between machines: a drawing
        // of 30 us where a copy takes 20 us gives 1.5.
        const double ratio = mean / copy;
        // An unchanged frame is only compared: allowed a tenth of a copy.
        const bool ok = ratio <= (drawingLimit[k] > 0 ? drawingLimit[k] : 0.1);
        met = met && ok;
        char target[48];
        if (drawingLimit[k] > 0) {
            std::snprintf(target, sizeof target, "<= %.0f: %s", drawingLimit[k],
                          ok ? "met" : "missed");
        } else {
            std::snprintf(target, sizeof target, "the comparison: %s", ok ? "met" : "missed");
        }
        std::printf("| %s | %d | %ld | %.1f | %.2f | %s | %.1f |\n", kindNames[k],
                    count[k] / Rounds, cells[k] / count[k], mean, ratio, target,
                    present[k] / count[k]);
    }
    std::printf("\nThe present is SDL's and the X server's: the changed rows uploaded into the "
                "texture, the texture copied into the window and sent to the server.\n");
    std::printf("Targets: %s\n", met ? "all met" : "some missed");
    return 0;
}

// --- the whole program ---------------------------------------------------------------------------

long ContextSwitches(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (!dir) return -1;
    long total = 0;
    while (const dirent* entry = readdir(dir)) {
        // Skips "." and ".."; the other entries are named by thread id.
        if (entry->d_name[0] == '.') continue;
        std::ifstream status(tasks + "/" + entry->d_name + "/status");
        std::string line;
        while (std::getline(status, line)) {
            long value = 0;
            // sscanf matches from the start of the line, so the first pattern cannot match a
            // "nonvoluntary" line and nothing is counted twice.
            if (std::sscanf(line.c_str(), "voluntary_ctxt_switches: %ld", &value) == 1 ||
                std::sscanf(line.c_str(), "nonvoluntary_ctxt_switches: %ld", &value) == 1) {
                total += value;
            }
        }
    }
    closedir(dir);
    return total;
}

// Waits 3 s for a screen to settle, then counts the process's wake-ups over the next 2 s.
long IdleWakeUps(pid_t pid) {
    PauseSeconds(3.0);
    const long before = ContextSwitches(pid);
    PauseSeconds(2.0);
    return ContextSwitches(pid) - before;
}

// Runs xdotool to its end, for at most 10 seconds. A failure is only reported here; RunReader
// notices lost keys later, when it counts the key-downs in the trace.
void Xdotool(const std::string& arguments) {
    const std::string command = "timeout 10 xdotool " + arguments + " > /dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "xdotool %s failed\n", arguments.c_str());
}

struct TraceLine {
    double micros;
    std::string what;
    long long a;
    long long b;
};

// Expects the time, a name and up to two values on each line. Lines without at least a time and a
// name are dropped, and a missing second value counts as 0.
std::vector<TraceLine> ReadTrace(const std::string& path) {
    std::vector<TraceLine> lines;
    std::ifstream in(path);
    std::string text;
    while (std::getline(in, text)) {
        TraceLine line{};
        char what[32] = {};
        char value[32] = {};
        long long b = 0;
        const int got =
            std::sscanf(text.c_str(), "%lf %31s %31s %lld", &line.micros, what, value, &b);
        if (got < 2) continue;
        line.what = what;
        // The first value is hexadecimal on "byte" lines and decimal on the others.
        line.a = std::strtoll(value, nullptr, line.what == "byte" ? 16 : 10);
        line.b = b;
        lines.push_back(line);
    }
    return lines;
}

// Takes the nearest sample without interpolating. For ten values, 0.5 gives 0.5 * 9 + 0.5 = 5, the
// sixth smallest, and 1.0 gives index 9, the largest. No values give 0. The vector is passed by
// value, so sorting leaves the caller's order alone.
double Percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t at = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

// The time from each key-down after `from` to the end of the first present after it.
std::vector<double> Latencies(const std::vector<TraceLine>& trace, double from, double until) {
    std::vector<double> out;
    for (size_t i = 0; i < trace.size(); ++i) {
        // Both ends are included, so RunReader can pass the times of the first and last key it
        // wants. The limits apply to the key-down; its present may come after `until`.
        if (trace[i].what != "key-down" || trace[i].micros < from || trace[i].micros > until)
            continue;
        // "After" means further down the trace. Two key-downs ahead of the same present are both
        // measured to it, and a key-down with no later present adds nothing.
        for (size_t j = i + 1; j < trace.size(); ++j) {
            if (trace[j].what == "present") {
                out.push_back(trace[j].micros - trace[i].micros);
                break;
            }
        }
    }
    return out;
}

// Starts the reader, types a fixed script of keys at it, kills it and only then works out the
// figures from its trace. The script and the indexes into keyDowns below depend on each other:
// adding or removing a key means changing both.
int RunReader(const char* givenProgram, const char* givenDirectory) {
    char program[PATH_MAX], directory[PATH_MAX];
    // Absolute paths are needed because the child changes directory before exec, where a relative
    // program path would no longer lead to the same file.
    if (!realpath(givenProgram, program) || !realpath(givenDirectory, directory)) {
        std::fprintf(stderr, "window_bench: no %s or no %s\n", givenProgram, givenDirectory);
        return 1;
    }
    std::string tracePattern = (TempRoot() / "textzine-window-bench-XXXXXX").string();
    char* tracePath = tracePattern.data();
    // mkstemp fills in the X's in place, inside tracePattern's own buffer, so that string must
    // stay unchanged while tracePath is in use.
    const int traceFile = mkstemp(tracePath);
    if (traceFile < 0) {
        std::fprintf(stderr, "window_bench: no temporary file for the trace\n");
        return 1;
    }
    close(traceFile);
    const std::string trace = tracePath;
    const pid_t child = fork();
    if (child == 0) {
        // Exit codes 126 and 127 come from the child before the reader runs. The parent then finds
        // no window and gives up below.
        if (chdir(directory) != 0) _exit(126);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("SDL_RENDER_DRIVER", "software", 1);
        execl(program, program, "--scale", "1", "--trace", trace.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    PauseSeconds(1.0);
    std::string window;
    // Tries up to 50 times with 0.1 s between, since the window appears some time after the
    // process starts. Only the first window id printed is used.
    for (int i = 0; i < 50 && window.empty(); ++i) {
        const std::string command =
            "timeout 5 xdotool search --onlyvisible --pid " + std::to_string(child);
        FILE* pipe = popen(command.c_str(), "r");
        char buffer[64] = {};
        if (pipe && std::fgets(buffer, sizeof buffer, pipe)) window = buffer;
        if (pipe) pclose(pipe);
        // Cuts the newline off the end. If the line is nothing but a newline, find_last_not_of
        // gives npos, npos + 1 wraps to 0, and the emptied string leads to another try.
        if (!window.empty()) window.erase(window.find_last_not_of("\n") + 1);
        if (window.empty()) PauseSeconds(0.1);
    }
    if (window.empty()) {
        std::fprintf(stderr, "window_bench: no window\n");
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        unlink(tracePath);
        return 1;
    }
    Xdotool("mousemove --window " + window + " 20 20");
    // The key commands below name no window, so the X server sends them to whichever has the
    // focus. Without this line they might not reach the reader.
    Xdotool("windowfocus " + window);
    PauseSeconds(3.0);
    Xdotool("key Return"); // leave the intro
    const long menuWakeUps = IdleWakeUps(child);
    // Five pairs of Down and Up, which leave the highlight where it was; the single Down after the
    // loop then moves to the second item.
    for (int i = 0; i < 10; ++i) {
        Xdotool(i % 2 ? "key Up" : "key Down");
        PauseSeconds(0.25);
    }
    Xdotool("key Down");
    PauseSeconds(0.5);
    Xdotool("key Return"); // the texts list
    PauseSeconds(3.0);
    for (int i = 0; i < 11; ++i) {
        Xdotool("key Down");
        PauseSeconds(0.25);
    }
    Xdotool("key Return"); // the long text
    const long viewerWakeUps = IdleWakeUps(child);
    // Each tap is released after a short hold and followed by a pause, so that its present comes
    // before the next key-down.
    for (int i = 0; i < 10; ++i) {
        Xdotool("keydown Down");
        PauseSeconds(0.05);
        Xdotool("keyup Down");
        PauseSeconds(0.25);
    }
    Xdotool("keydown Down");
    PauseSeconds(3.0);
    Xdotool("keyup Down");
    PauseSeconds(0.5);
    kill(child, SIGKILL);
    // Waits for the process to be gone, so the trace is no longer growing when it is read.
    waitpid(child, nullptr, 0);

    std::vector<TraceLine> lines = ReadTrace(trace);
    unlink(tracePath);
    if (lines.empty()) {
        std::fprintf(stderr, "window_bench: no trace\n");
        return 1;
    }
    // The key-downs in the trace (on the host's clock), in the order they were typed.
    std::vector<double> keyDowns;
    for (const TraceLine& l : lines) {
        if (l.what == "key-down") keyDowns.push_back(l.micros);
    }
    // 1 Return, 10 menu keys, Down, Return, 11 Down, Return, 10 viewer taps, the held Down.
    if (keyDowns.size() < 36) {
        std::fprintf(stderr, "window_bench: only %zu keys reached the window\n", keyDowns.size());
        return 1;
    }
    // Counting from 0: key 0 is the first Return, 1 to 10 the menu keys, 11 Down, 12 Return, 13 to
    // 23 the list, 24 Return, 25 to 34 the viewer taps and 35 the held Down. This holds as long as
    // each key before the held one gives a single key-down line.
    const std::vector<double> menu = Latencies(lines, keyDowns[1], keyDowns[10]);
    const std::vector<double> viewer = Latencies(lines, keyDowns[25], keyDowns[34]);
    int heldFrames = 0;
    double firstHeld = 0, lastHeld = 0;
    for (const TraceLine& l : lines) {
        // Counts presents from the held key-down to the end of the trace, including those in the
        // half second after the release.
        if (l.what == "present" && l.micros > keyDowns[35]) {
            if (heldFrames++ == 0) firstHeld = l.micros;
            lastHeld = l.micros;
        }
    }
    std::printf("The whole program (textzine-window under X, SDL software renderer)\n\n");
    std::printf("| measured | figure |\n|---|---|\n");
    std::printf("| wake-ups while the main menu waits | %ld in 2 s (all threads) |\n", menuWakeUps);
    std::printf("| wake-ups while a viewer sits idle | %ld in 2 s, %.2f a frame |\n", viewerWakeUps,
                static_cast<double>(viewerWakeUps) / 140);
    // The rate divides the gaps between presents, one fewer than the presents, by the time from
    // first to last: 211 presents over 3 s give 210 / 3 = 70.0. A single present has no gap and
    // prints 0.0.
    std::printf("| frames shown while Down is held 3 s | %d, %.1f a second |\n", heldFrames,
                heldFrames > 1 ? (heldFrames - 1) / ((lastHeld - firstHeld) / 1e6) : 0.0);
    std::printf("| key-down to present, menu (%zu keys) | median %.1f ms, max %.1f ms |\n",
                menu.size(), Percentile(menu, 0.5) / 1000, Percentile(menu, 1.0) / 1000);
    std::printf("| key-down to present, viewer (%zu keys) | median %.1f ms, max %.1f ms |\n",
                viewer.size(), Percentile(viewer, 0.5) / 1000, Percentile(viewer, 1.0) / 1000);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Comes before the arguments are looked at, since both modes need DISPLAY set.
    if (!EnsureDisplay()) {
        std::fprintf(stderr, "window_bench: no X server (DISPLAY unset and Xvfb not started)\n");
        return 1;
    }
    int status = 0;
    if (argc == 4 && std::strcmp(argv[1], "--reader") == 0) {
        status = RunReader(argv[2], argv[3]);
    } else if (argc == 1) {
        status = RunDrawing();
    } else {
        std::fprintf(stderr, "usage: window_bench [--reader PROGRAM DIR]\n");
        status = 2;
    }
    // Both modes return their status instead of exiting, so a server started above is stopped
    // after a failed run or wrong arguments too.
    StopDisplay();
    return status;
}
