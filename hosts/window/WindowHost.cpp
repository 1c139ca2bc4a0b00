#include "hosts/window/WindowHost.h"

#include "hosts/common/CellLook.h"
#include "hosts/common/KeyGate.h"
#include "hosts/common/StartScreen.h"
#include "hosts/common/Typematic.h"
#include "hosts/window/WindowIssue.h"
#include "hosts/window/WindowKeys.h"
#include "toolkit/machine/Machine.h"
#include "toolkit/machine/MachineHost.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// --- what the window thread hands the PC thread ------------------------------------------------

enum class InputKind : uint8_t { KeyDown, KeyUp, Pause, CtrlBreak, ReleaseAll, Locks };

struct Input {
    InputKind kind;
    PcKey key;
    KeyboardLocks locks; // Locks: the window system's Num Lock and Caps Lock
};

constexpr int InputCapacity = 256;

struct InputQueue {
    Input items[InputCapacity];
    int first;
    int count;
};

// Thrown out of the machine on the PC thread when the window was closed.
struct WindowClosed {};

// Shared between the threads, under `shared`: the inputs, the close request, the latest frame,
// the end of the program.
std::mutex shared;
std::condition_variable inputArrived;
InputQueue queue;
bool closeRequested;
DisplayState posted; // the latest frame for the window thread
bool postedNew;
bool wakeQueued;  // an SDL wake event is in the queue and not yet taken
bool programDone; // the PC thread has ended
int programStatus;

uint32_t wakeEvent; // SDL user event: the PC thread has something for the window thread
Clock::time_point clockBase;
FILE* trace;
ScreenFont font;
// Not an object with a destructor: a display that goes away ends the process through exit()
// while the PC thread runs, and that must not be turned into an abort.
std::thread* pcThread;

int64_t RealMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - clockBase).count();
}

// One line of the trace, stamped with the host clock. Both threads write it.
[[gnu::format(printf, 1, 2)]] void Trace(const char* format, ...) {
    if (!trace) return;
    char line[128];
    const int stamp =
        std::snprintf(line, sizeof line, "%lld ", static_cast<long long>(RealMicros()));
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line + stamp, sizeof line - static_cast<size_t>(stamp) - 1, format, arguments);
    va_end(arguments);
    std::strcat(line, "\n");
    std::fputs(line, trace);
}

void WakeWindowThread() {
    // Called with `shared` held.
    if (wakeQueued) return;
    SDL_Event e{};
    e.type = wakeEvent;
    if (SDL_PushEvent(&e) == 1) wakeQueued = true;
}

// --- the PC thread's keyboard ------------------------------------------------------------------

HeldKeys keyDown;
Typematic typematic;
KeyGate gate;          // a make is read by the program before its release goes in
DisplayState captured; // the last frame captured on the PC thread
bool capturedValid;

void Queue(const KeyBytes& bytes) {
    for (int i = 0; i < bytes.count; ++i) KeyGatePut(gate, bytes.bytes[i]);
}

void Accept(const Input& in, int64_t now) {
    switch (in.kind) {
    case InputKind::KeyDown: {
        HeldKeysPress(keyDown, in.key);
        Queue(MakeBytes(in.key));
        TypematicPress(typematic, TypematicKey{in.key.scan, in.key.extended}, now,
                       TypematicDelayMicros(MachineTypematicDelay()));
        return;
    }
    case InputKind::KeyUp: {
        if (!HeldKeysRelease(keyDown, in.key)) return; // pressed before the window had the keyboard
        Queue(BreakBytes(in.key));
        TypematicRelease(typematic, TypematicKey{in.key.scan, in.key.extended});
        return;
    }
    case InputKind::Pause:
        Queue(PauseBytes());
        return;
    case InputKind::CtrlBreak:
        // A Ctrl pressed before the window had the keyboard is pressed for it.
        Queue(HeldKeysBreakBytes(keyDown));
        return;
    case InputKind::ReleaseAll: {
        PcKey held[HeldKeysCapacity];
        const int count = HeldKeysList(keyDown, held, HeldKeysCapacity);
        for (int i = 0; i < count; ++i) {
            HeldKeysRelease(keyDown, held[i]);
            Queue(BreakBytes(held[i]));
        }
        TypematicReset(typematic);
        return;
    }
    case InputKind::Locks:
        KeyGatePutLocks(gate, in.locks);
        return;
    }
}

// Brings the keyboard up to now: the window thread's inputs, the repeats that are due, the
// bytes the gate lets go. True when a byte reached the PC.
bool Pump() {
    const int64_t now = HostNow();
    {
        std::lock_guard<std::mutex> hold(shared);
        if (closeRequested) throw WindowClosed{};
        while (queue.count > 0 && KeyGateRoom(gate, 6)) {
            Accept(queue.items[queue.first], now);
            queue.first = (queue.first + 1) % InputCapacity;
            --queue.count;
        }
    }
    TypematicKey repeat;
    while (KeyGateRoom(gate, 2) &&
           TypematicTakeRepeat(typematic, now, TypematicPeriodMicros(MachineTypematicRate()),
                               repeat)) {
        Queue(MakeBytes(PcKey{repeat.scan, repeat.extended}));
    }
    bool delivered = false;
    uint8_t b;
    while (KeyGateTake(gate, now, false, b)) {
        MachineKeyboardByte(b);
        Trace("byte %02X", b);
        delivered = true;
    }
    KeyboardLocks locks;
    if (KeyGateTakeLocks(gate, locks)) {
        MachineKeyboardLocks(locks);
        Trace("locks num %d caps %d", locks.numLock, locks.capsLock);
    }
    return delivered;
}

// When the keyboard needs the host next, in a sleep until `until` (one that ends at a retrace
// with `retrace`): the next repeat, or the time a held release may go.
int64_t InputDeadline(int64_t until, bool retrace) {
    return std::min(TypematicWake(typematic, until, retrace), KeyGateDeadline(gate));
}

// Sleeps until `deadline` (host clock, INT64_MAX for none) or until the window thread has an
// input or the window is closed.
void WaitUntil(int64_t deadline) {
    std::unique_lock<std::mutex> hold(shared);
    auto ready = [] { return queue.count > 0 || closeRequested; };
    if (deadline == INT64_MAX) {
        inputArrived.wait(hold, ready);
    } else {
        inputArrived.wait_until(hold, clockBase + std::chrono::microseconds(deadline), ready);
    }
}

void RunOnPc(void (*entry)()) {
    int status = 0;
    try {
        entry();
    } catch (const MachineStop& stop) {
        status = stop.exitCode;
    } catch (const WindowClosed&) {
        status = WindowClosedStatus;
    }
    std::lock_guard<std::mutex> hold(shared);
    programDone = true;
    programStatus = status;
    WakeWindowThread();
}

// --- the window thread -------------------------------------------------------------------------

// Whether SDL's video driver `name` shows windows to someone: not the drivers that draw
// nowhere, on which a window would run unseen.
bool ShowsAWindow(const char* name) {
    return name && std::strcmp(name, "offscreen") != 0 && std::strcmp(name, "dummy") != 0 &&
           std::strcmp(name, "evdev") != 0;
}

// The video drivers SDL may try, in its order, when the user has chosen none: those that show
// windows; Wayland only where a compositor can be found (its library complains on standard
// error otherwise).
std::string DisplayDrivers() {
    const bool wayland = std::getenv("WAYLAND_DISPLAY") || std::getenv("XDG_RUNTIME_DIR");
    std::string drivers;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const char* name = SDL_GetVideoDriver(i);
        if (!ShowsAWindow(name) || (!wayland && std::strcmp(name, "wayland") == 0)) continue;
        if (!drivers.empty()) drivers += ',';
        drivers += name;
    }
    return drivers;
}

bool swallowed[SDL_NUM_SCANCODES]; // keys whose release belongs to a window command
KeyboardLocks locksSent;           // the window system's locks as the PC thread last heard them
bool locksKnown;
bool closed;           // the close button, during the run
DisplayState onWindow; // the frame the window shows

void Send(const Input& in) {
    std::lock_guard<std::mutex> hold(shared);
    if (queue.count == InputCapacity) return; // the keyboard's buffer is full: dropped
    queue.items[(queue.first + queue.count) % InputCapacity] = in;
    ++queue.count;
    inputArrived.notify_one();
}

// The window system's Num Lock and Caps Lock go to the PC at the start and when they change
// (a lock key, or a change while another window had the keyboard, which SDL learns when the
// focus comes back).
void SendLocks(SDL_Keymod mod) {
    const KeyboardLocks locks{(mod & KMOD_NUM) != 0, (mod & KMOD_CAPS) != 0};
    if (locksKnown && locks.numLock == locksSent.numLock && locks.capsLock == locksSent.capsLock) {
        return;
    }
    locksSent = locks;
    locksKnown = true;
    Input in{InputKind::Locks, PcKey{0, false}, locks};
    Send(in);
}

bool Modifier(SDL_Scancode s) {
    return s == SDL_SCANCODE_LCTRL || s == SDL_SCANCODE_RCTRL || s == SDL_SCANCODE_LSHIFT ||
           s == SDL_SCANCODE_RSHIFT || s == SDL_SCANCODE_LALT || s == SDL_SCANCODE_RALT ||
           s == SDL_SCANCODE_LGUI || s == SDL_SCANCODE_RGUI;
}

// A key going down or up while the program runs. The window system's own repeats are not the
// PC's.
void OnKeyChange(const SDL_KeyboardEvent& k, SDL_Scancode s) {
    if (k.type == SDL_KEYUP) {
        if (swallowed[s]) {
            swallowed[s] = false;
            return;
        }
        PcKey key;
        if (PcKeyFor(s, key)) Send(Input{InputKind::KeyUp, key, {}});
        return;
    }
    if (k.repeat) return;
    Trace("key-down %d", static_cast<int>(s));
    const bool alt = (k.keysym.mod & KMOD_ALT) != 0;
    const bool ctrl = (k.keysym.mod & KMOD_CTRL) != 0;
    if (s == SDL_SCANCODE_F11 ||
        (alt && (s == SDL_SCANCODE_RETURN || s == SDL_SCANCODE_KP_ENTER))) {
        swallowed[s] = true;
        WindowScreenToggleFullscreen();
        return;
    }
    if (s == SDL_SCANCODE_PAUSE || (ctrl && s == SDL_SCANCODE_C)) {
        swallowed[s] = true;
        Send(Input{ctrl ? InputKind::CtrlBreak : InputKind::Pause, PcKey{0, false}, {}});
        return;
    }
    PcKey key;
    if (PcKeyFor(s, key)) Send(Input{InputKind::KeyDown, key, {}});
}

// A key event with the locks the event reports: before the key, so that it finds the PC's
// locks as they are; after it where it is a lock key, whose own bytes toggle them.
void OnKey(const SDL_KeyboardEvent& k) {
    const SDL_Scancode s = k.keysym.scancode;
    if (s < 0 || s >= SDL_NUM_SCANCODES) return;
    const bool lockKey = s == SDL_SCANCODE_NUMLOCKCLEAR || s == SDL_SCANCODE_CAPSLOCK;
    if (!lockKey) SendLocks(static_cast<SDL_Keymod>(k.keysym.mod));
    OnKeyChange(k, s);
    if (lockKey) SendLocks(static_cast<SDL_Keymod>(k.keysym.mod));
}

void OnWindowEvent(const SDL_WindowEvent& w) {
    switch (w.event) {
    case SDL_WINDOWEVENT_FOCUS_LOST:
        // The keys held go up: the window will not hear their release.
        std::memset(swallowed, 0, sizeof swallowed);
        Send(Input{InputKind::ReleaseAll, PcKey{0, false}, {}});
        return;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        SendLocks(SDL_GetModState());
        return;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
    case SDL_WINDOWEVENT_RESTORED:
        WindowScreenInvalidate();
        return;
    default:
        return;
    }
}

void OnEvent(const SDL_Event& e) {
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        OnKey(e.key);
        return;
    case SDL_WINDOWEVENT:
        OnWindowEvent(e.window);
        return;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
        WindowScreenRedrawAll(); // the texture's content may be lost
        return;
    case SDL_DROPFILE:
    case SDL_DROPTEXT:
        SDL_free(e.drop.file); // an issue is taken only while the window asks for one
        return;
    case SDL_QUIT: {
        closed = true;
        std::lock_guard<std::mutex> hold(shared);
        closeRequested = true;
        inputArrived.notify_one();
        return;
    }
    default:
        return;
    }
}

void Show(const DisplayState& display) {
    const int rects = WindowScreenShow(display);
    if (rects > 0) Trace("present %lld %d", static_cast<long long>(display.frame), rects);
}

// Shows the PC's screen, blinking its cursor, and hands each event to `take` until it returns
// true; false when the close button was pressed or no event can come.
template <typename Take> bool ShowUntil(Take take) {
    for (;;) {
        DisplayState display;
        CaptureDisplay(display);
        Show(display);
        const int64_t frame = FrameAt(HostNow());
        const int64_t blink = NextBlinkFrame(display, frame);
        SDL_Event e;
        int wait = -1;
        if (blink != INT64_MAX) {
            const int64_t micros = FrameStart(blink) - HostNow();
            wait = micros > 0 ? static_cast<int>((micros + 999) / 1000) : 0;
        }
        if (wait < 0 ? !SDL_WaitEvent(&e) : !SDL_WaitEventTimeout(&e, wait)) {
            if (wait < 0) return false; // SDL cannot wait: nothing more will come
            continue;                   // the blink is due
        }
        do {
            if (e.type == SDL_QUIT) return false;
            if (e.type == SDL_WINDOWEVENT) OnWindowEvent(e.window);
            if (take(e)) return true;
        } while (SDL_PollEvent(&e));
    }
}

// A key that goes on: any key pressed but the modifiers alone; F11 and Alt+Enter toggle full
// screen instead.
bool GoesOn(const SDL_Event& e) {
    if (e.type != SDL_KEYDOWN || e.key.repeat) return false;
    const SDL_Scancode s = e.key.keysym.scancode;
    const bool alt = (e.key.keysym.mod & KMOD_ALT) != 0;
    if (s == SDL_SCANCODE_F11 ||
        (alt && (s == SDL_SCANCODE_RETURN || s == SDL_SCANCODE_KP_ENTER))) {
        WindowScreenToggleFullscreen();
        return false;
    }
    return !Modifier(s);
}

// The end: the last screen stays until a key or the close button.
void KeepLastScreen() {
    ShowUntil([](const SDL_Event& e) {
        if (e.type == SDL_DROPFILE || e.type == SDL_DROPTEXT) SDL_free(e.drop.file);
        return GoesOn(e);
    });
}

// Lines on the PC's screen, as DOS prints them at the cursor.
void Say(const std::string& text) {
    for (char c : ForThePcScreen(text)) ConsoleDeviceWrite(static_cast<uint8_t>(c));
    ConsoleDeviceWrite('\r');
    ConsoleDeviceWrite('\n');
}

void SayWhy(const std::string& why) {
    std::fprintf(stderr, "textzine-window: %s\n", why.c_str());
    Say("");
    Say("No issue to read: " + why + ".");
}

} // namespace

// --- the host interface (PC thread) --------------------------------------------------------------

int64_t HostNow() {
    return RealMicros();
}

void HostSleepUntil(int64_t deadline) {
    const bool retrace = KeyGateReadAfterSleep(deadline);
    // The program waits (for the retrace, or a delay): what it drew is shown now, as a VGA
    // shows text memory while it is scanned, not a frame later.
    if (deadline > HostNow()) HostPresent();
    for (;;) {
        // The last pump comes after the deadline: what is due by then reaches the PC before
        // the program runs again (but a make, which the gate keeps for after the read).
        const bool last = HostNow() >= deadline;
        if (last && retrace) KeyGateBeforeRead(gate);
        Pump();
        if (last) break;
        WaitUntil(std::min(InputDeadline(deadline, retrace), deadline));
    }
    if (retrace) KeyGateRead(gate);
}

void HostWaitForInput() {
    for (;;) {
        if (Pump()) return;
        int64_t deadline = InputDeadline(INT64_MAX, false);
        if (capturedValid) {
            const int64_t blink = NextBlinkFrame(captured, FrameAt(HostNow()));
            if (blink != INT64_MAX && FrameStart(blink) < deadline) deadline = FrameStart(blink);
        }
        WaitUntil(deadline);
        HostPresent(); // a blink phase may have changed: nothing is handed over when none did
    }
}

void HostPresent() {
    DisplayState display;
    CaptureDisplay(display);
    if (capturedValid && SamePicture(captured, display)) return;
    captured = display;
    capturedValid = true;
    std::lock_guard<std::mutex> hold(shared);
    posted = display;
    postedNew = true;
    WakeWindowThread();
}

void HostWriteStdout(const uint8_t* bytes, size_t count) {
    // The program's standard output is the process's, and DOS prints it on the screen too.
    size_t done = 0;
    while (done < count) {
        const ssize_t put = write(STDOUT_FILENO, bytes + done, count - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) break; // a closed or full output: the screen still shows it
        done += static_cast<size_t>(put);
    }
    for (size_t i = 0; i < count; ++i) ConsoleDeviceWrite(bytes[i]);
}

void HostBiosCall(uint8_t, const Registers&) {}

// --- the host's own interface (window thread) ----------------------------------------------------

bool WindowHostOpen(const WindowHostSettings& settings, std::string& error) {
    clockBase = Clock::now();
    std::string warning;
    if (!LoadScreenFont(settings.fontPath, font, error, &warning)) return false;
    if (!warning.empty()) std::fprintf(stderr, "textzine-window: %s\n", warning.c_str());
    if (!settings.tracePath.empty()) {
        trace = std::fopen(settings.tracePath.c_str(), "w");
        if (!trace) {
            error = "cannot write the trace " + settings.tracePath;
            return false;
        }
        setvbuf(trace, nullptr, _IOLBF, 0); // each line as it happens: the trace is read live
    }
    signal(SIGPIPE, SIG_IGN); // standard output may be a pipe that is closed
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    const bool driverChosen = std::getenv("SDL_VIDEODRIVER") != nullptr;
    if (!driverChosen) SDL_SetHint(SDL_HINT_VIDEODRIVER, DisplayDrivers().c_str());
    // SDL's own handlers stay: SIGINT and SIGTERM come as the close button does.
    if (SDL_Init(SDL_INIT_VIDEO) != 0 ||
        (!driverChosen && !ShowsAWindow(SDL_GetCurrentVideoDriver()))) {
        const bool none = !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY");
        error = none ? std::string("no display to show the window on (neither DISPLAY nor "
                                   "WAYLAND_DISPLAY is set)")
                     : std::string("cannot reach a display: ") + SDL_GetError();
        return false;
    }
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
    wakeEvent = SDL_RegisterEvents(1);
    if (wakeEvent == static_cast<uint32_t>(-1) || !WindowScreenOpen(settings.screen, font, error)) {
        if (error.empty()) error = "SDL has no room for an event of the host";
        return false;
    }
    DrawStartScreen();
    CaptureDisplay(onWindow);
    Show(onWindow);
    return true;
}

int WindowHostRun(void (*entry)()) {
    queue.first = queue.count = 0;
    closeRequested = postedNew = wakeQueued = programDone = false;
    KeyGateReset(gate);
    HeldKeysReset(keyDown);
    TypematicReset(typematic);
    capturedValid = false;
    locksKnown = false;
    SendLocks(SDL_GetModState());
    pcThread = new std::thread(RunOnPc, entry);
    for (;;) {
        SDL_Event e;
        if (!SDL_WaitEvent(&e)) {
            // No more events can come: the window is as good as closed.
            e = SDL_Event{};
            e.type = SDL_QUIT;
        }
        do {
            if (e.type == wakeEvent) {
                std::lock_guard<std::mutex> hold(shared);
                wakeQueued = false;
            } else {
                OnEvent(e);
            }
        } while (SDL_PollEvent(&e));
        DisplayState next;
        bool fresh = false, done = false;
        {
            std::lock_guard<std::mutex> hold(shared);
            if (postedNew) {
                next = posted;
                postedNew = false;
                fresh = true;
            }
            done = programDone;
        }
        if (fresh) onWindow = next;
        if (fresh || WindowScreenNeedsPresent()) Show(onWindow);
        if (done) break;
    }
    pcThread->join();
    delete pcThread;
    pcThread = nullptr;
    if (programStatus == WindowClosedStatus && closed) return WindowClosedStatus;
    KeepLastScreen();
    return programStatus;
}

bool WindowHostAskForIssue(const std::string& why, const char* issueFile) {
    SayWhy(why);
    Say(std::string("Drop an issue's ") + issueFile +
        ", or its folder, on this window to read it;");
    Say("any key starts the reader without one.");
    const bool goOn = ShowUntil([&](const SDL_Event& e) {
        if (e.type != SDL_DROPFILE) {
            if (e.type == SDL_DROPTEXT) SDL_free(e.drop.file);
            return GoesOn(e);
        }
        const std::string path = e.drop.file ? e.drop.file : "";
        SDL_free(e.drop.file);
        std::string whyNot;
        if (ChangeToIssue(path, issueFile, whyNot)) return true;
        SayWhy(whyNot);
        return false;
    });
    // The reader starts over the user's screen as ever.
    MachineReset();
    DrawStartScreen();
    return goOn;
}

void WindowHostClose() {
    WindowScreenClose();
    // SDL_Quit is left out on purpose. SDL's X11 driver sends its cross-thread wake-ups on a
    // second display connection that it never reads; an error for one of them (a wake-up that
    // reached the server as the window went away) waits there until SDL_Quit closes that
    // connection, and Xlib's default handler, back in place by then, ends the process with
    // status 1 instead of the reader's. The window is gone already; the process's own end
    // closes the connections, and the server frees what is left with them.
    if (trace) std::fclose(trace);
    trace = nullptr;
}
