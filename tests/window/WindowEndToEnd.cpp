// textzine-window in a real X server: Xvfb, started by each test and stopped after it, with no
// window manager. xdotool focuses the window and types the keys; `import` takes the window's
// picture, which must equal, pixel for pixel, what textzine-sim --png draws for the same keys.
// Every wait is bounded; the tests skip only where no X server can be started.
#include "hosts/common/CellDrawing.h"
#include "hosts/common/Cp437.h"
#include "hosts/common/StartScreen.h"
#include "tests/support/FaceFixture.h"
#include "tests/support/PsfFile.h"
#include "tests/support/SimRun.h"
#include "toolkit/machine/MachineHost.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

// WindowManager.cpp
bool SendCloseRequest(const char* display, unsigned long window);
bool DropFile(const char* display, unsigned long target, const std::string& path, std::string& why);
bool TakeFocusAway(const char* display);
struct WindowRectangle {
    int x, y, width, height;
};
// False while the window is not mapped.
bool WindowPlace(const char* display, unsigned long window, WindowRectangle& place,
                 WindowRectangle& screen);

namespace {

namespace fs = std::filesystem;

constexpr int Width = 720, Height = 400;

int64_t NowMicros() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

void PauseMillis(int millis) {
    timespec t{millis / 1000, (millis % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

// The PC's 70 Hz frames, as the host's trace counts them.
int64_t FrameAt(int64_t micros) {
    int64_t frame = micros * 70 / 1000000;
    while ((frame + 1) * 1000000 / 70 <= micros) ++frame;
    return frame;
}

// Runs a shell command with a time limit; returns its standard output (and its standard error
// with `errors`).
std::string Command(const std::string& command, int* status = nullptr, bool errors = false) {
    const std::string bounded = "timeout 10 " + command + (errors ? " 2>&1" : " 2>/dev/null");
    FILE* pipe = popen(bounded.c_str(), "r");
    std::string out;
    if (!pipe) return out;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
    const int raw = pclose(pipe);
    if (status) *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

// --- the X server
// ----------------------------------------------------------------------------------

struct XServer {
    pid_t pid = -1;
    std::string display;
};

bool StartXvfb(XServer& server, std::string& why, const char* size = "1600x1200x24") {
    int fds[2];
    if (pipe(fds) != 0) {
        why = "no pipe";
        return false;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", size, "-nolisten", "tcp",
               "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        why = "cannot fork";
        return false;
    }
    server.pid = pid;
    std::string number;
    const int64_t until = NowMicros() + 10000000;
    while (NowMicros() < until) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 200) <= 0) {
            int status;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                server.pid = -1;
                break;
            }
            continue;
        }
        char c;
        if (read(fds[0], &c, 1) != 1) break;
        if (c == '\n') break;
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
        why = "Xvfb could not be started (is the xvfb package installed?)";
        return false;
    }
    server.display = ":" + number;
    return true;
}

void StopXvfb(XServer& server) {
    if (server.pid <= 0) return;
    kill(server.pid, SIGTERM);
    for (int i = 0; i < 50; ++i) {
        if (waitpid(server.pid, nullptr, WNOHANG) == server.pid) {
            server.pid = -1;
            return;
        }
        PauseMillis(50);
    }
    kill(server.pid, SIGKILL);
    waitpid(server.pid, nullptr, 0);
    server.pid = -1;
}

// --- pictures ------------------------------------------------------------------------------------

bool ReadPng(const fs::path& path, std::vector<uint8_t>& rgb) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    rgb.assign(PNG_IMAGE_SIZE(image), 0);
    const bool ok = png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) != 0;
    const bool right = image.width == Width && image.height == Height;
    png_image_free(&image);
    return ok && right;
}

// How many pixels differ, and where the first one is, in pictures `width` pixels wide.
std::string Difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b,
                       int width = Width) {
    if (a.size() != b.size()) {
        return "sizes differ: " + std::to_string(a.size()) + " and " + std::to_string(b.size());
    }
    size_t count = 0, first = 0;
    for (size_t p = 0; p + 2 < a.size(); p += 3) {
        if (a[p] != b[p] || a[p + 1] != b[p + 1] || a[p + 2] != b[p + 2]) {
            if (count++ == 0) first = p / 3;
        }
    }
    if (count == 0) return "";
    return std::to_string(count) + " pixels differ, the first at x " +
           std::to_string(first % width) + ", y " + std::to_string(first / width);
}

// The window's picture of the PC's start screen with `lines` printed under it, as DOS prints
// them, in the console font, the cursor in its dark phase.
std::vector<uint8_t> StartScreenWith(const std::vector<std::string>& lines) {
    MachineReset();
    DrawStartScreen();
    for (const std::string& line : lines) {
        for (char c : line) ConsoleDeviceWrite(static_cast<uint8_t>(c));
        ConsoleDeviceWrite('\r');
        ConsoleDeviceWrite('\n');
    }
    DisplayState display;
    CaptureDisplay(display);
    display.cursorBlinkOn = false;
    ScreenFont font;
    std::string error;
    if (!LoadScreenFont(DefaultScreenFont, font, error)) return {};
    return DrawDisplay(display, font).pixels;
}

// --- the window ----------------------------------------------------------------------------------

class WindowRun {
  public:
    WindowRun(const XServer& server, const fs::path& dir) : display_(server.display), dir_(dir) {}
    ~WindowRun() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    // Starts textzine-window at scale 1 (and `extra` arguments) and waits (bounded) for its
    // window.
    bool Start(std::string& why, const std::vector<std::string>& extra = {}) {
        std::vector<std::string> arguments = {TEXTZINE_WINDOW, "--scale", "1", "--trace",
                                              "trace.txt"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        pid_ = fork();
        if (pid_ == 0) {
            if (chdir(dir_.c_str()) != 0) _exit(126);
            int out = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int ends[2];
            if (closedStdout_ && pipe(ends) == 0) { // a pipe nobody reads any more
                close(ends[0]);
                out = ends[1];
            }
            dup2(out, 1);
            dup2(err, 2);
            setenv("DISPLAY", display_.c_str(), 1);
            if (sdlChooses_) {
                // As from a desktop: SDL picks its driver, and there is no Wayland.
                unsetenv("SDL_VIDEODRIVER");
                unsetenv("WAYLAND_DISPLAY");
                unsetenv("XDG_RUNTIME_DIR");
            } else {
                setenv("SDL_VIDEODRIVER", "x11", 1);
            }
            setenv("SDL_RENDER_DRIVER", "software", 1);
            // In a sanitizer build: the window system's libraries, which SDL loads and unloads,
            // leave allocations behind that LeakSanitizer can no longer name; the other checks
            // stay on.
            setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
            std::vector<char*> argv;
            for (std::string& a : arguments) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(TEXTZINE_WINDOW, argv.data());
            _exit(127);
        }
        const int64_t until = NowMicros() + 10000000;
        while (NowMicros() < until) {
            const std::string found =
                Command("env DISPLAY=" + display_ + " xdotool search --onlyvisible --pid " +
                        std::to_string(pid_));
            if (!found.empty()) {
                window_ = found.substr(0, found.find('\n'));
                break;
            }
            if (Ended()) break;
            PauseMillis(100);
        }
        if (window_.empty()) {
            why = "no window appeared: " + ReadAll(dir_ / "stderr.txt");
            return false;
        }
        X("mousemove --window " + window_ + " 20 20");
        X("windowfocus " + window_);
        return true;
    }

    void X(const std::string& arguments) {
        Command("env DISPLAY=" + display_ + " xdotool " + arguments);
    }

    // The window's picture, or empty when it cannot be taken.
    std::vector<uint8_t> Picture() {
        const fs::path raw = dir_ / "window.rgb";
        fs::remove(raw);
        Command("env DISPLAY=" + display_ + " import -window " + window_ +
                " -depth 8 rgb:" + raw.string());
        const std::string bytes = ReadAll(raw);
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }

    // Waits until the window shows `expected` (bounded): "" when it did, else the last
    // difference.
    std::string WaitForPicture(const std::vector<uint8_t>& expected, int seconds = 15,
                               int width = Width) {
        std::string last = "no picture taken";
        const int64_t until = NowMicros() + seconds * 1000000LL;
        while (NowMicros() < until) {
            last = Difference(Picture(), expected, width);
            if (last.empty()) return "";
            PauseMillis(50);
        }
        return last;
    }

    // The close button.
    void Close() { SendCloseRequest(display_.c_str(), std::stoul(window_)); }
    // Standard output goes to a pipe whose reader is gone.
    void CloseStdout() { closedStdout_ = true; }
    // SDL chooses its video driver, as when started from a desktop.
    void LetSdlChoose() { sdlChooses_ = true; }
    void Signal(int number) {
        if (pid_ > 0) kill(pid_, number);
    }
    // Another window takes the keyboard.
    void LoseFocus() { TakeFocusAway(display_.c_str()); }
    const std::string& Window() const { return window_; }

    bool Ended() {
        if (pid_ <= 0) return true;
        int raw;
        if (waitpid(pid_, &raw, WNOHANG) != pid_) return false;
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        pid_ = -1;
        return true;
    }

    // The exit status, waiting at most `seconds`; -1 when the process did not end.
    int WaitForExit(int seconds) {
        const int64_t until = NowMicros() + seconds * 1000000LL;
        while (!Ended() && NowMicros() < until) PauseMillis(20);
        return pid_ > 0 ? -1 : status_;
    }

    std::string Trace() { return ReadAll(dir_ / "trace.txt"); }
    std::string Stdout() { return ReadAll(dir_ / "stdout.txt"); }
    std::string Stderr() { return ReadAll(dir_ / "stderr.txt"); }
    // Waits (bounded) until standard error is `text`.
    bool WaitForStderr(const std::string& text) {
        const int64_t until = NowMicros() + 5000000;
        while (Stderr() != text && NowMicros() < until) PauseMillis(20);
        return Stderr() == text;
    }

  private:
    std::string display_;
    fs::path dir_;
    pid_t pid_ = -1;
    int status_ = -1;
    bool closedStdout_ = false;
    bool sdlChooses_ = false;
    std::string window_;
};

// What the window host's trace says: when the PC got each keyboard byte, and the PC frames of
// the presents that changed the picture.
struct TraceSummary {
    std::vector<std::pair<int64_t, std::string>> bytes; // host clock, the byte in hex
    std::vector<int64_t> shownFrames;
    int64_t LastByte(const std::string& hex) const {
        int64_t at = -1;
        for (const auto& b : bytes) {
            if (b.second == hex) at = b.first;
        }
        return at;
    }
    int64_t FirstByte(const std::string& hex) const {
        for (const auto& b : bytes) {
            if (b.second == hex) return b.first;
        }
        return -1;
    }
};

TraceSummary ReadTrace(const std::string& text) {
    TraceSummary summary;
    std::istringstream trace(text);
    std::string line;
    while (std::getline(trace, line)) {
        long long micros = 0, frame = 0;
        int rects = 0;
        char word[16] = {};
        if (std::sscanf(line.c_str(), "%lld byte %15s", &micros, word) == 2) {
            summary.bytes.push_back({micros, word});
        } else if (std::sscanf(line.c_str(), "%lld present %lld %d", &micros, &frame, &rects) ==
                   3) {
            summary.shownFrames.push_back(frame);
        }
    }
    return summary;
}

// A step of a run: a key, and the name of the sim's shot of the screen at rest after it.
struct Step {
    const char* key; // xdotool's name; nullptr for none
    const char* sim; // the virtual host's name
    const char* what;
};

class WindowEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        if (!StartXvfb(server_, why)) GTEST_SKIP() << "no X server for the window: " << why;
        dir_ = MakeRunDir();
        fs::copy_file(TEXTZINE_SAMPLE_ARTICLES, dir_ / "ARTICLES.DAT");
    }
    void TearDown() override {
        StopXvfb(server_);
        if (!dir_.empty() && !HasFailure()) fs::remove_all(dir_);
    }

    // The screens textzine-sim --png draws at rest after each step's key.
    std::vector<std::vector<uint8_t>> SimPictures(const std::vector<Step>& steps) {
        std::string script = "frames 250\n";
        for (size_t i = 0; i < steps.size(); ++i) {
            if (steps[i].sim) script += std::string("tap ") + steps[i].sim + "\nframes 300\n";
            script += "shot step" + std::to_string(i) + "\n";
        }
        const SimResult sim = RunSim(dir_, script, "", "--png");
        EXPECT_NE(sim.status, -1) << "textzine-sim did not end";
        std::vector<std::vector<uint8_t>> pictures(steps.size());
        for (size_t i = 0; i < steps.size(); ++i) {
            EXPECT_TRUE(ReadPng(dir_ / "out" / ("step" + std::to_string(i) + ".png"), pictures[i]))
                << "textzine-sim drew no picture of step " << i;
        }
        return pictures;
    }

    // Types each step's key and waits until the window shows the sim's picture of it.
    void Walk(WindowRun& run, const std::vector<Step>& steps,
              const std::vector<std::vector<uint8_t>>& expected) {
        for (size_t i = 0; i < steps.size(); ++i) {
            if (steps[i].key) run.X(std::string("key ") + steps[i].key);
            const std::string difference = run.WaitForPicture(expected[i]);
            ASSERT_EQ(difference, "") << "step " << i << ", " << steps[i].what;
            PauseMillis(SettleMillis);
        }
    }

    // The sim's pictures of `steps` into `expected`, then the window started: false, the test
    // failed, when either cannot be had.
    bool Start(WindowRun& run, const std::vector<Step>& steps,
               std::vector<std::vector<uint8_t>>& expected) {
        expected = SimPictures(steps);
        if (HasFailure()) return false;
        std::string why;
        const bool started = run.Start(why);
        EXPECT_TRUE(started) << why;
        return started;
    }

    // Started as above, then walked through `steps`: false, the test failed, where any of it
    // fails.
    bool StartAndWalk(WindowRun& run, const std::vector<Step>& steps,
                      std::vector<std::vector<uint8_t>>& expected) {
        if (!Start(run, steps, expected)) return false;
        Walk(run, steps, expected);
        return !HasFailure();
    }

    // The window started and showing the intro as the sim draws it, whose picture goes into
    // `intro`: false, the test failed, when it cannot be had.
    bool StartAtTheIntro(WindowRun& run, std::vector<uint8_t>& intro) {
        std::vector<std::vector<uint8_t>> expected;
        if (!Start(run, {{nullptr, nullptr, "the intro"}}, expected)) return false;
        intro = expected[0];
        const std::string difference = run.WaitForPicture(intro);
        EXPECT_EQ(difference, "") << "the intro";
        return difference.empty();
    }

    // Presses Down over the settled intro and holds it for `millis`.
    void HoldDown(WindowRun& run, int millis) {
        PauseMillis(SettleMillis);
        run.X("keydown Down");
        PauseMillis(millis);
    }

    // After `millis`, the viewer has scrolled away from the intro and stands still (`moving`
    // names the fault where it does not).
    void ExpectScrolledAndStill(WindowRun& run, const std::vector<uint8_t>& intro, int millis,
                                const char* moving) {
        PauseMillis(millis);
        const std::vector<uint8_t> after = run.Picture();
        PauseMillis(300);
        EXPECT_EQ(Difference(run.Picture(), after), "") << moving;
        EXPECT_NE(Difference(after, intro), "") << "the intro did not scroll";
    }

    // Long enough for the end of a fade that no longer changes the picture, so that the next
    // key finds the reader reading keys.
    static constexpr int SettleMillis = 600;

    XServer server_;
    fs::path dir_;
};

TEST_F(WindowEndToEnd, EveryScreenAsTheSimDrawsItThenTheLastScreenUntilAKey) {
    const std::vector<Step> steps = {
        {nullptr, nullptr, "the intro's first frame"},
        {"Return", "Enter", "the main menu"},
        {"Down", "Down", "the main menu on The Texts"},
        {"Return", "Enter", "the texts list"},
        {"Down", "Down", "the texts list on the second text"},
        {"Return", "Enter", "a text article"},
        {"Return", "Enter", "the texts list again"},
        {"Escape", "Esc", "the main menu again"},
        {"Down", "Down", "the main menu on The Views"},
        {"Down", "Down", "the main menu on The ANSi!"},
        {"Return", "Enter", "the gallery"},
        {"Return", "Enter", "a ranked list"},
        {"Escape", "Esc", "the gallery again"},
        {"Escape", "Esc", "the main menu on The ANSi!"},
        {"Escape", "Esc", "the farewell article"},
        {"Return", "Enter", "the farewell screen"},
        {"Return", "Enter", "the farewell line"},
    };
    WindowRun run(server_, dir_);
    std::vector<std::vector<uint8_t>> expected;
    if (!StartAndWalk(run, steps, expected)) return;
    // The reader has ended: its last screen stays until a key.
    PauseMillis(300);
    EXPECT_EQ(run.WaitForExit(0), -1) << "the window closed before a key";
    EXPECT_EQ(run.WaitForPicture(expected.back()), "") << "the last screen stays";
    run.X("key space");
    EXPECT_EQ(run.WaitForExit(10), 0) << "the reader's exit code";
}

TEST_F(WindowEndToEnd, AnIssuesOwnFaceAsTheSimDrawsIt) {
    WriteBytes(dir_ / "ARTICLES.DAT", IssueBytes(IssueWithFace()));
    const std::vector<Step> steps = {
        {nullptr, nullptr, "the face's intro"},
        {"Return", "Enter", "the face's main menu"},
        {"Down", "Down", "on The Texts"},
        {"Return", "Enter", "the texts list over the face's art"},
        {"Escape", "Esc", "the main menu again"},
        {"Escape", "Esc", "the farewell article under the face's banner"},
        {"Return", "Enter", "the face's farewell screen"},
        {"Return", "Enter", "the face's farewell line"},
    };
    WindowRun run(server_, dir_);
    std::vector<std::vector<uint8_t>> expected;
    if (!StartAndWalk(run, steps, expected)) return;
    run.X("key space");
    EXPECT_EQ(run.WaitForExit(10), 0) << "the reader's exit code";
}

TEST_F(WindowEndToEnd, AHeldKeyScrollsAndStopsWithinAFrameOfTheRelease) {
    WindowRun run(server_, dir_);
    std::vector<uint8_t> intro;
    if (!StartAtTheIntro(run, intro)) return;
    HoldDown(run, 350);
    run.X("keyup Down");
    ExpectScrolledAndStill(run, intro, 500, "the picture moved after the release");

    // From the trace: the bytes the PC got (E0 50 down, E0 D0 up) and the PC frames shown.
    const TraceSummary trace = ReadTrace(run.Trace());
    const int64_t pressed = trace.FirstByte("50"), released = trace.LastByte("D0");
    ASSERT_GE(pressed, 0) << "the PC never got Down's make code\n" << run.Trace();
    ASSERT_GT(released, pressed) << "the PC never got Down's break code";
    int scrolled = 0;
    int64_t last = -1;
    for (int64_t frame : trace.shownFrames) {
        if (frame > FrameAt(pressed)) ++scrolled;
        last = frame;
    }
    EXPECT_GE(scrolled, 10) << "frames shown while Down was held";
    EXPECT_LE(last, FrameAt(released) + 1)
        << "the last frame that moved came more than a frame after the release";

    run.Close();
    EXPECT_EQ(run.WaitForExit(10), 129) << "closing the window ends the program as a hang-up";
}

TEST_F(WindowEndToEnd, ATermSignalEndsTheProgramAsTheCloseButtonDoes) {
    WindowRun run(server_, dir_);
    std::string why;
    ASSERT_TRUE(run.Start(why)) << why;
    run.Signal(SIGTERM);
    EXPECT_EQ(run.WaitForExit(10), 129);
}

TEST_F(WindowEndToEnd, CtrlCAndCtrlBreakEndTheReaderInOrder) {
    for (const char* keys : {"ctrl+c", "ctrl+Pause"}) {
        const std::vector<Step> steps = {
            {nullptr, nullptr, "the intro"},
            {"Return", "Enter", "the main menu"},
            {keys, "CtrlBreak", "the farewell screen"},
            {"Return", "Enter", "the farewell line"},
        };
        WindowRun run(server_, dir_);
        std::vector<std::vector<uint8_t>> expected;
        if (!StartAndWalk(run, steps, expected)) return;
        run.X("key space");
        EXPECT_EQ(run.WaitForExit(10), 255) << keys << ": Ctrl-Break's exit code";
    }
}

// The reader sets delay code 1 (500 ms) and rate code 2 (24 a second): the host repeats the
// held key at those, and the X server's own auto-repeat reaches the PC not at all.
TEST_F(WindowEndToEnd, AHeldKeyRepeatsAtTheReadersRateNotTheWindowSystems) {
    WindowRun run(server_, dir_);
    std::vector<uint8_t> intro;
    if (!StartAtTheIntro(run, intro)) return;
    run.X("keydown Down");
    PauseMillis(1000);
    run.X("keyup Down");
    PauseMillis(200);
    const TraceSummary trace = ReadTrace(run.Trace());
    const int64_t released = trace.LastByte("D0");
    std::vector<int64_t> makes;
    for (const auto& b : trace.bytes) {
        if (b.second == "50") makes.push_back(b.first);
    }
    // A host that wakes late delivers a repeat late, never early: each repeat comes at or after
    // its place on the grid of the delay and the period, and they are at most as many as the
    // grid has places before the release (fewer when the host was more than a period late). A
    // repeat of the X server's would come off the grid, or be one too many.
    constexpr int64_t Delay = 500000, Period = 41666;
    ASSERT_GE(makes.size(), 8u) << "too few repeats\n" << run.Trace();
    const int64_t grid = makes[0] + Delay; // the press and its make code go together
    for (size_t i = 1; i < makes.size(); ++i) {
        EXPECT_GE(makes[i] - grid, static_cast<int64_t>(i - 1) * Period - 1000)
            << "repeat " << i << " came before its time";
    }
    const int64_t places = (released - grid) / Period + 1;
    EXPECT_LE(static_cast<int64_t>(makes.size()) - 1, places) << "more repeats than the rate gives";
    EXPECT_LT(makes.back(), released) << "a repeat after the release";
}

// The X server starts with Num Lock off, and the PC learns the window system's lock: the
// keypad's arrows move the menu. With Num Lock on they type digits, which the menu passes over;
// a change made while another window had the keyboard counts once the window has it again.
TEST_F(WindowEndToEnd, TheKeypadFollowsTheWindowSystemsNumLock) {
    const std::vector<Step> steps = {
        {nullptr, nullptr, "the intro"},
        {"Return", "Enter", "the main menu"},
        {"KP_Down", "Down", "the menu on The Texts: keypad 2 with Num Lock off"},
        {"Num_Lock", nullptr, "Num Lock on"},
        {"KP_Down", nullptr, "keypad 2 with Num Lock on: a digit"},
        {"Num_Lock", nullptr, "Num Lock off"},
        {"KP_Up", "Up", "the menu on The News: keypad 8 with Num Lock off"},
        {nullptr, nullptr, "Num Lock on while the window had no keyboard"},
        {"KP_Down", nullptr, "a digit again"},
        {nullptr, nullptr, "Num Lock off while the window had no keyboard"},
        {"KP_Down", "Down", "the menu on The Texts again"},
    };
    WindowRun run(server_, dir_);
    std::vector<std::vector<uint8_t>> expected;
    if (!Start(run, steps, expected)) return;
    for (size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].key) {
            run.X(std::string("key ") + steps[i].key);
        } else if (i > 0) {
            run.LoseFocus();
            run.X("key Num_Lock");
            run.X("windowfocus " + run.Window());
        }
        ASSERT_EQ(run.WaitForPicture(expected[i]), "") << "step " << i << ", " << steps[i].what;
        PauseMillis(SettleMillis);
    }
    run.Close();
    EXPECT_EQ(run.WaitForExit(10), 129);
}

// Without ARTICLES.DAT the window says so, and how to give it one; a key starts the reader all
// the same, which reports the missing file on standard output as ever.
TEST_F(WindowEndToEnd, AMissingArticleFileIsSaidInTheWindowThenReportedOnStandardOutput) {
    fs::remove(dir_ / "ARTICLES.DAT");
    const std::vector<Step> steps = {
        {nullptr, nullptr, "the farewell screen at once"},
        {"Return", "Enter", "the farewell line"},
    };
    const auto expected = SimPictures(steps);
    if (HasFailure()) return;
    const std::string said = "there is no ARTICLES.DAT in " + fs::canonical(dir_).string();
    const std::vector<uint8_t> asking =
        StartScreenWith({"", "No issue to read: " + said + ".",
                         "Drop an issue's ARTICLES.DAT, or its folder, on this window to read it;",
                         "any key starts the reader without one."});
    ASSERT_FALSE(asking.empty());
    for (bool closedStdout : {false, true}) {
        WindowRun run(server_, dir_);
        if (closedStdout) run.CloseStdout();
        std::string why;
        ASSERT_TRUE(run.Start(why)) << why;
        ASSERT_EQ(run.WaitForPicture(asking), "") << "the window's message";
        EXPECT_TRUE(run.WaitForStderr("textzine-window: " + said + "\n")) << run.Stderr();
        run.X("key Return");
        Walk(run, steps, expected);
        if (HasFailure()) return;
        run.X("key Return");
        EXPECT_EQ(run.WaitForExit(10), 0) << (closedStdout ? "into a closed pipe" : "");
        if (!closedStdout) {
            EXPECT_EQ(run.Stdout(), "error, articles.dat not found.\r\n");
        }
    }
}

// An issue given on the command line (its folder or the file), or dropped on the window that
// asks for one (through XDND, as a file manager drops it; a file that is no issue first), is
// read from its folder.
TEST_F(WindowEndToEnd, AnIssueGivenOrDroppedIsReadFromItsFolder) {
    const std::vector<std::vector<uint8_t>> expected =
        SimPictures({{nullptr, nullptr, "the intro"}});
    if (HasFailure()) return;
    fs::create_directory(dir_ / "some issue");
    fs::rename(dir_ / "ARTICLES.DAT", dir_ / "some issue" / "articles.dat");
    std::ofstream(dir_ / "notes.txt") << "not an issue\n";
    const fs::path issue = fs::canonical(dir_ / "some issue" / "articles.dat");
    for (const std::string& given : {std::string("some issue"), issue.string()}) {
        WindowRun run(server_, dir_);
        std::string why;
        ASSERT_TRUE(run.Start(why, {given})) << why;
        EXPECT_EQ(run.WaitForPicture(expected[0]), "") << "the intro, read from " << given;
        run.Close();
        EXPECT_EQ(run.WaitForExit(10), 129);
    }

    WindowRun run(server_, dir_);
    run.LetSdlChoose();
    std::string why;
    ASSERT_TRUE(run.Start(why, {"notes.txt"})) << why;
    const std::string notAnIssue =
        "notes.txt is not an issue: the reader reads a file named ARTICLES.DAT";
    EXPECT_TRUE(run.WaitForStderr("textzine-window: " + notAnIssue + "\n")) << run.Stderr();
    ASSERT_TRUE(DropFile(server_.display.c_str(), std::stoul(run.Window()),
                         fs::canonical(dir_ / "notes.txt").string(), why))
        << why;
    ASSERT_TRUE(DropFile(server_.display.c_str(), std::stoul(run.Window()), issue.string(), why))
        << why;
    EXPECT_EQ(run.WaitForPicture(expected[0]), "") << "the intro of the dropped issue";
    EXPECT_TRUE(run.WaitForStderr("textzine-window: " + notAnIssue + "\ntextzine-window: " +
                                  fs::canonical(dir_ / "notes.txt").string() +
                                  " is not an issue: the reader reads a file named ARTICLES.DAT\n"))
        << run.Stderr();
    run.Close();
    EXPECT_EQ(run.WaitForExit(10), 129);
}

// The window never opens larger than the display: --scale 2 on a screen 1280 wide opens at
// scale 1, and on one smaller than the picture it opens as large as the screen, in its shape.
TEST(WindowOnASmallScreen, TheWindowOpensNoLargerThanTheScreen) {
    struct Case {
        const char* screen;
        const char* scale;
        int width, height;
    };
    for (const Case& c : {Case{"1280x1024x24", "2", 720, 400}, Case{"640x480x24", "1", 640, 355}}) {
        SCOPED_TRACE(c.screen);
        XServer server;
        std::string why;
        if (!StartXvfb(server, why, c.screen))
            GTEST_SKIP() << "no X server for the window: " << why;
        const fs::path dir = MakeRunDir();
        fs::copy_file(TEXTZINE_SAMPLE_ARTICLES, dir / "ARTICLES.DAT");
        {
            WindowRun run(server, dir);
            ASSERT_TRUE(run.Start(why, {"--scale", c.scale})) << why;
            WindowRectangle place{}, screen{};
            const int64_t until = NowMicros() + 5000000;
            while (!WindowPlace(server.display.c_str(), std::stoul(run.Window()), place, screen) &&
                   NowMicros() < until) {
                PauseMillis(50);
            }
            EXPECT_EQ(place.width, c.width);
            EXPECT_EQ(place.height, c.height);
            run.Close();
            EXPECT_EQ(run.WaitForExit(10), 129);
        }
        StopXvfb(server);
        if (!::testing::Test::HasFailure()) fs::remove_all(dir);
    }
}

TEST_F(WindowEndToEnd, AKeyHeldWhenTheWindowLosesTheFocusIsReleased) {
    WindowRun run(server_, dir_);
    std::vector<uint8_t> intro;
    if (!StartAtTheIntro(run, intro)) return;
    HoldDown(run, 250);
    run.LoseFocus(); // Down stays down on the X server's keyboard
    ExpectScrolledAndStill(run, intro, 400, "the viewer still scrolls");
    const TraceSummary trace = ReadTrace(run.Trace());
    EXPECT_GT(trace.LastByte("D0"), trace.FirstByte("50")) << "no release reached the PC";
    run.X("keyup Down");
    run.Close();
    EXPECT_EQ(run.WaitForExit(10), 129);
}

TEST_F(WindowEndToEnd, AResizedWindowShowsTheLargestWholeScaleCentred) {
    WindowRun run(server_, dir_);
    std::vector<uint8_t> intro;
    if (!StartAtTheIntro(run, intro)) return;
    // 1000 x 900: scale 1 across (1000 / 720), so 720 x 400 centred at 140, 250.
    // (The server's screen is 1600 x 1200.)
    // 1500 x 900: scale 2, 1440 x 800 at 30, 50; the rest black.
    struct Size {
        int width, height, scale, x, y;
    };
    for (const Size& size : {Size{1000, 900, 1, 140, 250}, Size{1500, 900, 2, 30, 50}}) {
        run.X("windowmove " + run.Window() + " 0 0");
        run.X("windowsize " + run.Window() + " " + std::to_string(size.width) + " " +
              std::to_string(size.height));
        std::vector<uint8_t> scaled(static_cast<size_t>(size.width) * size.height * 3, 0);
        for (int y = 0; y < Height * size.scale; ++y) {
            for (int x = 0; x < Width * size.scale; ++x) {
                const size_t from =
                    (static_cast<size_t>(y / size.scale) * Width + x / size.scale) * 3;
                const size_t to = (static_cast<size_t>(y + size.y) * size.width + x + size.x) * 3;
                std::memcpy(&scaled[to], &intro[from], 3);
            }
        }
        EXPECT_EQ(run.WaitForPicture(scaled, 10, size.width), "")
            << size.width << "x" << size.height;
    }
}

// Without a window manager nobody acts on SDL's switch to full screen: the window must cover
// the screen by itself, leave it on F11 for its own size and cover it again on the next F11.
TEST_F(WindowEndToEnd, FullScreenCoversTheScreenWithoutAWindowManager) {
    WindowRun run(server_, dir_);
    std::string why;
    ASSERT_TRUE(run.Start(why, {"--fullscreen"})) << why;
    const unsigned long window = std::stoul(run.Window());
    // Waits (bounded) until the window covers the screen or not; the last place seen.
    auto waitForCover = [&](bool cover, WindowRectangle& place) {
        WindowRectangle screen{};
        const int64_t until = NowMicros() + 5000000;
        do {
            const bool mapped = WindowPlace(server_.display.c_str(), window, place, screen);
            const bool covers = mapped && place.x == 0 && place.y == 0 &&
                                place.width == screen.width && place.height == screen.height;
            if (mapped && covers == cover) return true;
            PauseMillis(50);
        } while (NowMicros() < until);
        return false;
    };
    WindowRectangle place{};
    EXPECT_TRUE(waitForCover(true, place)) << "the window stands at " << place.x << "," << place.y
                                           << ", " << place.width << "x" << place.height;
    run.X("key F11");
    EXPECT_TRUE(waitForCover(false, place)) << "F11 did not leave full screen";
    EXPECT_EQ(place.width, 720) << "the window's own size at scale 1";
    EXPECT_EQ(place.height, 400);
    run.X("key F11");
    EXPECT_TRUE(waitForCover(true, place)) << "the second F11 did not cover the screen";
    run.Close();
    EXPECT_EQ(run.WaitForExit(10), 129);
}

// The console font with its glyphs shuffled and a Unicode table that says where each character
// went draws the pictures as the console font does; with a letter in the place of a box line,
// it is refused before any window opens.
TEST_F(WindowEndToEnd, AFontIsReadThroughItsUnicodeTableOrRefused) {
    ScreenFont console;
    std::string error;
    ASSERT_TRUE(LoadScreenFont(DefaultScreenFont, console, error)) << error;
    std::vector<PsfGlyph> glyphs(256);
    auto place = [](int ch) { return (ch * 37 + 5) & 0xFF; };
    for (int ch = 0; ch < 256; ++ch) {
        PsfGlyph& g = glyphs[static_cast<size_t>(place(ch))];
        g.rows.assign(console.glyphs.begin() + ch * 16, console.glyphs.begin() + ch * 16 + 16);
        g.codePoints = {ch == 0 ? 0 : Cp437ToCodePoint(static_cast<uint8_t>(ch))};
    }
    const std::vector<uint8_t> shuffled = MakePsf2(16, glyphs, true);
    glyphs[static_cast<size_t>(place(0xC9))].codePoints = {0xC9}; // É for ╔
    const std::vector<uint8_t> latin = MakePsf2(16, glyphs, true);
    for (const auto& [name, bytes] : {std::pair{"shuffled.psf", shuffled}, {"latin.psf", latin}}) {
        std::ofstream(dir_ / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    int status = -1;
    const std::string refused =
        Command("env DISPLAY=" + server_.display + " " TEXTZINE_WINDOW " --font " +
                    (dir_ / "latin.psf").string(),
                &status, true);
    EXPECT_EQ(status, 1);
    EXPECT_NE(refused.find("latin.psf: the font lacks 1 of the characters the screens are drawn "
                           "with (U+2554 \u2554): not a font for code page 437"),
              std::string::npos)
        << refused;

    std::vector<std::vector<uint8_t>> expected = SimPictures({{nullptr, nullptr, "the intro"}});
    if (HasFailure()) return;
    WindowRun run(server_, dir_);
    std::string why;
    ASSERT_TRUE(run.Start(why, {"--font", (dir_ / "shuffled.psf").string()})) << why;
    EXPECT_EQ(run.WaitForPicture(expected[0]), "") << "the intro in the shuffled font";
    run.Close();
    EXPECT_EQ(run.WaitForExit(10), 129);
}

TEST(WindowCommandLine, BadArgumentsAndFontsAreRefusedWithAMessage) {
    struct Case {
        std::string arguments;
        const char* display; // nullptr: none
        int status;
        const char* message; // on standard error, or standard output for --help
    };
    const Case cases[] = {
        {"--help", nullptr, 0, "usage: textzine-window"},
        {"--version", nullptr, 0, "textzine-window " TEXTZINE_VERSION},
        {"--scale 0", nullptr, 2, "--scale takes a whole number from 1 to 16, not 0"},
        {"--speed 2", nullptr, 2, "unknown option --speed"},
        {"--font /nonexistent/font.psf", nullptr, 1, "/nonexistent/font.psf: cannot open"},
        {"--font /etc/hostname", nullptr, 1, "not a PSF font"},
        {"", ":987", 1, "cannot reach a display"},
        {"", "", 1,
         "textzine-window: no display to show the window on (neither DISPLAY nor "
         "WAYLAND_DISPLAY is set)\n"},
    };
    for (const Case& c : cases) {
        // No display at all: SDL left to choose its driver, as from a desktop's launcher.
        const bool none = c.display && !*c.display;
        const std::string environment =
            std::string("env -u DISPLAY -u WAYLAND_DISPLAY ") +
            (none ? "-u SDL_VIDEODRIVER " : "SDL_VIDEODRIVER=x11 ") +
            (c.display && *c.display ? std::string("DISPLAY=") + c.display + " " : "");
        int status = -1;
        const std::string out =
            Command(environment + TEXTZINE_WINDOW " " + c.arguments, &status, true);
        EXPECT_EQ(status, c.status) << c.arguments;
        if (none) {
            EXPECT_EQ(out, c.message) << "one line, and nothing of SDL's";
        } else {
            EXPECT_NE(out.find(c.message), std::string::npos) << c.arguments << ": " << out;
        }
    }
}

} // namespace
