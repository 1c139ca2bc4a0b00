// The terminal renderer against ncurses: one fixed sequence of PC frames (the intro scrolled
// with a held key, a fade out and in, the main menu with its highlight moving, idle frames,
// full repaints) drawn through a pseudo-terminal by the renderer in each colour mode and by
// ncurses (newterm on a pty, init_color for the fades). Prints bytes and CPU time per frame
// for each kind of frame, and the targets the renderer is held to.
//
//   terminal_bench [--markdown]       the comparison (its tables as Markdown)
//   terminal_bench --reader PROGRAM DIR [RATE [JITTER]]
//                                     runs the reader PROGRAM (`textzine`) in a pty from DIR
//                                     (which holds ARTICLES.DAT), holds Down in the long
//                                     article's viewer (a legacy terminal's auto-repeat, RATE
//                                     a second, 30 if not given, each repeat late by a random
//                                     0 to JITTER ms, in order, as over a network) and reports
//                                     frames per second, stalls, lateness and the wake-ups of a
//                                     waiting menu and an idle viewer (see RunReader)
#include "app/images/Images.h"
#include "hosts/common/Cp437.h"
#include "hosts/terminal/TerminalRenderer.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Has to stand before the curses header, which declares the wide-character calls used by
// RunCurses, such as setcchar and mvwadd_wch, only when it is set.
#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

namespace {

// ---------------------------------------------------------------------------------------------
// The frame sequence

enum class Kind { FullRepaint, IntroScroll, Idle, FadeStep, NewScreen, MenuMove, Article, Count };
// Indexed by the value of Kind, so the order must follow the enum. Count has no name here: the
// table loop uses it as the extra row for the whole sequence.
const char* const kindNames[] = {"full repaint",   "intro scroll by one", "idle",
                                 "fade step",      "new screen (black)",  "menu highlight",
                                 "article repaint"};

// Each frame holds a full copy of the screen state, not a difference, so every run can draw the
// list on its own and the checks can compare a frame with the one before it.
struct Frame {
    Kind kind;
    bool forceRepaint; // the view is lost first (a resize): everything is drawn again
    DisplayState pc;
};

// Red, green and blue levels on the VGA's 6-bit scale, 0 to 63, indexed by the colour number of an
// attribute. The top level of 63 is why 64 fade steps are enough to reach black or full colour.
constexpr uint8_t VgaColours[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                       {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                       {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                       {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};

// These positions, and the menu attributes and texts below, repeat by hand what PlayIntro and
// MainMenu use. A change there has to be copied here, or the bench measures screens the reader no
// longer shows.
constexpr int IntroTop = 4, IntroBottom = 21; // rows from 1
constexpr int MenuColumn = 3, MenuFirstRow = 19, MenuItems = 5;
constexpr uint8_t MenuHighlight = 0x4F, MenuNormal = 0x04;
const char* const menuTexts[MenuItems] = {" The News   ", " The Texts  ", " The Views  ",
                                          " The ANSi!  ", " The End.   "};

// The memset gives every field not set below a defined zero. The blink phase stays on in all
// frames built from this state, so no cell changes between frames because of blinking.
DisplayState ClearedScreen() {
    DisplayState pc;
    std::memset(&pc, 0, sizeof pc);
    for (int i = 0; i < TerminalCells; ++i) {
        pc.text[i * 2] = ' ';
        pc.text[i * 2 + 1] = 0x07;
    }
    std::memcpy(pc.colours, VgaColours, sizeof pc.colours);
    pc.blinkEnabled = true;
    pc.blinkOn = true;
    return pc;
}

// The position counts from 1 and is not checked: the 18-row window fits the 63-row image up to
// position 46, which copies rows 46 to 63. A larger one would read past the image.
void DrawIntroWindow(DisplayState& pc, int position) {
    const int height = IntroBottom - IntroTop + 1;
    std::memcpy(pc.text + (IntroTop - 1) * 160, IntroImage + (position - 1) * 160,
                static_cast<size_t>(height * 160));
}

// Replaces all the text but leaves the colours alone, so a menu drawn after a fade-out stays black
// until the fade-in. The image must hold at least as many bytes as the state's text.
void DrawMenu(DisplayState& pc, int highlighted) {
    std::memcpy(pc.text, MainMenuImage, sizeof pc.text);
    for (int k = 0; k < MenuItems; ++k) {
        const uint8_t attribute = k == highlighted ? MenuHighlight : MenuNormal;
        for (int i = 0; menuTexts[k][i]; ++i) {
            // Rows and columns count from 1, hence the two subtractions. The first character of
            // the second item is cell 19 * 80 + 2 = 1522, at byte 3044.
            const int at = ((MenuFirstRow - 1 + k) * 80 + MenuColumn - 1 + i) * 2;
            pc.text[at] = static_cast<uint8_t>(menuTexts[k][i]);
            pc.text[at + 1] = attribute;
        }
    }
}

// One step of the fade to black (entry 0 stays) or back to `target`, as the reader does it.
bool FadeStep(DisplayState& pc, bool out, const uint8_t target[16][3]) {
    // All levels move by one per step, so they do not arrive together: going out, 21 reaches 0
    // after 21 steps, 42 after 42 and 63 after 63. The 64th step changes nothing, and the result
    // is then false. The target matters only on the way in.
    bool changed = false;
    for (int i = 0; i < 16; ++i) {
        for (int k = 0; k < 3; ++k) {
            uint8_t& level = pc.colours[i][k];
            if (out && i > 0 && level > 0) --level, changed = true;
            if (!out && level < target[i][k]) ++level, changed = true;
        }
    }
    return changed;
}

// The first screen of each article of an article file, as the PC's colours show it: full
// repaints of real screens. None when the file cannot be read.
std::vector<DisplayState> ArticleScreens(const char* path) {
    std::vector<DisplayState> screens;
    FILE* file = std::fopen(path, "rb");
    if (!file) return screens;
    std::vector<uint8_t> data;
    uint8_t buffer[65536];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        data.insert(data.end(), buffer, buffer + got);
    std::fclose(file);
    static const uint8_t tag[9] = {0x54, 0x31, 0x91, 0xEB, 0x94, 0x88, 0xA3, 0x35, 0x56};
    // Walks the index from the start of the file and ends at the first record without the tag, or
    // when fewer than 84 bytes are left. The bodies lie behind the index, so the walk needs no
    // record count.
    for (size_t at = 0; at + 84 <= data.size() && std::memcmp(&data[at], tag, 9) == 0; at += 84) {
        int32_t offset, length;
        // Bytes 76 and 80 are bodyOffset and bodyLength of ArticleRecord. They are copied out
        // because the byte buffer promises no alignment for a 32-bit read.
        std::memcpy(&offset, &data[at + 76], 4);
        std::memcpy(&length, &data[at + 80], 4);
        // A body that is shorter than one row or reaches outside the file is skipped. The negative
        // offset is ruled out first, because the cast to an unsigned size would turn it into a
        // huge number.
        if (offset < 0 || length < 160 || static_cast<size_t>(offset) + length > data.size())
            continue;
        DisplayState pc = ClearedScreen();
        // Whole rows only, and at most 25 of them (4000 bytes). A body of 1000 bytes gives 960,
        // six rows, and the rest of the screen keeps the blanks of ClearedScreen.
        const size_t bytes = std::min<size_t>(static_cast<size_t>(length) / 160 * 160, 4000);
        std::memcpy(pc.text, &data[static_cast<size_t>(offset)], bytes);
        screens.push_back(pc);
    }
    return screens;
}

// Builds the sequence by changing one state step by step, so the order counts: the fade-out starts
// from the last intro position, the menu is put on a black palette, and the fade-in then lights
// it. Without the articles this makes 218 frames.
std::vector<Frame> BuildFrames() {
    std::vector<Frame> frames;
    DisplayState pc = ClearedScreen();
    DrawIntroWindow(pc, 1);
    frames.push_back({Kind::FullRepaint, false, pc});
    // 63 - 18 + 1 = 46 is the last position with a full window, which gives 45 scroll frames after
    // the first screen.
    const int last = IntroImageRows - (IntroBottom - IntroTop + 1) + 1;
    for (int position = 2; position <= last; ++position) {
        DrawIntroWindow(pc, position);
        frames.push_back({Kind::IntroScroll, false, pc});
    }
    // Unchanged copies, for which the renderer is expected to write nothing. They also end the run
    // of intro frames, which the scroll check relies on to know where to stop.
    for (int i = 0; i < 10; ++i) frames.push_back({Kind::Idle, false, pc});
    for (int step = 0; step < 64; ++step) {
        FadeStep(pc, true, VgaColours);
        frames.push_back({Kind::FadeStep, false, pc});
    }
    DrawMenu(pc, 0);
    frames.push_back({Kind::NewScreen, false, pc});
    for (int step = 0; step < 64; ++step) {
        FadeStep(pc, false, VgaColours);
        frames.push_back({Kind::FadeStep, false, pc});
    }
    // The highlight walks from the second item to the last and back to the first. Each of the 8
    // moves is followed by 3 idle frames, so the sequence holds 10 + 24 = 34 idle frames.
    const int path[] = {1, 2, 3, 4, 3, 2, 1, 0};
    for (int highlighted : path) {
        DrawMenu(pc, highlighted);
        frames.push_back({Kind::MenuMove, false, pc});
        for (int i = 0; i < 3; ++i) frames.push_back({Kind::Idle, false, pc});
    }
    // The second full repaint has the same content as the frame before it, so the flag alone makes
    // it cost anything. The first one needs no flag, since it meets a view that knows nothing yet.
    frames.push_back({Kind::FullRepaint, true, pc});
    for (const DisplayState& article : ArticleScreens(TEXTZINE_SAMPLE_ISSUE))
        frames.push_back({Kind::Article, true, article});
    return frames;
}

// ---------------------------------------------------------------------------------------------
// A pseudo-terminal whose bytes a thread counts, frame by frame: after each frame the writer
// puts a marker (an APC string neither side ever sends) on the line.

const char frameMarker[] = "\x1b_textzine-bench\x1b\\";

// Shared by the drawing thread and the counting thread. The lock covers frameBytes and stop while
// both run; once ClosePty has joined the reader, frameBytes may be read without it.
struct PtyCounter {
    int master = -1;
    int slave = -1;
    std::thread reader;
    std::mutex lock;
    std::condition_variable marked;
    std::vector<size_t> frameBytes; // per completed frame
    // Bytes since the last marker, the marker's own included until they are taken off. Only the
    // reader thread touches it, so it needs no lock.
    size_t pending = 0;
    bool stop = false;
};

void ReadPty(PtyCounter& pty) {
    const size_t markerLength = std::strlen(frameMarker);
    // Holds the latest bytes, at most as many as the marker has. Since it outlives each read, a
    // marker split between two reads is still found.
    std::string window;
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(pty.master, buffer, sizeof buffer);
        if (got <= 0) {
            // An interrupted read is tried again. Any other failure, or an end of file, ends the
            // thread; this is what happens once the last descriptor of the slave side is closed.
            if (got < 0 && errno == EINTR) continue;
            break;
        }
        for (ssize_t i = 0; i < got; ++i) {
            window += buffer[i];
            ++pty.pending;
            if (window.size() > markerLength) window.erase(0, window.size() - markerLength);
            if (window == frameMarker) {
                std::lock_guard<std::mutex> guard(pty.lock);
                pty.frameBytes.push_back(pty.pending - markerLength);
                pty.pending = 0;
                pty.marked.notify_all();
            }
        }
    }
    std::lock_guard<std::mutex> guard(pty.lock);
    // Wakes a drawing thread that waits in EndFrame for a marker that can no longer arrive;
    // without it that wait would not end.
    pty.stop = true;
    pty.marked.notify_all();
}

// An 80x25 pty in raw mode, its reader started; the bench cannot go on without one.
void OpenPty(PtyCounter& pty) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    if (openpty(&pty.master, &pty.slave, nullptr, nullptr, &size) != 0) {
        std::perror("openpty");
        std::exit(1);
    }
    termios modes;
    tcgetattr(pty.slave, &modes);
    cfmakeraw(&modes);
    tcsetattr(pty.slave, TCSANOW, &modes);
    pty.reader = std::thread(ReadPty, std::ref(pty));
}

// One write may take only part of the data, so it goes on from where the last one stopped. On an
// error other than an interruption it returns without a report, and the rest is dropped.
void WriteAll(int fd, const char* bytes, size_t count) {
    while (count > 0) {
        const ssize_t done = write(fd, bytes, count);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return;
        bytes += done;
        count -= static_cast<size_t>(done);
    }
}

// Marks the end of a frame and waits until the reader has counted it.
void EndFrame(PtyCounter& pty, size_t frameNumber) {
    // Frame numbers count from 0, so frame f is complete when the list has more than f entries.
    // Waiting here means one frame's bytes are drained before the next is drawn, so a full pty
    // buffer from one frame does not slow the next.
    WriteAll(pty.slave, frameMarker, std::strlen(frameMarker));
    std::unique_lock<std::mutex> guard(pty.lock);
    pty.marked.wait(guard, [&] { return pty.frameBytes.size() > frameNumber || pty.stop; });
}

void ClosePty(PtyCounter& pty) {
    // The order is fixed: the reader leaves its loop only after the slave side is closed, so
    // joining first would hang. The master is closed last because the thread reads from it until
    // then. Other copies of the slave descriptor must be closed before this call.
    close(pty.slave);
    pty.reader.join();
    close(pty.master);
}

// CPU time of the calling thread only, kernel time for its writes included. The counting thread's
// work and the waits for it stay out of the figures.
double ThreadCpuMicros() {
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

// The vectors bytes and cpuMicros hold one entry per frame, in the order of the frame list, so an
// index means the same frame in every run. Only RunRenderer fills output.
struct Run {
    std::string name;
    std::vector<size_t> bytes;
    std::vector<double> cpuMicros;
    std::vector<std::string> output; // the renderer's bytes, kept for the checks below
    bool available = true;           // false: this ncurses terminal type is not installed
};

// ---------------------------------------------------------------------------------------------
// The renderer

Run RunRenderer(const char* name, const TerminalFeatures& features,
                const std::vector<Frame>& frames) {
    Run run;
    run.name = name;
    PtyCounter pty;
    OpenPty(pty);
    auto view = std::make_unique<TerminalView>();
    ResetTerminalView(*view);
    std::string out;
    out.reserve(1 << 16);
    for (size_t f = 0; f < frames.size(); ++f) {
        if (frames[f].forceRepaint) ForgetTerminalCells(*view); // as a resize does
        const double start = ThreadCpuMicros();
        out.clear();
        RenderFrame(frames[f].pc, features, *view, out);
        WriteAll(pty.slave, out.data(), out.size());
        run.cpuMicros.push_back(ThreadCpuMicros() - start);
        run.output.push_back(out);
        EndFrame(pty, f);
    }
    ClosePty(pty);
    run.bytes = pty.frameBytes;
    return run;
}

// ---------------------------------------------------------------------------------------------
// ncurses drawing the same frames: every cell put each frame (ncurses finds the changes), the
// 16 colours redefined with init_color as they change, colour pairs for the 256 combinations.

int Level1000(uint8_t level6) {
    // Widens 6 bits to 8 by repeating the top bits, then rounds up to ncurses' 0 to 1000 scale.
    // Level 42 becomes 170 and then 667, which maps back to 170; rounding down to 666 would come
    // back as 169.
    const int level8 = (level6 << 2) | (level6 >> 4);
    return (level8 * 1000 + 254) / 255; // initc maps back with *255/1000, truncating
}

// The ncurses counterpart of each colour mode: palette entries redefined with init_color
// (xterm-256color), the colour pairs given the nearest of 256 colours (xterm-256color), or the
// pairs given direct colours (xterm-direct).
Run RunCurses(const char* name, TerminalColourMode mode, const std::vector<Frame>& frames) {
    Run run;
    run.name = name;
    PtyCounter pty;
    OpenPty(pty);
    FILE* output = fdopen(dup(pty.slave), "w");
    FILE* input = fdopen(dup(pty.slave), "r");
    const char* terminal =
        mode == TerminalColourMode::TrueColour ? "xterm-direct" : "xterm-256color";
    SCREEN* screen = newterm(terminal, output, input);
    if (!screen) {
        std::fprintf(stderr, "no terminfo entry %s (ncurses-term holds xterm-direct)\n", terminal);
        fclose(output);
        fclose(input);
        ClosePty(pty);
        run.available = false;
        run.bytes.assign(frames.size(), 0);
        run.cpuMicros.assign(frames.size(), 0);
        return run;
    }
    set_term(screen);
    raw();
    noecho();
    nonl();
    curs_set(0);
    idlok(stdscr, TRUE);
    start_color();
    doupdate();
    fflush(output);
    // Its start-up bytes (mode settings) are counted as a frame of their own and left out.
    EndFrame(pty, 0);

    uint8_t colours[16][3];
    std::memset(colours, 0xFF, sizeof colours);
    int codes[16];
    for (int& code : codes) code = -1;
    for (size_t f = 0; f < frames.size(); ++f) {
        const DisplayState& pc = frames[f].pc;
        const double start = ThreadCpuMicros();
        if (frames[f].forceRepaint) clearok(curscr, TRUE);
        if (mode == TerminalColourMode::Palette) {
            if (codes[0] < 0) {
                for (int fg = 0; fg < 16; ++fg)
                    for (int bg = 0; bg < 16; ++bg) init_extended_pair(1 + fg + bg * 16, fg, bg);
                for (int i = 0; i < 16; ++i) codes[i] = i;
            }
            for (int i = 0; i < 16; ++i) {
                if (std::memcmp(colours[i], pc.colours[i], 3) == 0) continue;
                init_extended_color(i, Level1000(pc.colours[i][0]), Level1000(pc.colours[i][1]),
                                    Level1000(pc.colours[i][2]));
                std::memcpy(colours[i], pc.colours[i], 3);
            }
        } else {
            int next[16];
            for (int i = 0; i < 16; ++i)
                next[i] = static_cast<int>(TerminalColourCode(pc, mode, i));
            for (int fg = 0; fg < 16; ++fg)
                for (int bg = 0; bg < 16; ++bg)
                    if (next[fg] != codes[fg] || next[bg] != codes[bg])
                        init_extended_pair(1 + fg + bg * 16, next[fg], next[bg]);
            std::memcpy(codes, next, sizeof codes);
        }
        for (int r = 0; r < TerminalRows; ++r) {
            for (int c = 0; c < TerminalColumns; ++c) {
                uint8_t glyph = pc.text[(r * 80 + c) * 2];
                const uint8_t attribute = pc.text[(r * 80 + c) * 2 + 1];
                int background = attribute >> 4;
                if (pc.blinkEnabled) {
                    background &= 7;
                    if ((attribute & 0x80) && !pc.blinkOn) glyph = ' ';
                }
                wchar_t text[2] = {static_cast<wchar_t>(Cp437ToCodePoint(glyph)), 0};
                int pair = 1 + (attribute & 15) + background * 16;
                cchar_t cell;
                setcchar(&cell, text, A_NORMAL, 0, &pair);
                mvwadd_wch(stdscr, r, c, &cell);
            }
        }
        wnoutrefresh(stdscr);
        doupdate();
        fflush(output);
        run.cpuMicros.push_back(ThreadCpuMicros() - start);
        EndFrame(pty, f + 1);
    }
    endwin();
    fflush(output);
    delscreen(screen);
    fclose(output);
    fclose(input);
    ClosePty(pty);
    run.bytes.assign(pty.frameBytes.begin() + 1,
                     pty.frameBytes.begin() + 1 + static_cast<long>(frames.size()));
    return run;
}

// ---------------------------------------------------------------------------------------------
// Figures

struct Figure {
    // While Summarise runs, bytes and cpu hold sums; what it returns are means per frame. maxBytes
    // is the largest single frame.
    size_t frames = 0;
    double bytes = 0;
    size_t maxBytes = 0;
    double cpu = 0;
};

Figure Summarise(const Run& run, const std::vector<Frame>& frames, Kind kind) {
    Figure figure;
    for (size_t f = 0; f < frames.size(); ++f) {
        if (frames[f].kind != kind) continue;
        ++figure.frames;
        figure.bytes += static_cast<double>(run.bytes[f]);
        figure.maxBytes = std::max(figure.maxBytes, run.bytes[f]);
        figure.cpu += run.cpuMicros[f];
    }
    // A kind without frames, such as the articles when no sample file can be read, keeps its zeros
    // instead of being divided by zero.
    if (figure.frames > 0) {
        figure.bytes /= static_cast<double>(figure.frames);
        figure.cpu /= static_cast<double>(figure.frames);
    }
    return figure;
}

// True when `out` is nothing but palette sequences (OSC 4 ... BEL).
bool OnlyPaletteWrites(const std::string& out) {
    // Goes from sequence to sequence: each must open with the palette prefix and reach its BEL
    // before another escape starts. When no further escape exists, find returns the largest size
    // value, so the comparison lets the last sequence pass. Empty output gives false, so callers
    // sort that out first.
    for (size_t at = 0; at < out.size();) {
        if (out.compare(at, 4, "\x1b]4;") != 0) return false;
        const size_t end = out.find('\a', at);
        if (end == std::string::npos || out.find('\x1b', at + 1) < end) return false;
        at = end + 1;
    }
    return !out.empty();
}

// The floor of a fade step: the changed entries, each "N;#RRGGBB", in one OSC 4 ended by BEL.
size_t PaletteFloor(const DisplayState& before, const DisplayState& after) {
    // Changed entries 1 and 10 cost 9 + 10 bytes, one separator, four bytes of opening and the
    // BEL: 25 in all. With no change there is nothing to send and the floor is 0.
    size_t bytes = 0;
    int entries = 0;
    for (int i = 0; i < 16; ++i) {
        if (std::memcmp(before.colours[i], after.colours[i], 3) == 0) continue;
        bytes += (i < 10 ? 1 : 2) + 8; // N ; # RRGGBB
        ++entries;
    }
    return entries == 0 ? 0 : bytes + static_cast<size_t>(entries - 1) + 4 + 1; // ; ESC ] 4 ; BEL
}

int RunComparison(bool markdown) {
    std::setlocale(LC_ALL, "C.UTF-8");
    const std::vector<Frame> frames = BuildFrames();
    const TerminalFeatures palette{TerminalColourMode::Palette, false, true, true};
    const TerminalFeatures trueColour{TerminalColourMode::TrueColour, false, true, true};
    const TerminalFeatures indexed{TerminalColourMode::Indexed256, false, true, true};
    TerminalFeatures paletteBare = palette, trueColourBare = trueColour, indexedBare = indexed;
    paletteBare.repeat = trueColourBare.repeat = indexedBare.repeat = false;
    // A terminal that answers no probe, whose terminfo entry declares initc and rep: initc's
    // form (one rgb: entry a sequence) and REP.
    TerminalFeatures initc = palette;
    initc.palettePairs = 1;
    initc.paletteRgbForm = true;
    const TerminalFeatures* const features[] = {
        &palette, &trueColour,  &indexed,        nullptr,      nullptr,
        nullptr,  &paletteBare, &trueColourBare, &indexedBare, &initc};
    std::vector<Run> runs;
    runs.push_back(RunRenderer("Palette", palette, frames));
    runs.push_back(RunRenderer("TrueColour", trueColour, frames));
    runs.push_back(RunRenderer("Indexed256", indexed, frames));
    runs.push_back(RunCurses("nc-palette", TerminalColourMode::Palette, frames));
    runs.push_back(RunCurses("nc-direct", TerminalColourMode::TrueColour, frames));
    runs.push_back(RunCurses("nc-256", TerminalColourMode::Indexed256, frames));
    runs.push_back(RunRenderer("Pal-noREP", paletteBare, frames));
    runs.push_back(RunRenderer("TC-noREP", trueColourBare, frames));
    runs.push_back(RunRenderer("256-noREP", indexedBare, frames));
    runs.push_back(RunRenderer("initc+rep", initc, frames));
    // Each mode against its ncurses counterpart.
    const size_t renderers[] = {0, 1, 2, 6, 7, 8};
    auto counterpart = [&](size_t r) -> const Run& { return runs[r < 3 ? r + 3 : r - 3]; };
    const Run& curses = runs[3];

    std::printf("Terminal output: %zu frames (intro window rows %d-%d scrolled through %d "
                "positions, fade out and in of 64+64 steps, main menu highlight moves, idle "
                "frames, full repaints). The renderer without synchronized output (that adds 16 "
                "bytes to a frame that draws cells).\n\n",
                frames.size(), IntroTop, IntroBottom,
                IntroImageRows - (IntroBottom - IntroTop + 1) + 1);
    std::vector<size_t> total(runs.size(), 0);
    std::vector<double> cpu(runs.size(), 0);
    for (size_t r = 0; r < runs.size(); ++r) {
        for (size_t f = 0; f < frames.size(); ++f) {
            total[r] += runs[r].bytes[f];
            cpu[r] += runs[r].cpuMicros[f];
        }
    }
    // Two tables, as plain columns or as Markdown.
    for (int table = 0; table < 2; ++table) {
        const bool bytes = table == 0;
        const char* title = bytes ? "bytes per frame" : "CPU us per frame";
        if (markdown) {
            std::printf("| %s | frames |", title);
            for (const Run& run : runs) std::printf(" %s |", run.name.c_str());
            std::printf("\n|---|---:|");
            for (size_t r = 0; r < runs.size(); ++r) std::printf("---:|");
        } else {
            std::printf("%-22s %6s", title, bytes ? "frames" : "");
            for (const Run& run : runs) std::printf(" %12s", run.name.c_str());
        }
        std::printf("\n");
        for (int k = 0; k <= static_cast<int>(Kind::Count); ++k) {
            const bool whole = k == static_cast<int>(Kind::Count);
            const Kind kind = static_cast<Kind>(k);
            const char* name = whole ? "whole sequence" : kindNames[k];
            const size_t count = whole ? frames.size() : Summarise(runs[0], frames, kind).frames;
            if (markdown)
                std::printf("| %s | %zu |", name, count);
            else
                std::printf("%-22s %6zu", name, count);
            for (size_t r = 0; r < runs.size(); ++r) {
                const Figure figure = whole ? Figure{} : Summarise(runs[r], frames, kind);
                const double value = whole ? (bytes ? static_cast<double>(total[r]) : cpu[r])
                                           : (bytes ? figure.bytes : figure.cpu);
                if (markdown)
                    std::printf(" %.0f |", value);
                else
                    std::printf(" %12.1f", value);
            }
            std::printf("\n");
        }
        std::printf("\n");
    }
    std::printf("Targets\n");

    bool allMet = true;
    auto report = [&](bool met, const char* text) {
        allMet = allMet && met;
        std::printf("  [%s] %s\n", met ? "met" : "MISSED", text);
    };
    char line[512];

    // A fade step: the palette writes and nothing else, near their floor.
    {
        const Figure ours = Summarise(runs[0], frames, Kind::FadeStep);
        const Figure theirs = Summarise(curses, frames, Kind::FadeStep);
        bool only = true;
        for (size_t f = 0; f < frames.size(); ++f)
            if (frames[f].kind == Kind::FadeStep && !runs[0].output[f].empty())
                only = only && OnlyPaletteWrites(runs[0].output[f]);
        // Each form a terminal may take, against the floor, over the fade steps with 12
        // changed entries and over all of them.
        const struct {
            const char* name;
            uint8_t pairs;
            bool rgb;
        } forms[] = {{"one sequence", 0, false},
                     {"7 pairs a sequence (alacritty)", 7, false},
                     {"one pair a sequence (st)", 1, false},
                     {"rgb:RR/GG/BB, one sequence", 0, true}};
        for (const auto& form : forms) {
            TerminalFeatures f = palette;
            f.palettePairs = form.pairs;
            f.paletteRgbForm = form.rgb;
            size_t sent = 0, floor = 0, steps = 0, entries = 0;
            auto view = std::make_unique<TerminalView>();
            ResetTerminalView(*view);
            for (size_t i = 0; i < frames.size(); ++i) {
                std::string out;
                RenderFrame(frames[i].pc, f, *view, out);
                if (frames[i].kind != Kind::FadeStep) continue;
                const size_t least = PaletteFloor(frames[i - 1].pc, frames[i].pc);
                sent += out.size();
                floor += least;
                ++steps;
                for (int e = 0; e < 16; ++e)
                    entries +=
                        std::memcmp(frames[i - 1].pc.colours[e], frames[i].pc.colours[e], 3) != 0;
            }
            const double ratio = static_cast<double>(sent) / static_cast<double>(floor);
            std::snprintf(line, sizeof line,
                          "fade step at most 1.1 of its floor (the changed entries as N;#RRGGBB in "
                          "one OSC 4 ended by BEL), %s: %.2f; %.1f bytes a step for %.1f changed "
                          "entries (floor %.1f)",
                          form.name, ratio, static_cast<double>(sent) / static_cast<double>(steps),
                          static_cast<double>(entries) / static_cast<double>(steps),
                          static_cast<double>(floor) / static_cast<double>(steps));
            if (form.pairs == 1 || form.rgb) {
                std::printf("  [info] %s\n", line); // a form some terminals need, not a target
            } else {
                report(only && ratio <= 1.1, line);
            }
        }
        std::printf("  [info] ncurses init_color fade step: mean %.1f bytes, largest %zu; ours "
                    "mean %.1f, largest %zu\n",
                    theirs.bytes, theirs.maxBytes, ours.bytes, ours.maxBytes);
    }
    // Full repaints of the sample issue's articles, in every mode.
    for (size_t r : renderers) {
        const Figure ours = Summarise(runs[r], frames, Kind::Article);
        const Figure theirs = Summarise(counterpart(r), frames, Kind::Article);
        if (!counterpart(r).available || ours.frames == 0) continue;
        const double ratio = ours.bytes / theirs.bytes;
        std::snprintf(line, sizeof line,
                      "article repaint at most 0.6 of ncurses' bytes: %s %.1f / %s %.1f = %.3f "
                      "(%zu articles)",
                      runs[r].name.c_str(), ours.bytes, counterpart(r).name.c_str(), theirs.bytes,
                      ratio, ours.frames);
        report(ratio <= 0.6, line);
    }
    // Full repaints of the built-in images.
    for (size_t r = 0; r < 3; ++r) {
        const Figure ours = Summarise(runs[r], frames, Kind::FullRepaint);
        const Figure theirs = Summarise(counterpart(r), frames, Kind::FullRepaint);
        const double ratio = ours.bytes / theirs.bytes;
        std::snprintf(line, sizeof line,
                      "full repaint at most 0.8 of ncurses' bytes: %s %.1f / %s %.1f = %.2f",
                      runs[r].name.c_str(), ours.bytes, counterpart(r).name.c_str(), theirs.bytes,
                      ratio);
        if (!counterpart(r).available) continue;
        report(ratio <= 0.8, line);
    }
    // Scroll by one row: the incoming row's cells and at most 4 bytes more, once the margins
    // are set (the first scroll sets them).
    for (size_t r : renderers) {
        const TerminalFeatures& f = *features[r];
        auto view = std::make_unique<TerminalView>();
        ResetTerminalView(*view);
        long worst = -1000000;
        int kept = 0, scrollFrames = 0;
        for (size_t i = 0; i < frames.size() && frames[i].kind != Kind::Idle; ++i) {
            std::string out;
            if (frames[i].kind != Kind::IntroScroll) {
                RenderFrame(frames[i].pc, f, *view, out);
                continue;
            }
            // The floor: the incoming row's cells alone, from the row's start.
            DisplayState rowOnly = frames[i - 1].pc;
            std::memcpy(rowOnly.text + (IntroBottom - 1) * 160,
                        frames[i].pc.text + (IntroBottom - 1) * 160, 160);
            auto copy = std::make_unique<TerminalView>(*view);
            for (int c = 0; c < TerminalColumns; ++c)
                copy->cells[(IntroBottom - 1) * TerminalColumns + c] = TerminalUnknownCell;
            copy->cursorRow = IntroBottom - 1;
            copy->cursorColumn = 0;
            std::string rowOut;
            RenderFrame(rowOnly, f, *copy, rowOut);
            const bool marginsSet = view->regionTop == IntroTop - 1;
            RenderFrame(frames[i].pc, f, *view, out);
            ++scrollFrames;
            if (!marginsSet) continue;
            ++kept;
            worst =
                std::max(worst, static_cast<long>(out.size()) - static_cast<long>(rowOut.size()));
        }
        const Figure ours = Summarise(runs[r], frames, Kind::IntroScroll);
        const Figure theirs = Summarise(counterpart(r), frames, Kind::IntroScroll);
        std::snprintf(line, sizeof line,
                      "scroll by one row costs the row's cells plus at most 4 bytes: %s mean %.1f "
                      "bytes (%s %.1f); %d of %d frames with the margins kept (the others set "
                      "them), worst of those +%ld bytes",
                      runs[r].name.c_str(), ours.bytes, counterpart(r).name.c_str(), theirs.bytes,
                      kept, scrollFrames, worst);
        report(worst <= 4, line);
    }
    // A terminal that answers no probe: 256 colours and no REP, or what terminfo declares.
    {
        const double palette = static_cast<double>(total[0]);
        std::snprintf(line, sizeof line,
                      "the fallback costs %.1f times the bytes of palette mode (256 colours, no "
                      "REP); with terminfo's initc and rep %.2f times",
                      static_cast<double>(total[8]) / palette,
                      static_cast<double>(total[9]) / palette);
        std::printf("  [info] %s\n", line);
    }
    // Idle frames.
    {
        size_t idleBytes = 0;
        for (size_t r = 0; r < 3; ++r)
            for (size_t f = 0; f < frames.size(); ++f)
                if (frames[f].kind == Kind::Idle) idleBytes += runs[r].bytes[f];
        std::snprintf(line, sizeof line, "idle frames write no byte: %zu bytes in %zu frames",
                      idleBytes, Summarise(runs[0], frames, Kind::Idle).frames * 3);
        report(idleBytes == 0, line);
    }
    std::printf("\nThe frames-per-second, lateness and wake-up figures come from the terminal "
                "host: terminal_bench --reader PATH/textzine DIR\n");
    return allMet ? 0 : 1;
}

// ---------------------------------------------------------------------------------------------
// The reader in a pseudo-terminal

struct Arrival {
    // Measured from the start of the Follow call that recorded it, so times from two calls cannot
    // be compared.
    double micros;
    size_t bytes;
};

// The monotonic clock is not moved by a change of the system time, which would spoil the
// intervals.
double NowMicros() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

long ContextSwitches(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
    FILE* file = std::fopen(path, "r");
    if (!file) return -1;
    char text[256];
    long total = 0;
    while (std::fgets(text, sizeof text, file)) {
        long value = 0;
        // Each line is tried against both patterns. The match starts at the first character, so
        // the nonvoluntary line does not count as a voluntary one too.
        if (std::sscanf(text, "voluntary_ctxt_switches: %ld", &value) == 1) total += value;
        if (std::sscanf(text, "nonvoluntary_ctxt_switches: %ld", &value) == 1) total += value;
    }
    std::fclose(file);
    return total;
}

// The read and write system calls a process has made (/proc/PID/io) and the CPU time it has
// run, in nanoseconds (/proc/PID/schedstat).
struct ProcessCounts {
    // -1 means the figure could not be read. RunReader checks the read counts for it before
    // printing the system calls.
    long reads = -1, writes = -1;
    double cpuNanos = -1;
};

ProcessCounts Counts(pid_t pid) {
    ProcessCounts counts;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/io", static_cast<int>(pid));
    if (FILE* file = std::fopen(path, "r")) {
        char text[256];
        while (std::fgets(text, sizeof text, file)) {
            // A line that does not match leaves its count alone, so both patterns can be tried on
            // every line in whatever order the file has them.
            std::sscanf(text, "syscr: %ld", &counts.reads);
            std::sscanf(text, "syscw: %ld", &counts.writes);
        }
        std::fclose(file);
    }
    std::snprintf(path, sizeof path, "/proc/%d/schedstat", static_cast<int>(pid));
    if (FILE* file = std::fopen(path, "r")) {
        if (std::fscanf(file, "%lf", &counts.cpuNanos) != 1) counts.cpuNanos = -1;
        std::fclose(file);
    }
    return counts;
}

// Reads what the program writes for `micros`, answering nothing, noting when bytes arrive and
// how many, and sending `key` every `keyPeriod` microseconds when it is given (a terminal's
// auto-repeat), each late by a random 0 to `jitter` microseconds but in the order they were
// made (a network's jitter). `lastKey`, when given, gets the moment the last one was sent.
std::vector<Arrival> Follow(int master, double micros, const char* key, double keyPeriod,
                            std::string* screen, double jitter = 0, double* lastKey = nullptr) {
    std::vector<Arrival> arrivals;
    const double start = NowMicros();
    double made = start;    // when the terminal made the next repeat
    double nextKey = start; // when it reaches the program
    uint32_t random = 12345;
    char buffer[65536];
    for (;;) {
        const double now = NowMicros();
        if (now - start >= micros) break;
        if (key && now >= nextKey) {
            WriteAll(master, key, std::strlen(key));
            if (lastKey) *lastKey = now - start;
            made += keyPeriod;
            random = random * 1664525u + 1013904223u;
            const double late = jitter * static_cast<double>(random >> 8) / double(1u << 24);
            nextKey = std::max(nextKey, made + late);
        }
        double until = start + micros;
        if (key) until = std::min(until, nextKey);
        pollfd pfd{master, POLLIN, 0};
        const int timeout = static_cast<int>(std::max(0.0, (until - now) / 1000.0)) + 1;
        if (poll(&pfd, 1, timeout) > 0 && (pfd.revents & POLLIN)) {
            const ssize_t got = read(master, buffer, sizeof buffer);
            if (got <= 0) break;
            arrivals.push_back({NowMicros() - start, static_cast<size_t>(got)});
            if (screen) screen->append(buffer, static_cast<size_t>(got));
        } else if (pfd.revents & (POLLHUP | POLLERR)) {
            break;
        }
    }
    return arrivals;
}

// Writes that arrive within a millisecond of each other are one frame.
std::vector<Arrival> Frames(const std::vector<Arrival>& arrivals) {
    std::vector<Arrival> frames;
    for (const Arrival& a : arrivals) {
        // The time kept is that of the group's first write, so the millisecond counts from there.
        // Writes at 0, 600 and 1200 microseconds make two frames, the second starting at 1200.
        if (!frames.empty() && a.micros - frames.back().micros < 1000) {
            frames.back().bytes += a.bytes;
        } else {
            frames.push_back(a);
        }
    }
    return frames;
}

// Takes the nearest rank of a sorted copy. Of five values the fraction 0.5 gives index 2, the
// middle one; an empty list gives 0.
double Percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t at = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

// Runs the reader in a pty as a legacy terminal would (no answers to its probes, keys as
// CSI sequences, auto-repeat 30 a second while a key is held): through the intro to the main
// menu, into the texts list, down to the long article, holds Down in its viewer, lets go.
// A process that sleeps until each retrace (70 a second) and does nothing else, until killed.
pid_t StartRetraceSleeper() {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    for (;;) {
        next.tv_nsec += 1000000000L / 70;
        if (next.tv_nsec >= 1000000000L) {
            next.tv_nsec -= 1000000000L;
            ++next.tv_sec;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    }
}

int RunReader(const char* program, const char* directory, double repeatRate, double jitterMs) {
    constexpr double idleSeconds = 4.0;
    int master = -1;
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    const pid_t child = forkpty(&master, nullptr, nullptr, &size);
    if (child < 0) {
        std::perror("forkpty");
        return 1;
    }
    if (child == 0) {
        if (chdir(directory) != 0) _exit(126);
        setenv("TERM", "xterm-256color", 1);
        execl(program, program, static_cast<char*>(nullptr));
        _exit(127);
    }
    const char* down = "\x1b[B";
    auto wait = [&](double seconds) { Follow(master, seconds * 1e6, nullptr, 0, nullptr); };
    auto key = [&](const char* bytes, double seconds) {
        WriteAll(master, bytes, std::strlen(bytes));
        wait(seconds);
    };
    wait(3.5);      // start-up, the intro's fade-in
    key("\r", 3.0); // leave the intro: fade out, the main menu fades in
    const long menuBefore = ContextSwitches(child);
    const std::vector<Arrival> menuIdle = Frames(Follow(master, 2e6, nullptr, 0, nullptr));
    const long menuAfter = ContextSwitches(child);
    key(down, 0.5);                              // " The Texts  "
    key("\r", 3.0);                              // the texts list
    for (int i = 0; i < 11; ++i) key(down, 0.3); // the twelfth text, the long one
    key("\r", 3.0);                              // its viewer fades in
    const double heldSeconds = 3.0;
    double lastRepeat = 0;
    const std::vector<Arrival> held = Frames(Follow(
        master, heldSeconds * 1e6, down, 1e6 / repeatRate, nullptr, jitterMs * 1000, &lastRepeat));
    // Let go: the frames after the moment the next repeat was due are the run-on.
    const std::vector<Arrival> afterRelease = Frames(Follow(master, 0.5e6, nullptr, 0, nullptr));
    const double releaseDue = lastRepeat + 1e6 / repeatRate - heldSeconds * 1e6;
    // Beside the idle viewer, a process that does nothing but wake at every retrace: the floor
    // of one wake-up a frame on this machine, measured over the same time.
    const pid_t sleeper = StartRetraceSleeper();
    const long viewerBefore = ContextSwitches(child);
    const ProcessCounts countsBefore = Counts(child);
    const ProcessCounts sleeperBefore = Counts(sleeper);
    const std::vector<Arrival> viewerIdle =
        Frames(Follow(master, idleSeconds * 1e6, nullptr, 0, nullptr));
    const long viewerAfter = ContextSwitches(child);
    const ProcessCounts countsAfter = Counts(child);
    const ProcessCounts sleeperAfter = Counts(sleeper);
    kill(sleeper, SIGKILL);
    waitpid(sleeper, nullptr, 0);
    kill(child, SIGTERM);
    wait(1.0);
    int status = 0;
    waitpid(child, &status, 0);
    close(master);

    constexpr double period = 1e6 / 70.0;
    std::printf("The reader in a pty (legacy keys; Down repeated %.0f a second for %.0f s in the "
                "long article's viewer, each repeat late by 0 to %.0f ms)\n",
                repeatRate, heldSeconds, jitterMs);
    if (held.size() >= 2) {
        const double span = held.back().micros - held.front().micros;
        const double rate = static_cast<double>(held.size() - 1) / (span / 1e6);
        // Lateness against the 70 Hz grid that fits the frames best from below.
        double offset = 1e18;
        for (const Arrival& a : held)
            offset = std::min(offset, std::fmod(a.micros - held.front().micros, period));
        std::vector<double> lateness, intervals;
        for (size_t i = 0; i < held.size(); ++i) {
            const double t = held[i].micros - held.front().micros - offset;
            lateness.push_back(std::fmod(t, period) < period * 0.75 ? std::fmod(t, period) : 0.0);
            if (i > 0) intervals.push_back(held[i].micros - held[i - 1].micros);
        }
        size_t bytes = 0;
        for (const Arrival& a : held) bytes += a.bytes;
        std::printf("  frames while held: %zu, %.1f a second (target 70); %.0f bytes a frame\n",
                    held.size(), rate,
                    static_cast<double>(bytes) / static_cast<double>(held.size()));
        // A stall: the viewer stood still for a frame or more while the key was held.
        int stalls = 0;
        double longest = 0;
        // (Not the first of a press, a tap until its first repeat comes.)
        for (size_t i = 0; i < intervals.size(); ++i) {
            const double interval = intervals[i];
            if (held[i].micros - held.front().micros < 100000) continue;
            if (interval > 1.5 * period) {
                ++stalls;
                longest = std::max(longest, interval);
            }
        }
        int runOn = 0;
        for (const Arrival& a : afterRelease) runOn += a.micros > releaseDue && a.bytes > 0;
        std::printf("  stalls while held: %d (longest %.0f ms); frames after the next repeat was "
                    "due: %d\n",
                    stalls, longest / 1000, runOn);
        std::printf("  interval between frames: median %.2f ms, p99 %.2f ms (a frame is %.2f ms)\n",
                    Percentile(intervals, 0.5) / 1000, Percentile(intervals, 0.99) / 1000,
                    period / 1000);
        std::printf("  lateness against the 70 Hz grid: median %.2f ms, p99 %.2f ms (target "
                    "p99 under 2 ms on an idle machine)\n",
                    Percentile(lateness, 0.5) / 1000, Percentile(lateness, 0.99) / 1000);
    } else {
        std::printf("  frames while held: %zu (the viewer was not reached?)\n", held.size());
    }
    auto idleReport = [](const char* what, double seconds, const std::vector<Arrival>& frames,
                         long switches, const char* target) {
        size_t bytes = 0;
        for (const Arrival& a : frames) bytes += a.bytes;
        std::printf("  %s, %.0f s: %zu bytes in %zu writes, %ld context switches (%.2f a frame; "
                    "target %s)\n",
                    what, seconds, bytes, frames.size(), switches,
                    static_cast<double>(switches) / (seconds * 70), target);
    };
    idleReport("main menu waiting", 2, menuIdle, menuAfter - menuBefore,
               "no wake-ups but blink and resize");
    idleReport("viewer idle", idleSeconds, viewerIdle, viewerAfter - viewerBefore,
               "no bytes, at most one wake-up a frame");
    if (countsBefore.reads >= 0 && countsAfter.reads >= 0) {
        // The one wait a frame (ppoll) is the only system call left: no reads, no writes.
        const long calls =
            (countsAfter.reads - countsBefore.reads) + (countsAfter.writes - countsBefore.writes);
        const double cpu = (countsAfter.cpuNanos - countsBefore.cpuNanos) / 1e9 / idleSeconds;
        const double floor = (sleeperAfter.cpuNanos - sleeperBefore.cpuNanos) / 1e9 / idleSeconds;
        std::printf("  viewer idle, %.0f s: %ld reads and writes besides the one wait a frame "
                    "(%.2f a frame; target 0), CPU %.3f%% (target under 0.1%%)\n",
                    idleSeconds, calls, static_cast<double>(calls) / (idleSeconds * 70),
                    cpu * 100.0);
        std::printf("  a process that only wakes at each retrace (clock_nanosleep), over the same "
                    "time: CPU %.3f%%, %.1f us a wake-up; the idle viewer %.2f times that\n",
                    floor * 100.0, floor * 1e6 / 70.0, floor > 0 ? cpu / floor : 0.0);
    }
    std::printf("  exit status after SIGTERM: %d\n",
                WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && argc <= 6 && std::strcmp(argv[1], "--reader") == 0)
        return RunReader(argv[2], argv[3], argc >= 5 ? std::atof(argv[4]) : 30.0,
                         argc == 6 ? std::atof(argv[5]) : 0.0);
    if (argc == 2 && std::strcmp(argv[1], "--markdown") == 0) return RunComparison(true);
    if (argc != 1) {
        std::fprintf(stderr, "usage: terminal_bench [--markdown | --reader PROGRAM DIRECTORY "
                             "[REPEATS_PER_SECOND [JITTER_MS]]]\n");
        return 2;
    }
    return RunComparison(false);
}
