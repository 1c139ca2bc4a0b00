// The textzine command in a pseudo-terminal, as a user runs it: the screen followed with
// libvterm (which also answers the device attributes query, as a terminal does), keys sent
// as a terminal sends them, and at the end the exit code, the main screen and every mode
// the run set checked. Real time passes here: every wait is for something on the screen,
// bounded, so a slow machine only makes the test slower.
#include "articles/ArticleFormat.h"
#include "tests/support/ArticleFile.h"
#include "tests/support/ScratchDir.h"
#include "tests/terminal/VtermScreen.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#ifndef TEXTZINE_PROGRAM
#error "TEXTZINE_PROGRAM names the textzine executable"
#endif

namespace {

double Seconds() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

constexpr const char* FarewellText = "SomewhAr OvEr DAh RAiNBo YoU WiL FiND ZiRKO 5!";

// A temporary directory, removed with what is in it.
struct TempDir {
    std::string path;
    TempDir() { path = MakeTempDir("textzine-e2e"); }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

// Rows of 80 cells in light grey, the text of row r (from 1) given by `text`.
std::string GreyRows(int rows, const std::function<std::string(int)>& text) {
    std::string body;
    for (int row = 1; row <= rows; ++row) {
        const std::string line = text(row);
        for (size_t column = 0; column < 80; ++column) {
            body += column < line.size() ? line[column] : ' ';
            body += '\x07';
        }
    }
    return body;
}

// An article file with the two fixed articles: NEWS, `newsRows` rows reading "ROW 001"...,
// and LEAVING, one screen with "FIXTURE LEAVING" on it.
void WriteFixture(const std::string& dir, int newsRows) {
    const std::string news = GreyRows(newsRows, [](int row) {
        char text[16];
        std::snprintf(text, sizeof text, "  ROW %03d", row);
        return std::string(text);
    });
    const std::string leaving =
        GreyRows(25, [](int row) { return std::string(row == 1 ? "  FIXTURE LEAVING" : ""); });
    WriteBytes(dir + "/ARTICLES.DAT",
               IssueBytes({{"NEWS", "kRuSh", 2, news}, {"LEAVING", "kRuSh", 2, leaving}}));
}

// A terminal that cannot run here, played from what it is documented to do: what it answers
// (null: nothing), whether it applies OSC 4, and its keys.
struct TerminalFamily {
    const char* name;
    const char* term;
    const char* primary;   // the answer to DA1
    const char* secondary; // to DA2
    const char* version;   // to XTVERSION, the name alone
    bool colourQueries;    // answers OSC 4 queries with the colours it has
    bool appliesPalette;   // OSC 4 sets colours (else they are dropped)
    bool cursorReports;    // answers CSI 6n
    bool win32Keys;        // win32-input-mode: answers DECRQM 9001, and sends keys in it once set
    bool growsWhenAsked;   // takes CSI 8 ; rows ; columns t
};

// The terminal: a pty whose far side runs textzine, and libvterm showing what it writes.
struct Terminal {
    int rows, columns;
    bool kitty; // answers the probes as kitty does: keyboard flags, palette, colour stack
    VtermScreen screen;
    pid_t child = -1;
    int master = -1;
    std::string raw; // everything the program wrote
    std::string answers;
    double answerDelay = 0; // how long the answers take (a slow link)
    double answersSince = 0;
    bool exited = false;
    int status = 0;
    const char* term = "xterm-256color";    // TERM for the program; null: not set
    const char* frameLog = nullptr;         // TEXTZINE_FRAME_LOG for the program; null: not set
    const TerminalFamily* family = nullptr; // answers as this family does (libvterm's own
                                            // answers are dropped)
    // The program runs as a job of its own under a shell-like parent, in a process group of
    // its own in the terminal's session, so that stop signals stop it (a session leader's
    // group is orphaned, and the system ignores terminal stops there).
    bool jobControl = false;
    pid_t job = -1;

    Terminal(int rowCount, int columnCount, bool kittyAnswers)
        : rows(rowCount), columns(columnCount), kitty(kittyAnswers), screen(rowCount, columnCount) {
        vterm_output_set_callback(screen.vt, &Terminal::Output, this);
    }
    ~Terminal() {
        if (job > 0 && !exited) {
            kill(job, SIGKILL);
            kill(job, SIGCONT);
        }
        if (child > 0 && !exited) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
        }
        if (master >= 0) close(master);
    }

    static void Output(const char* bytes, size_t length, void* user) {
        auto* self = static_cast<Terminal*>(user);
        if (!self->family) self->answers.append(bytes, length);
    }

    // The colour query answer for entry `index`, with the colour the terminal has.
    std::string ColourAnswer(int index) {
        VTermColor colour = screen.PaletteColour(index);
        vterm_screen_convert_color_to_rgb(screen.screen, &colour);
        char text[64];
        std::snprintf(text, sizeof text, "\x1b]4;%d;rgb:%02x%02x/%02x%02x/%02x%02x\x1b\\", index,
                      colour.rgb.red, colour.rgb.red, colour.rgb.green, colour.rgb.green,
                      colour.rgb.blue, colour.rgb.blue);
        return text;
    }

    // Shows `chunk` as `family` would, answering what it answers in order, with what the
    // screen holds at each query; OSC 4 sets are dropped by a family that does not apply them.
    void FeedAsFamily(const std::string& chunk) {
        const TerminalFamily& f = *family;
        size_t done = 0;
        auto feedTo = [&](size_t at) {
            if (at > done) screen.Feed(chunk.substr(done, at - done));
            done = at;
        };
        for (size_t at = chunk.find('\x1b'); at != std::string::npos;
             at = chunk.find('\x1b', at + 1)) {
            const std::string rest = chunk.substr(at, 24);
            auto starts = [&](const char* text) { return rest.rfind(text, 0) == 0; };
            if (starts("\x1b]4;")) {
                const size_t end = chunk.find_first_of("\a\x1b", at + 1);
                if (end == std::string::npos) continue;
                int index = 0;
                char mark = 0;
                if (std::sscanf(chunk.c_str() + at, "\x1b]4;%d;%c", &index, &mark) == 2 &&
                    mark == '?') {
                    feedTo(at);
                    if (f.colourQueries && index >= 0 && index < 16) answers += ColourAnswer(index);
                } else if (!f.appliesPalette) {
                    feedTo(at);
                    done = chunk[end] == '\a' ? end + 1 : end + 2; // dropped
                }
            } else if (starts("\x1b[c")) {
                feedTo(at);
                if (f.primary) answers += f.primary;
            } else if (starts("\x1b[>c")) {
                if (f.secondary) answers += f.secondary;
            } else if (starts("\x1b[>q")) {
                if (f.version) answers += std::string("\x1bP>|") + f.version + "\x1b\\";
            } else if (starts("\x1b[6n")) {
                feedTo(at);
                if (f.cursorReports) {
                    const VTermPos cursor = screen.CursorPosition();
                    answers += "\x1b[" + std::to_string(cursor.row + 1) + ";" +
                               std::to_string(cursor.col + 1) + "R";
                }
            } else if (starts("\x1b[?9001$p")) {
                if (f.win32Keys) answers += "\x1b[?9001;2$y";
            } else if (starts("\x1b[8;") && f.growsWhenAsked) {
                int wantRows = 0, wantColumns = 0;
                char final = 0;
                if (std::sscanf(chunk.c_str() + at, "\x1b[8;%d;%d%c", &wantRows, &wantColumns,
                                &final) == 3 &&
                    final == 't' && wantRows > 0 && wantColumns > 0) {
                    feedTo(at);
                    Resize(wantRows, wantColumns);
                }
            }
        }
        feedTo(chunk.size());
    }

    // A key as the terminal sends it: in win32-input-mode once the program set it (virtual
    // key, scan code, character, down, control state), else `legacy`.
    std::string Key(const std::string& legacy, int virtualKey, int scan, int character,
                    bool enhanced, bool down) const {
        if (!(family && family->win32Keys && LastIsSet("\x1b[?9001h", "\x1b[?9001l")))
            return down ? legacy : "";
        return "\x1b[" + std::to_string(virtualKey) + ";" + std::to_string(scan) + ";" +
               std::to_string(character) + ";" + (down ? "1" : "0") + ";" +
               (enhanced ? "256" : "0") + ";1_";
    }
    std::string Tap(const std::string& legacy, int virtualKey, int scan, int character,
                    bool enhanced = false) const {
        return Key(legacy, virtualKey, scan, character, enhanced, true) +
               Key(legacy, virtualKey, scan, character, enhanced, false);
    }
    std::string Enter() const { return Tap("\r", 13, 0x1C, 13); }
    std::string Escape() const { return Tap("\x1b", 27, 0x01, 27); }

    // Runs textzine in `dir`; with `stdoutPath`, its standard output goes to that file.
    void Start(const std::string& dir, const std::string& stdoutPath = "") {
        winsize size{};
        size.ws_row = static_cast<unsigned short>(rows);
        size.ws_col = static_cast<unsigned short>(columns);
        child = forkpty(&master, nullptr, nullptr, &size);
        ASSERT_GE(child, 0) << std::strerror(errno);
        if (child == 0) {
            if (chdir(dir.c_str()) != 0) _exit(126);
            const rlimit noCore{0, 0}; // a crash case leaves no core file behind
            setrlimit(RLIMIT_CORE, &noCore);
            if (!stdoutPath.empty()) {
                const int out = open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                if (out < 0 || dup2(out, STDOUT_FILENO) < 0) _exit(125);
                close(out);
            }
            if (term) {
                setenv("TERM", term, 1);
            } else {
                unsetenv("TERM");
            }
            unsetenv("COLORTERM");
            // What the terminal this test runs in says of itself is not the test's terminal.
            for (const char* name : {"TMUX", "STY", "KONSOLE_VERSION", "WT_SESSION"})
                unsetenv(name);
            if (frameLog) {
                setenv("TEXTZINE_FRAME_LOG", frameLog, 1);
            } else {
                unsetenv("TEXTZINE_FRAME_LOG");
            }
            if (jobControl) RunAsJob();
            execl(TEXTZINE_PROGRAM, TEXTZINE_PROGRAM, static_cast<char*>(nullptr));
            _exit(127);
        }
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        if (jobControl) {
            // The job takes the terminal's foreground before it starts the program.
            const double start = Seconds();
            while (Seconds() - start < 5) {
                const pid_t foreground = tcgetpgrp(master);
                if (foreground > 0 && foreground != child) {
                    job = foreground;
                    break;
                }
                Pump(0.01);
            }
            ASSERT_GT(job, 0) << "the job did not start";
        }
    }

    // In the terminal's session leader: starts the program in a process group of its own,
    // in the foreground, as a shell starts a job, and ends with its exit status.
    [[noreturn]] static void RunAsJob() {
        const pid_t program = fork();
        if (program < 0) _exit(124);
        if (program == 0) {
            signal(SIGTTOU, SIG_IGN);
            setpgid(0, 0);
            tcsetpgrp(STDIN_FILENO, getpid());
            signal(SIGTTOU, SIG_DFL);
            execl(TEXTZINE_PROGRAM, TEXTZINE_PROGRAM, static_cast<char*>(nullptr));
            _exit(127);
        }
        setpgid(program, program);
        int status = 0;
        while (waitpid(program, &status, WUNTRACED) == program && WIFSTOPPED(status)) {
        }
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }

    // The job's state as the system reports it: 'T' while stopped.
    char JobState() const {
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(job));
        FILE* in = std::fopen(path, "r");
        if (!in) return '?';
        char text[512] = {};
        const size_t got = std::fread(text, 1, sizeof text - 1, in);
        std::fclose(in);
        const char* close = std::strrchr(text, ')');
        return close && close + 2 < text + got ? close[2] : '?';
    }

    // Follows the screen until the job's state is (or is not) `state`; whether it came.
    bool WaitJobState(char state, bool is, double limit = 5) {
        const double start = Seconds();
        while (Seconds() - start < limit) {
            Pump(0.01);
            if ((JobState() == state) == is) return true;
        }
        return false;
    }

    // The terminal is resized, as a window is: the program gets SIGWINCH.
    void Resize(int rowCount, int columnCount) {
        rows = rowCount;
        columns = columnCount;
        vterm_set_size(screen.vt, rows, columns);
        screen.rows = rows;
        screen.columns = columns;
        winsize size{};
        size.ws_row = static_cast<unsigned short>(rows);
        size.ws_col = static_cast<unsigned short>(columns);
        ioctl(master, TIOCSWINSZ, &size);
    }

    // Types `bytes` whole. A program that is slow to read fills the terminal's input buffer:
    // the rest waits for room (bounded), while what the program writes is read, so that it is
    // never held in a write meanwhile. Once it has ended, what it did not take is dropped.
    void Send(const std::string& bytes) {
        size_t done = 0;
        const double start = Seconds();
        while (done < bytes.size()) {
            const ssize_t put = write(master, bytes.data() + done, bytes.size() - done);
            if (put > 0) {
                done += static_cast<size_t>(put);
            } else if (put < 0 && errno == EINTR) {
                continue;
            } else if (put < 0 && errno == EAGAIN && !exited) {
                if (Seconds() - start >= 30) {
                    ADD_FAILURE() << "the program took no input for 30 s; " << bytes.size() - done
                                  << " bytes not typed";
                    return;
                }
                ReadOutput(0.01);
                Reap();
            } else {
                return;
            }
        }
    }

    // Shows `chunk`; a kitty terminal also answers the probes it is sent, the colour queries
    // with the colours it has where they come (after the colours set before them).
    void FeedAndAnswer(const std::string& chunk) {
        if (family) {
            FeedAsFamily(chunk);
            return;
        }
        if (!kitty) {
            screen.Feed(chunk);
            return;
        }
        if (chunk.find("\x1b[?2026$p") != std::string::npos) answers += "\x1b[?2026;2$y";
        if (chunk.find("\x1b[?u") != std::string::npos) answers += "\x1b[?0u";
        if (chunk.find("\x1b[#R") != std::string::npos) answers += "\x1b[0;0#Q";
        size_t done = 0;
        for (size_t at = chunk.find("\x1b]4;"); at != std::string::npos;
             at = chunk.find("\x1b]4;", at + 1)) {
            int index = 0;
            char end = 0;
            if (std::sscanf(chunk.c_str() + at, "\x1b]4;%d;?%c", &index, &end) != 2 ||
                (end != '\a' && end != '\x1b') || index < 0 || index > 15)
                continue;
            screen.Feed(chunk.substr(done, at - done));
            done = at;
            VTermColor colour = screen.PaletteColour(index);
            vterm_screen_convert_color_to_rgb(screen.screen, &colour);
            char text[64];
            std::snprintf(text, sizeof text, "\x1b]4;%d;rgb:%02x%02x/%02x%02x/%02x%02x\x1b\\",
                          index, colour.rgb.red, colour.rgb.red, colour.rgb.green, colour.rgb.green,
                          colour.rgb.blue, colour.rgb.blue);
            answers += text;
        }
        screen.Feed(chunk.substr(done));
    }

    // Reads what the program wrote for up to `wait` seconds and shows it.
    void ReadOutput(double wait) {
        if (master < 0) return;
        pollfd p{master, POLLIN, 0};
        char buffer[65536];
        for (bool ready = poll(&p, 1, static_cast<int>(wait * 1000)) > 0; ready;) {
            const ssize_t got = read(master, buffer, sizeof buffer);
            if (got <= 0) break;
            const std::string chunk(buffer, static_cast<size_t>(got));
            raw += chunk;
            FeedAndAnswer(chunk);
        }
    }

    // Reads what the program wrote for up to `wait` seconds, shows it, answers queries.
    void Pump(double wait) {
        if (master < 0) return;
        ReadOutput(wait);
        if (answersSince == 0 && !answers.empty()) answersSince = Seconds();
        if (!answers.empty() && Seconds() - answersSince >= answerDelay) {
            answersSince = 0;
            const std::string out = answers;
            answers.clear();
            Send(out);
        }
        Reap();
    }

    void Reap() {
        if (exited || child <= 0) return;
        if (waitpid(child, &status, WNOHANG) == child) exited = true;
    }

    // Follows the screen until `probe` gives the same non-empty answer for `quiet` seconds.
    std::string WaitSteady(const std::function<std::string()>& probe, double quiet = 0.4,
                           double limit = 20) {
        const double start = Seconds();
        std::string last;
        double since = start;
        while (Seconds() - start < limit && !exited) {
            Pump(0.02);
            const std::string now = probe();
            if (now != last) {
                last = now;
                since = Seconds();
            } else if (!now.empty() && Seconds() - since >= quiet) {
                return now;
            }
        }
        return "";
    }

    // Waits for the program to end; its exit code, or -1.
    int WaitExit(double limit = 20) {
        const double start = Seconds();
        while (!exited && Seconds() - start < limit) Pump(0.02);
        // What it wrote last, after the end.
        for (int i = 0; i < 5; ++i) Pump(0.01);
        if (!exited) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    std::string Row(int row) const {
        std::string text;
        for (int column = 0; column < columns; ++column) {
            const VTermScreenCell cell = screen.Cell(row, column);
            const uint32_t ch = cell.chars[0];
            text += ch == 0 ? ' ' : (ch < 0x80 ? static_cast<char>(ch) : '#');
        }
        while (!text.empty() && text.back() == ' ') text.pop_back();
        return text;
    }

    // The whole screen, a row a line, numbered from 0, with a ruler of the columns from 1.
    std::string Screen() const {
        std::string text = "   ";
        for (int column = 1; column <= columns; ++column)
            text += static_cast<char>('0' + column % 10);
        text += "\n";
        for (int row = 0; row < rows; ++row) {
            char number[16];
            std::snprintf(number, sizeof number, "%2d|", row);
            text += number + Row(row) + "\n";
        }
        return text;
    }

    // How many cells hold U+FFFD, the replacement for bytes that were no character.
    int Replacements() const {
        int count = 0;
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < columns; ++column)
                count += screen.Cell(row, column).chars[0] == 0xFFFD;
        }
        return count;
    }

    // The row and column of `text` on the screen, as "row,column", or "".
    std::string Find(const std::string& text) const {
        for (int row = 0; row < rows; ++row) {
            const size_t at = Row(row).find(text);
            if (at != std::string::npos) return std::to_string(row) + "," + std::to_string(at);
        }
        return "";
    }

    // The text at `where` ("row,column") with its foreground colour, when that is not black.
    std::string Lit(const std::string& text) const {
        const std::string where = Find(text);
        if (where.empty()) return "";
        const int row = std::stoi(where), column = std::stoi(where.substr(where.find(',') + 1));
        VTermScreenCell cell = screen.Cell(row, column);
        vterm_screen_convert_color_to_rgb(screen.screen, &cell.fg);
        if (cell.fg.rgb.red == 0 && cell.fg.rgb.green == 0 && cell.fg.rgb.blue == 0) return "";
        return where + " " + std::to_string(cell.fg.rgb.red) + "/" +
               std::to_string(cell.fg.rgb.green) + "/" + std::to_string(cell.fg.rgb.blue);
    }

    // The number of the first "ROW nnn" of the news on the screen, or "".
    std::string TopNewsRow() const {
        for (int row = 0; row < rows; ++row) {
            const std::string text = Row(row);
            const size_t at = text.find("ROW ");
            if (at != std::string::npos) return text.substr(at + 4, 3);
        }
        return "";
    }

    // The first character in rows `firstRow` to `lastRow` with its colour, when not black.
    std::string FirstLit(int firstRow, int lastRow) const {
        for (int row = firstRow; row <= lastRow; ++row) {
            const std::string text = Row(row);
            const size_t at = text.find_first_not_of(' ');
            if (at != std::string::npos) return Lit(text.substr(at, 1));
        }
        return "";
    }

    bool AnyText(int firstRow, int lastRow) const {
        for (int row = firstRow; row <= lastRow; ++row) {
            if (!Row(row).empty()) return true;
        }
        return false;
    }

    // Whether the last of `set` and `reset` in the output was `set`.
    bool LastIsSet(const std::string& set, const std::string& reset) const {
        const size_t s = raw.rfind(set), r = raw.rfind(reset);
        return s != std::string::npos && (r == std::string::npos || s > r);
    }

    int Count(const std::string& what) const {
        int n = 0;
        for (size_t at = raw.find(what); at != std::string::npos; at = raw.find(what, at + 1)) ++n;
        return n;
    }
};

// Every mode the run set is reset at its end.
void ExpectTerminalRestored(const Terminal& t) {
    EXPECT_TRUE(t.LastIsSet("\x1b[?1049l", "\x1b[?1049h")) << "the alternate screen was left";
    EXPECT_TRUE(t.screen.cursorVisible);
    EXPECT_FALSE(t.LastIsSet("\x1b[?2026h", "\x1b[?2026l")) << "no synchronized output";
    EXPECT_EQ(t.Count("\x1b[>11u"), t.Count("\x1b[<u")) << "the keyboard flags were popped";
    // The margins were reset after the last scroll region.
    const size_t reset = t.raw.rfind("\x1b[r");
    EXPECT_NE(reset, std::string::npos);
    EXPECT_GT(reset, t.raw.rfind(";25r") == std::string::npos ? 0 : t.raw.rfind(";25r"));
}

void ExpectFarewell(const Terminal& t) {
    EXPECT_EQ(t.Row(0), FarewellText);
    const VTermPos cursor = t.screen.CursorPosition();
    EXPECT_EQ(cursor.row, 1);
    EXPECT_EQ(cursor.col, 0);
}

// The farewell screen's key ends the program with status 0: the farewell line on the first row
// (and `secondRow` under it, where given), the terminal as it was found.
void ExpectEndedByAKey(Terminal& t, const char* secondRow = nullptr) {
    t.Send("\r");
    EXPECT_EQ(t.WaitExit(), 0);
    EXPECT_EQ(t.Row(0), FarewellText);
    if (secondRow) {
        EXPECT_EQ(t.Row(1), secondRow);
    }
    ExpectTerminalRestored(t);
}

// The intro fades in; Enter, once its colours have settled, leaves it; the main menu fades in.
// Up to three tries: the menu's screen, "" when it never came.
std::string LeaveTheIntro(Terminal& t) {
    std::string menu;
    for (int attempt = 0; attempt < 3 && menu.empty(); ++attempt) {
        t.WaitSteady([&] { return t.FirstLit(3, 20); });
        t.Send("\r");
        menu = t.WaitSteady([&] { return t.Lit("The News"); });
    }
    return menu;
}

TEST(TerminalEndToEnd, IntroMenuNewsAndLeavingInALegacyTerminal) {
    TempDir dir;
    WriteFixture(dir.path, 120);
    Terminal t(30, 100, false); // larger than the PC's screen
    t.Start(dir.path);

    ASSERT_FALSE(LeaveTheIntro(t).empty()) << "no main menu";
    // The PC's screen sits in the middle, columns 11-90 and rows 3-27: nothing outside them.
    for (int row = 0; row < 30; ++row) {
        const std::string text = t.Row(row);
        if (row < 2 || row >= 27) {
            EXPECT_EQ(text, "") << "row " << row << "\n" << t.Screen();
        } else {
            EXPECT_LE(text.size(), 90u) << "row " << row << "\n" << t.Screen();
            EXPECT_EQ(text.substr(0, 10).find_first_not_of(' '), std::string::npos)
                << "row " << row << "\n"
                << t.Screen();
        }
    }
    EXPECT_EQ(t.Replacements(), 0) << t.Screen();

    // The news, in its viewer.
    t.Send("\r");
    // Its fade-in is over when the colours settle.
    ASSERT_FALSE(t.WaitSteady([&] { return t.Lit("ROW 001"); }).empty());
    ASSERT_EQ(t.TopNewsRow(), "001");
    // A tap moves it one row.
    t.Send("\x1b[B");
    EXPECT_EQ(t.WaitSteady([&] { return t.TopNewsRow(); }, 0.5), "002");
    // A held key: the press, the terminal's initial delay, then its repeats 30 a second.
    t.Send("\x1b[B");
    const double until = Seconds() + 0.4;
    while (Seconds() < until) t.Pump(0.01);
    for (int i = 0; i < 25; ++i) {
        t.Send("\x1b[B");
        const double next = Seconds() + 1.0 / 30;
        while (Seconds() < next) t.Pump(0.005);
    }
    const int atLetGo = std::stoi("0" + t.TopNewsRow());
    const int stopped = std::stoi("0" + t.WaitSteady([&] { return t.TopNewsRow(); }, 0.5));
    // Far more rows than key arrivals would give as taps, and a stop soon after the last one.
    EXPECT_GE(stopped, 2 + 1 + 25) << "held: one row per frame";
    EXPECT_LE(stopped - atLetGo, 12) << "stops within a few frames of letting go";

    // Esc leaves the news; Esc in the main menu is The End: the farewell article, then the
    // exit handler's farewell screen, a key, the farewell line.
    t.Send("\x1b");
    ASSERT_FALSE(t.WaitSteady([&] { return t.Lit("The News"); }).empty());
    t.Send("\x1b");
    ASSERT_FALSE(t.WaitSteady([&] { return t.Lit("FIXTURE LEAVING"); }).empty());
    t.Send("\x1b");
    ASSERT_FALSE(t.WaitSteady([&] {
                      return t.Find("FIXTURE LEAVING").empty() && t.AnyText(0, 16) ? "farewell"
                                                                                   : "";
                  }).empty());
    t.Send(" ");
    EXPECT_EQ(t.WaitExit(), 0);
    ExpectFarewell(t);
    ExpectTerminalRestored(t);
}

TEST(TerminalEndToEnd, MissingArticleFileInAKittyTerminal) {
    TempDir dir; // no ARTICLES.DAT
    Terminal t(25, 80, true);
    t.Start(dir.path);
    // The farewell screen comes at once; a key press and release of the kitty protocol.
    ASSERT_FALSE(
        t.WaitSteady([&] { return t.AnyText(0, 16) ? std::string("shown") : ""; }, 1.2).empty());
    t.Send("\x1b[13u\x1b[13;1:3u");
    EXPECT_EQ(t.WaitExit(), 0);
    EXPECT_EQ(t.Row(0), FarewellText);
    // Standard output is this terminal: the message waited for the main screen.
    EXPECT_EQ(t.Row(1), "error, articles.dat not found.");
    ExpectTerminalRestored(t);
    // The probes' answers were used: keyboard flags pushed, palette by OSC 4 (16 colours a
    // sequence, as the test colours read back), synchronized output.
    EXPECT_EQ(t.Count("\x1b[>11u"), 1);
    EXPECT_GT(t.screen.paletteSequences, 0);
    EXPECT_GT(t.Count(";15;#"), 0);
    EXPECT_GT(t.Count("\x1b[?2026h"), 0);
    // The colours the terminal reported at the start were set back exactly; the colour stack
    // is not needed (it would hold the probes' test colours).
    EXPECT_EQ(t.Count("\x1b[#P"), 0);
    const VtermScreen fresh;
    for (int i = 0; i < 16; ++i) {
        const VTermColor now = t.screen.PaletteColour(i), then = fresh.PaletteColour(i);
        EXPECT_TRUE(now.rgb.red == then.rgb.red && now.rgb.green == then.rgb.green &&
                    now.rgb.blue == then.rgb.blue)
            << "colour " << i;
    }
}

TEST(TerminalEndToEnd, RedirectedStandardOutputKeepsTheMessage) {
    TempDir dir; // no ARTICLES.DAT
    const std::string log = dir.path + ".stdout";
    Terminal t(25, 80, false);
    t.Start(dir.path, log);
    ASSERT_FALSE(
        t.WaitSteady([&] { return t.AnyText(0, 16) ? std::string("shown") : ""; }, 1.2).empty());
    t.Send("\r");
    EXPECT_EQ(t.WaitExit(), 0);
    EXPECT_EQ(t.Row(0), FarewellText);
    EXPECT_EQ(t.Row(1), "") << "the message went to the file, not to the screen";
    FILE* in = std::fopen(log.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    char text[128] = {};
    const size_t got = std::fread(text, 1, sizeof text - 1, in);
    std::fclose(in);
    std::remove(log.c_str());
    EXPECT_EQ(std::string(text, got), "error, articles.dat not found.\r\n");
}

// A terminal whose answers come after the host stopped waiting for them (a slow link): they
// are still answers, and none of them reads as a key (the cursor position report, CSI 1;5R,
// is also how Ctrl-F3 comes).
TEST(TerminalEndToEnd, LateAnswersToTheProbesAreNoKeys) {
    TempDir dir; // no ARTICLES.DAT: the farewell screen waits for a key
    Terminal t(25, 80, false);
    t.answerDelay = 3.0;
    t.Start(dir.path);
    ASSERT_FALSE(
        t.WaitSteady([&] { return t.AnyText(0, 16) ? std::string("shown") : ""; }, 1.2).empty());
    // Long enough for the answers to arrive while the farewell screen waits for its key, and
    // for the fade-out, had they made one.
    const double until = Seconds() + 4.0;
    while (Seconds() < until && !t.exited) t.Pump(0.02);
    EXPECT_FALSE(t.exited) << "the answers were taken for a key";
    ExpectEndedByAKey(t);
}

TEST(TerminalEndToEnd, ATooSmallTerminalShowsANoticeUntilResized) {
    TempDir dir; // no ARTICLES.DAT: the farewell screen waits for a key
    Terminal t(20, 70, false);
    t.Start(dir.path);
    EXPECT_EQ(t.WaitSteady([&] { return t.Row(0); }, 0.5),
              "textzine needs 80x25; this terminal is 70x20.");
    // Keys typed now go nowhere: the program keeps waiting.
    t.Send("x");
    // Long enough for the exit handler's pause and fade-out, had the key reached it.
    t.WaitSteady([&] { return t.Row(0); }, 3.0);
    EXPECT_FALSE(t.exited);
    t.Resize(25, 80);
    // Repainted in full: the farewell screen, still waiting for its key.
    ASSERT_FALSE(t.WaitSteady([&] {
                      return t.Row(0).find("needs 80x25") == std::string::npos && t.AnyText(0, 16)
                                 ? std::string("shown")
                                 : "";
                  }).empty());
    ExpectEndedByAKey(t);
}

TEST(TerminalEndToEnd, CtrlCIsCtrlBreakAndEndsWithTheFarewell) {
    TempDir dir;
    WriteFixture(dir.path, 30);
    Terminal t(25, 80, false);
    t.Start(dir.path);
    ASSERT_FALSE(
        t.WaitSteady([&] { return t.AnyText(3, 20) ? std::string("intro") : ""; }, 0.2).empty());
    t.Send("\x03");
    // The exit handler runs: its farewell screen waits for a key; Ctrl-C again is one.
    ASSERT_FALSE(
        t.WaitSteady([&] { return t.AnyText(0, 2) ? t.Row(0) + t.Row(1) : ""; }, 1.2).empty());
    t.Send("\x03");
    EXPECT_EQ(t.WaitExit(), 255);
    ExpectFarewell(t);
    ExpectTerminalRestored(t);
}

TEST(TerminalEndToEnd, SignalsEndTheRun) {
    struct SignalCase {
        int signal;
        int exitCode;
        bool farewell;
    };
    for (const SignalCase& c :
         {SignalCase{SIGTERM, 255, true}, SignalCase{SIGINT, -2, true},
          SignalCase{SIGHUP, 129, false}, SignalCase{SIGSEGV, 128 + SIGSEGV, false}}) {
        SCOPED_TRACE(c.signal);
        TempDir dir;
        WriteFixture(dir.path, 30);
        Terminal t(25, 80, false);
        t.Start(dir.path);
        ASSERT_FALSE(t.WaitSteady([&] { return t.AnyText(3, 20) ? std::string("intro") : ""; }, 0.2)
                         .empty());
        kill(t.child, c.signal);
        if (c.exitCode == -2) { // SIGINT is Ctrl-Break: the farewell screen waits for a key
            ASSERT_FALSE(
                t.WaitSteady([&] { return t.AnyText(0, 2) ? t.Row(0) + t.Row(1) : ""; }, 1.2)
                    .empty());
            t.Send("q");
        }
        // SIGTERM and SIGHUP wait for no key; a crash signal puts the terminal back and then
        // ends the program as it would have.
        EXPECT_EQ(t.WaitExit(10), c.exitCode == -2 ? 255 : c.exitCode);
        if (c.farewell) ExpectFarewell(t);
        ExpectTerminalRestored(t);
    }
}

// Lets time pass without reading what the program writes.
void Idle(double seconds) {
    poll(nullptr, 0, static_cast<int>(seconds * 1000));
}

// The terminal closed under the program (the window shut): the run ends at once, quietly,
// with 129, whether the program sleeps between frames (the intro) or waits for a key (the
// farewell screen of a run without ARTICLES.DAT).
TEST(TerminalEndToEnd, AClosedTerminalEndsTheRunAtOnce) {
    for (const bool waitingForAKey : {false, true}) {
        SCOPED_TRACE(waitingForAKey ? "waiting for a key" : "between frames");
        TempDir dir;
        if (!waitingForAKey) WriteFixture(dir.path, 30);
        Terminal t(25, 80, false);
        t.Start(dir.path);
        ASSERT_FALSE(t.WaitSteady([&] {
                          return t.AnyText(waitingForAKey ? 0 : 3, waitingForAKey ? 16 : 20)
                                     ? std::string("shown")
                                     : "";
                      }).empty());
        close(t.master);
        t.master = -1;
        const double start = Seconds();
        while (!t.exited && Seconds() - start < 10) {
            t.Reap();
            Idle(0.01);
        }
        ASSERT_TRUE(t.exited) << "still running after the terminal closed";
        ASSERT_TRUE(WIFEXITED(t.status));
        EXPECT_EQ(WEXITSTATUS(t.status), 129);
    }
}

// Waits for the farewell screen of a run without ARTICLES.DAT, which waits for a key.
bool FarewellScreenShown(Terminal& t, double limit = 20) {
    return !t.WaitSteady([&] { return t.AnyText(0, 16) ? std::string("shown") : ""; }, 0.4, limit)
                .empty();
}

TEST(TerminalEndToEnd, StopsAndContinuesInAnyOrderLeaveTheTerminalRight) {
    TempDir dir; // no ARTICLES.DAT: the farewell screen waits for a key
    Terminal t(25, 80, false);
    t.jobControl = true;
    t.Start(dir.path);
    ASSERT_FALSE(t.job <= 0);
    ASSERT_TRUE(FarewellScreenShown(t));

    // A stop gives the terminal back as it was found while the program is stopped.
    kill(t.job, SIGTSTP);
    ASSERT_TRUE(t.WaitJobState('T', true)) << "not stopped";
    t.Pump(0.1);
    EXPECT_TRUE(t.LastIsSet("\x1b[?1049l", "\x1b[?1049h")) << "the alternate screen was left";
    EXPECT_TRUE(t.screen.cursorVisible);
    kill(t.job, SIGCONT);
    ASSERT_TRUE(t.WaitJobState('T', false));
    EXPECT_TRUE(FarewellScreenShown(t)) << "redrawn on continuing\n" << t.Screen();
    EXPECT_TRUE(t.LastIsSet("\x1b[?1049h", "\x1b[?1049l"));

    // Stops and continues 50 ms apart, each continue a different time after its stop (at
    // once, before the program has looked, while it is stopping, after it stopped); the last
    // ones while the terminal takes no output (a slow link), so that they come while the
    // program is held in a write.
    const double gaps[] = {0, 0.001, 0.005, 0.02};
    for (int pair = 0; pair < 30; ++pair) {
        const bool stalled = pair >= 20;
        kill(t.job, SIGTSTP);
        const double stopAt = Seconds();
        while (Seconds() - stopAt < gaps[pair % 4]) stalled ? Idle(0.001) : t.Pump(0.001);
        kill(t.job, SIGCONT);
        while (Seconds() - stopAt < 0.05) stalled ? Idle(0.005) : t.Pump(0.005);
    }
    // The last continue holds: the program runs, on its own screen, and takes keys.
    t.Pump(0.5);
    EXPECT_NE(t.JobState(), 'T') << "left stopped";
    kill(t.job, SIGCONT); // lets the rest of the test end should it be stopped
    EXPECT_TRUE(FarewellScreenShown(t)) << t.Screen();
    EXPECT_TRUE(t.LastIsSet("\x1b[?1049h", "\x1b[?1049l"));

    // Stopped where it cannot see it (SIGSTOP) while the shell draws over the screen: the
    // continue redraws it.
    const std::string before = t.Screen();
    kill(t.job, SIGSTOP);
    ASSERT_TRUE(t.WaitJobState('T', true));
    t.screen.Feed("\x1b[2J\x1b[Hshell$ fg");
    kill(t.job, SIGCONT);
    EXPECT_EQ(t.WaitSteady([&] { return t.Screen(); }), before);
    ExpectEndedByAKey(t, "error, articles.dat not found.");
}

TEST(TerminalEndToEnd, CtrlZSuspendsUntilContinuedAndRedrawsInFull) {
    TempDir dir; // no ARTICLES.DAT: the farewell screen waits for a key
    Terminal t(25, 80, false);
    t.jobControl = true;
    t.Start(dir.path);
    ASSERT_TRUE(FarewellScreenShown(t));
    const std::string before = t.Screen();
    t.Send("\x1a");
    ASSERT_TRUE(t.WaitJobState('T', true)) << "Ctrl-Z did not stop the program";
    t.Pump(0.1);
    EXPECT_TRUE(t.LastIsSet("\x1b[?1049l", "\x1b[?1049h")) << "the alternate screen was left";
    EXPECT_TRUE(t.LastIsSet("\x1b[?2004l", "\x1b[?2004h")) << "bracketed paste off";
    EXPECT_TRUE(t.screen.cursorVisible);
    // What the shell shows meanwhile is gone once the program continues.
    t.screen.Feed("\x1b[?1049h\x1b[2J\x1b[Hshell$ fg");
    kill(t.job, SIGCONT);
    ASSERT_TRUE(t.WaitJobState('T', false));
    EXPECT_EQ(t.WaitSteady([&] { return t.Screen(); }), before);
    ExpectEndedByAKey(t);
}

// A paste is no keys; a flood of keys (a paste where the terminal does not mark pastes) gives
// the PC what its key buffer holds, and a Ctrl-C behind it takes effect at once.
TEST(TerminalEndToEnd, PastesAndFloodsHoldNothingBack) {
    TempDir dir;
    WriteFixture(dir.path, 120);
    Terminal t(25, 80, false);
    t.Start(dir.path);
    ASSERT_FALSE(LeaveTheIntro(t).empty()) << "no main menu";
    t.Send("\r");
    ASSERT_FALSE(t.WaitSteady([&] { return t.Lit("ROW 001"); }).empty());
    EXPECT_NE(t.raw.find("\x1b[?2004h"), std::string::npos) << "bracketed paste on";

    // A paste of keys, Enter and Esc among them: the viewer does not move nor end.
    std::string pasted = "\x1b[200~";
    for (int i = 0; i < 500; ++i) pasted += "\x1b[B\r";
    pasted += "\x1b\x1b[201~";
    t.Send(pasted);
    EXPECT_EQ(t.WaitSteady([&] { return t.TopNewsRow(); }, 0.6), "001");
    t.Send("\x1b[B");
    EXPECT_EQ(t.WaitSteady([&] { return t.TopNewsRow(); }, 0.5), "002");

    // Back in the menu, 8,000 bytes of keys and then Ctrl-C: the exit handler's farewell
    // screen comes at once, not after the keys have been played.
    t.Send("\x1b");
    ASSERT_FALSE(t.WaitSteady([&] { return t.Lit("The News"); }).empty());
    std::string flood;
    for (int i = 0; i < 2000; ++i) flood += i % 2 ? "\x1b[A" : "\x1b[B";
    flood += std::string(2000 - 4, 'x') + "\x03";
    t.Send(flood);
    const double sent = Seconds();
    ASSERT_FALSE(t.WaitSteady(
                      [&] {
                          return t.Find("The News").empty() && t.AnyText(0, 2) ? t.Row(0) + t.Row(1)
                                                                               : "";
                      },
                      1.2, 20)
                     .empty());
    EXPECT_LT(Seconds() - sent, 15) << "the keys were played before the Ctrl-C";
    t.Send("\x03");
    EXPECT_EQ(t.WaitExit(), 255);
    ExpectFarewell(t);
    ExpectTerminalRestored(t);
}

// An ARTICLES.DAT that is a FIFO with no writer is no article file: the reader goes on as
// without one, inside its screen, where the keys work, instead of waiting in the open.
TEST(TerminalEndToEnd, AFifoForTheArticleFileDoesNotBlock) {
    TempDir dir;
    ASSERT_EQ(mkfifo((dir.path + "/ARTICLES.DAT").c_str(), 0600), 0) << std::strerror(errno);
    Terminal t(25, 80, false);
    t.Start(dir.path);
    ASSERT_TRUE(FarewellScreenShown(t, 10)) << t.Screen();
    ExpectEndedByAKey(t, "error, articles.dat not found.");
}

// Once the terminal is given back at the end, its signal keys work again; one still coming
// (a key held down, the rest of a paste) cannot change how the program ends.
TEST(TerminalEndToEnd, SignalKeysAfterTheEndLeaveTheExitStatus) {
    TempDir dir; // no ARTICLES.DAT: the farewell screen waits for a key
    Terminal t(25, 80, false);
    t.Start(dir.path);
    ASSERT_TRUE(FarewellScreenShown(t));
    // The key that ends the wait, then Ctrl-\ over and over until the end: a key while the
    // program runs, the quit signal's key once the terminal is the shell's again.
    t.Send("\r");
    const double start = Seconds();
    while (!t.exited && Seconds() - start < 20) {
        t.Send("\x1c");
        t.Pump(0.0002);
    }
    EXPECT_EQ(t.WaitExit(), 0);
}

// The reader ends with status 1 after one line, and nothing was sent to the terminal: no
// escape sequence, no mode changed.
void ExpectRefusedUntouched(Terminal& t) {
    EXPECT_EQ(t.WaitExit(), 1);
    EXPECT_EQ(t.raw.find('\x1b'), std::string::npos) << t.raw;
    EXPECT_EQ(t.raw.find("textzine: "), 0u) << t.raw;
    EXPECT_EQ(t.raw.find('\n'), t.raw.size() - 1) << t.raw;
}

TEST(TerminalEndToEnd, ATerminalThatCannotDrawIsRefusedUntouched) {
    for (const char* term : {static_cast<const char*>(nullptr), "", "dumb", "glasstty"}) {
        SCOPED_TRACE(term ? term : "(not set)");
        TempDir dir;
        WriteFixture(dir.path, 30);
        Terminal t(25, 80, false);
        t.term = term;
        t.Start(dir.path);
        ExpectRefusedUntouched(t);
    }
}

// A frame log that cannot be written, or is not a regular file (the terminal itself, a
// device), is refused as a terminal that cannot draw is: one line, nothing sent.
TEST(TerminalEndToEnd, AFrameLogThatIsNoFileIsRefusedUntouched) {
    TempDir dir;
    WriteFixture(dir.path, 30);
    const std::string missing = dir.path + "/no/such/folder/frames.log";
    for (const char* path : {"", "/dev/tty", "/dev/null", missing.c_str()}) {
        SCOPED_TRACE(path);
        Terminal t(25, 80, false);
        t.frameLog = path;
        t.Start(dir.path);
        ExpectRefusedUntouched(t);
        EXPECT_NE(t.raw.find("frame log"), std::string::npos) << t.raw;
    }
}

// The frame log of a run: every line a kind this host writes, at a moment of the clock the
// test reads too, in order; the frames' text is the screen's; a tap is given to the PC as
// its make and its release, and exactly one read of the keyboard port comes between them.
TEST(TerminalEndToEnd, TheFrameLogTellsFramesKeysAndReads) {
    TempDir dir;
    WriteFixture(dir.path, 60);
    const std::string logPath = dir.path + "/frames.log";
    Terminal t(25, 80, false);
    t.frameLog = logPath.c_str();
    const double started = Seconds();
    t.Start(dir.path);
    ASSERT_FALSE(LeaveTheIntro(t).empty()) << "no main menu";
    t.Send("\r");
    ASSERT_FALSE(t.WaitSteady([&] { return t.Lit("ROW 001"); }).empty());
    t.Send("\x1b[B");
    EXPECT_EQ(t.WaitSteady([&] { return t.TopNewsRow(); }, 0.5), "002");
    kill(t.child, SIGTERM); // the orderly end, without waiting for keys
    ASSERT_EQ(t.WaitExit(), 255);
    const double ended = Seconds();

    std::ifstream in(logPath);
    std::string line;
    double last = started;
    size_t frameBytes = 0;
    int frames = 0;
    // Where the tap shows: the last frame of row 1 at the viewer's top, its make and release,
    // the reads between, the first frame of row 2.
    enum { BeforeTap, Made, Released, Moved } tap = BeforeTap;
    int readsSeeingTheMake = 0;
    bool tapBytesRead = false;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::stringstream split(line);
        for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
        ASSERT_GE(fields.size(), 2u) << line;
        const double at = std::stod(fields[1]) / 1e6;
        EXPECT_GE(at, last) << line;
        EXPECT_LE(at, ended) << line;
        last = at;
        const std::string& kind = fields[0];
        if (kind == "frame") {
            // BYTES, HASH and the 25 rows (a blank row at the end leaves no field).
            ASSERT_GE(fields.size(), 4u) << line;
            ASSERT_LE(fields.size(), 29u) << line;
            EXPECT_EQ(fields[3].size(), 8u) << line;
            frameBytes += std::stoul(fields[2]);
            ++frames;
            const std::string top = fields.size() > 12 ? fields[12] : "";
            if (tap == Released && top == "  ROW 002") tap = Moved;
        } else if (kind == "key") {
            ASSERT_EQ(fields.size(), 3u) << line;
            if (tap == BeforeTap && tapBytesRead && fields[2] == "50") tap = Made;
            if (tap == Made && fields[2] == "d0") tap = Released;
        } else if (kind == "input") {
            ASSERT_EQ(fields.size(), 3u) << line;
            if (fields[2] == "1b5b42") tapBytesRead = true;
        } else {
            ASSERT_EQ(kind, "read") << line;
            if (tap == Made) ++readsSeeingTheMake;
        }
    }
    EXPECT_GT(frames, 0);
    EXPECT_LE(frameBytes, t.raw.size()); // the frames, and also the probes and modes
    EXPECT_TRUE(tapBytesRead);
    EXPECT_EQ(tap, Moved);
    EXPECT_EQ(readsSeeingTheMake, 1);
}

// Terminals that cannot run here, from their documented behaviour: the path the reader
// picks for each, and why.
// - macOS Terminal answers DA1, no colour query, ignores OSC 4, draws 256 colours: with no
//   colour answered it gets 256 colours (its TERM, xterm-256color, declares them).
// - Windows Terminal answers the colour queries and applies them: palette mode, 16 pairs;
//   it reports win32-input-mode, which is set, so keys come with their releases.
// - PuTTY answers DA1 but no colour query, applies OSC 4, calls itself TERM=xterm: with no
//   colour answered it is not taken to apply OSC 4, and xterm's terminfo declares 8 colours:
//   those, bright as bold.
// - A terminal that answers nothing: 256 colours, after at most a second of probes.
const TerminalFamily MacTerminal{"macOS Terminal",
                                 "xterm-256color",
                                 "\x1b[?1;2c",
                                 "\x1b[>1;95;0c",
                                 nullptr,
                                 false,
                                 false,
                                 true,
                                 false,
                                 true};
const TerminalFamily WindowsTerminal{"Windows Terminal",
                                     "xterm-256color",
                                     "\x1b[?61;6;7;14;21;22;23;24;28;32;42c",
                                     "\x1b[>0;10;1c",
                                     nullptr,
                                     true,
                                     true,
                                     true,
                                     true,
                                     false};
const TerminalFamily Putty{"PuTTY", "xterm", "\x1b[?6c", "\x1b[>0;136;0c", nullptr, false, true,
                           true,    false,   true};
const TerminalFamily Silent{"a terminal that answers nothing",
                            "xterm-256color",
                            nullptr,
                            nullptr,
                            nullptr,
                            false,
                            false,
                            false,
                            false,
                            false};

enum class Path { Palette16Pairs, Colours256, Colours8Bold };
struct FamilyCase {
    const char* id;
    const TerminalFamily* family;
    Path path;
    bool releases; // keys come with their releases
    int rows;      // at the start (80 columns); one of 24 grows when asked
};
const FamilyCase familyCases[] = {
    {"MacTerminal", &MacTerminal, Path::Colours256, false, 24},
    {"WindowsTerminal", &WindowsTerminal, Path::Palette16Pairs, true, 25},
    {"Putty", &Putty, Path::Colours8Bold, false, 24},
    {"Silent", &Silent, Path::Colours256, false, 25},
};

class SimulatedFamily : public ::testing::TestWithParam<FamilyCase> {};

TEST_P(SimulatedFamily, GetsThePathItsAnswersGive) {
    const FamilyCase& c = GetParam();
    {
        TempDir dir;
        WriteFixture(dir.path, 120);
        Terminal t(c.rows, 80, false);
        t.family = c.family;
        t.term = c.family->term;
        const double started = Seconds();
        t.Start(dir.path);
        // A fade in 8 colours shows its steps alike for a while: each screen is taken as
        // shown once it has not changed for longer than a fade lasts.
        const double Faded = c.path == Path::Colours8Bold ? 1.2 : 0.4;
        ASSERT_FALSE(t.WaitSteady([&] { return t.FirstLit(3, 20); }, Faded).empty()) << t.Screen();
        // At most a second of probes, however little the terminal answers.
        EXPECT_LT(Seconds() - started, 6.0);
        const bool paletteSet = t.raw.find(";15;#") != std::string::npos;
        EXPECT_EQ(paletteSet, c.path == Path::Palette16Pairs);
        EXPECT_EQ(t.raw.find("\x1b[38;5;") != std::string::npos, c.path == Path::Colours256);
        EXPECT_EQ(t.Count("\x1b[38;2;") + t.Count("\x1b[48;2;"), 1) << "the probe's alone";
        EXPECT_EQ(t.raw.find("\x1b[1;3") != std::string::npos, c.path == Path::Colours8Bold);
        EXPECT_EQ(t.LastIsSet("\x1b[?9001h", "\x1b[?9001l"), c.releases);

        t.Send(t.Enter());
        ASSERT_FALSE(t.WaitSteady([&] { return t.Lit("The News"); }, Faded).empty()) << t.Screen();
        t.Send(t.Enter());
        ASSERT_FALSE(t.WaitSteady([&] { return t.Lit("ROW 001"); }, Faded).empty()) << t.Screen();
        // Down held for a second: the press, the terminal's initial delay, its repeats 30 a
        // second; then the release (nothing, on a legacy terminal).
        const std::string down = t.Key("\x1b[B", 40, 0x50, 0, true, true);
        t.Send(down);
        double until = Seconds() + 0.4;
        while (Seconds() < until) t.Pump(0.01);
        for (int i = 0; i < 20; ++i) {
            t.Send(down);
            const double next = Seconds() + 1.0 / 30;
            while (Seconds() < next) t.Pump(0.005);
        }
        t.Send(t.Key("\x1b[B", 40, 0x50, 0, true, false));
        const int atLetGo = std::stoi("0" + t.TopNewsRow());
        const int stopped = std::stoi("0" + t.WaitSteady([&] { return t.TopNewsRow(); }, 0.5));
        EXPECT_GE(stopped, 1 + 1 + 20) << "held: one row per frame";
        // The release itself comes where the terminal reports it; a legacy terminal's is
        // known a repeat interval and a half after its last repeat.
        EXPECT_LE(stopped - atLetGo, c.releases ? 2 : 6);

        t.Send(t.Escape());
        ASSERT_FALSE(t.WaitSteady([&] { return t.Lit("The News"); }, Faded).empty()) << t.Screen();
        t.Send(t.Escape());
        ASSERT_FALSE(t.WaitSteady([&] { return t.Lit("FIXTURE LEAVING"); }, Faded).empty());
        t.Send(t.Escape());
        ASSERT_FALSE(t.WaitSteady(
                          [&] {
                              return t.Find("FIXTURE LEAVING").empty() && t.AnyText(0, 16)
                                         ? "farewell"
                                         : "";
                          },
                          Faded)
                         .empty());
        t.Send(t.Enter());
        EXPECT_EQ(t.WaitExit(), 0);
        ExpectFarewell(t);
        ExpectTerminalRestored(t);
        EXPECT_EQ(t.Count("\x1b[?9001h"), t.Count("\x1b[?9001l"));
        // Grown to 80x25 when asked, and given its own size back at the end.
        EXPECT_EQ(t.Count("\x1b[8;25;80t"), c.rows < 25 ? 1 : 0);
        EXPECT_EQ(t.rows, c.rows);
    }
}

INSTANTIATE_TEST_SUITE_P(Families, SimulatedFamily, ::testing::ValuesIn(familyCases),
                         [](const ::testing::TestParamInfo<FamilyCase>& info) {
                             return std::string(info.param.id);
                         });

// Windows Terminal's key reports are turned off on every way out and on again after a stop:
// a Ctrl-Z (itself a win32 key), a continue, a SIGTERM.
TEST(TerminalEndToEnd, Win32InputModeIsOffOnEveryWayOut) {
    TempDir dir; // no ARTICLES.DAT: the farewell screen waits for a key
    Terminal t(25, 80, false);
    t.family = &WindowsTerminal;
    t.jobControl = true;
    t.Start(dir.path);
    ASSERT_TRUE(FarewellScreenShown(t));
    ASSERT_TRUE(t.LastIsSet("\x1b[?9001h", "\x1b[?9001l"));
    t.Send("\x1b[90;44;26;1;8;1_"); // Ctrl-Z down (left Ctrl held)
    ASSERT_TRUE(t.WaitJobState('T', true)) << "Ctrl-Z did not stop the program";
    t.Pump(0.1);
    EXPECT_TRUE(t.LastIsSet("\x1b[?9001l", "\x1b[?9001h")) << "off while stopped";
    kill(t.job, SIGCONT);
    ASSERT_TRUE(t.WaitJobState('T', false));
    t.WaitSteady([&] { return t.AnyText(0, 16) ? std::string("shown") : ""; });
    EXPECT_TRUE(t.LastIsSet("\x1b[?9001h", "\x1b[?9001l")) << "on again";
    kill(t.job, SIGTERM); // the run was ending already (no article file): its own status
    EXPECT_EQ(t.WaitExit(), 0);
    EXPECT_TRUE(t.LastIsSet("\x1b[?9001l", "\x1b[?9001h")) << "off at the end";
    ExpectTerminalRestored(t);
}

} // namespace
