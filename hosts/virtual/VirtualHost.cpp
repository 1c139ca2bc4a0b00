/*
 * Simulates a PC's keyboard, clock and display captures for a program run from a text script, with
 * file-level state shared by all functions. VirtualHostStart clears that state,
 * VirtualHostLoadScript turns script lines into timed events, and VirtualHostRun calls the
 * program. The clock does not follow real time: it moves only when the program sleeps or waits for
 * input, and AdvanceTo then delivers the events, key repeats and frame recordings that fall due on
 * the way. A run ends when the program stops, or by a thrown SimulationEnd once the script is
 * exhausted.
 */
#include "hosts/virtual/VirtualHost.h"

#include "hosts/common/CellLook.h"
#include "hosts/common/HeldKeys.h"
#include "hosts/common/ScanCodes.h"
#include "hosts/common/StartScreen.h"
#include "hosts/common/Typematic.h"
#include "toolkit/machine/MachineHost.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace {

enum class EventKind { KeyDown, KeyUp, Byte, CtrlBreak, Shot };

struct Event {
    int64_t micros;
    uint64_t order; // script order among events at the same moment
    EventKind kind;
    // A Byte event keeps its raw keyboard byte here instead, and Deliver sends it on as it stands.
    uint8_t scan;  // key code without the E0h prefix
    bool extended; // sent with the E0h prefix
    std::string name;
};

int64_t now;
std::vector<Event> timeline; // sorted by (micros, order); consumed from `nextEvent`
// Events before this index have been delivered but stay in the vector until VirtualHostStart, so
// every search or insertion has to begin here.
size_t nextEvent;
uint64_t orderCounter;
// Where the next script command takes effect. It is independent of `now` and survives between
// loads, so a second script continues where the first one stopped.
int64_t scriptCursor; // in frames
int64_t scriptEnd;    // the moment of the timeline's last event
Typematic typematic;  // the repeats of the key held last
std::vector<VirtualShot> shots;
std::string standardOutput;
std::string trace;
// True only while VirtualHostRun is inside the program; the 60-second limit is not applied outside
// it.
bool inRun;
bool recordingFrames;
int64_t nextFrameToRecord;
std::vector<VirtualFrame> frames;

// A key event lands in the middle of a frame, clear of the retrace edges.
constexpr int64_t KeyOffsetMicros = 7000;
constexpr int64_t RunOnMicros = 60 * 1000000LL;

void SendKey(uint8_t scan, bool extended, bool release) {
    const PcKey key{scan, extended};
    const KeyBytes bytes = release ? BreakBytes(key) : MakeBytes(key);
    for (int i = 0; i < bytes.count; ++i) MachineKeyboardByte(bytes.bytes[i]);
}

void TakeShot(const std::string& name) {
    VirtualShot shot;
    shot.name = name;
    CaptureDisplay(shot.display);
    ReadDac(shot.dac);
    shot.micros = now;
    shots.push_back(shot);
}

void RecordFrame() {
    VirtualFrame frame;
    CaptureDisplay(frame.display);
    frame.micros = now;
    // Only changes are stored, so a picture's `micros` is the moment it first appeared and it
    // holds until the next entry's.
    if (frames.empty() || !SamePicture(frames.back().display, frame.display)) {
        frames.push_back(frame);
    }
}

void Deliver(const Event& e) {
    switch (e.kind) {
    case EventKind::KeyDown: {
        SendKey(e.scan, e.extended, false);
        // The delay is read from the machine at each press, so a delay the program sets applies
        // from the next key down.
        TypematicPress(typematic, {e.scan, e.extended}, now,
                       TypematicDelayMicros(MachineTypematicDelay()));
        return;
    }
    case EventKind::KeyUp:
        TypematicRelease(typematic, {e.scan, e.extended});
        SendKey(e.scan, e.extended, true);
        return;
    case EventKind::Byte:
        MachineKeyboardByte(e.scan);
        return;
    case EventKind::CtrlBreak:
        // Ctrl held, the Break key (E0 46, E0 C6), Ctrl let go.
        MachineKeyboardByte(ScanCtrl);
        // The chord goes out whole in one event and never reaches the typematic state, so a held
        // CtrlBreak does not repeat.
        SendKey(ScanScrollLock, true, false);
        SendKey(ScanScrollLock, true, true);
        MachineKeyboardByte(static_cast<uint8_t>(ScanCtrl | ScanBreakBit));
        return;
    case EventKind::Shot:
        TakeShot(e.name);
        return;
    }
}

// A shot uses up a timeline event without giving the program a key, so it must not end
// HostWaitForInput.
bool IsInput(const Event& e) {
    return e.kind != EventKind::Shot;
}

// Advances the clock to `deadline`, delivering every event and typematic repeat on the way.
// Returns true when at least one keyboard byte was delivered.
bool AdvanceTo(int64_t deadline) {
    bool delivered = false;
    for (;;) {
        const int64_t eventTime =
            nextEvent < timeline.size() ? timeline[nextEvent].micros : INT64_MAX;
        const int64_t repeatTime = TypematicNextRepeat(typematic);
        const int64_t frameTime = recordingFrames ? FrameStart(nextFrameToRecord) : INT64_MAX;
        // The earliest of the three sources goes first. On a tie the frame is recorded before
        // anything else, so it shows the screen without that moment's input, and a scripted event
        // goes before a repeat, so a key released at the very moment its repeat is due is let go
        // first.
        const int64_t t = std::min({eventTime, repeatTime, frameTime});
        if (t > deadline) break;
        // An event scheduled in the past is delivered late, at the present time; the clock never
        // runs backwards.
        now = std::max(now, t);
        if (frameTime == t) {
            RecordFrame();
            ++nextFrameToRecord;
        } else if (eventTime <= repeatTime) {
            const Event e = timeline[nextEvent++];
            Deliver(e);
            delivered = delivered || IsInput(e);
        } else {
            TypematicKey key;
            // The period is read for each repeat, so a new rate takes effect while a key is still
            // held.
            if (TypematicTakeRepeat(typematic, t, TypematicPeriodMicros(MachineTypematicRate()),
                                    key)) {
                SendKey(key.scan, key.extended, false);
                delivered = true;
            }
        }
    }
    now = std::max(now, deadline);
    return delivered;
}

void StopIfPastScript(int64_t deadline) {
    if (!inRun) return;
    const int64_t limit = VirtualHostScriptEnd() + RunOnMicros;
    // Both conditions are needed: events still to come keep the run alive however far off they
    // are. With a script end at 0, a sleep until 60,000,000 is allowed, while one until 60,000,001
    // moves the clock to 60,000,000 and throws.
    if (nextEvent >= timeline.size() && deadline > limit) {
        AdvanceTo(limit);
        throw SimulationEnd{"the script ended and the reader ran on for 60 simulated seconds"};
    }
}

// Looks a key name up: false when unknown; `isBreak` for CtrlBreak.
bool FindKey(const std::string& name, uint8_t& scan, bool& extended, bool& isBreak) {
    // CtrlBreak is a chord rather than one key, so it is tested before the table. Deliver sends
    // fixed codes for it and ignores the scan code returned here.
    isBreak = name == "CtrlBreak";
    if (isBreak) {
        extended = false;
        scan = ScanScrollLock;
        return true;
    }
    return ScanCodeByName(name.c_str(), scan, extended);
}

void Schedule(int64_t micros, EventKind kind, uint8_t scan, bool extended,
              const std::string& name) {
    Event e{micros, orderCounter++, kind, scan, extended, name};
    scriptEnd = std::max(scriptEnd, micros);
    // The search starts at the first undelivered event, so an insertion cannot shift what has
    // already been consumed. A time in the past lands at the front of the remaining events and is
    // delivered at the next advance.
    auto at =
        std::upper_bound(timeline.begin() + static_cast<std::ptrdiff_t>(nextEvent), timeline.end(),
                         e, [](const Event& a, const Event& b) {
                             return a.micros != b.micros ? a.micros < b.micros : a.order < b.order;
                         });
    timeline.insert(at, e);
}

int64_t KeyTime(int64_t frame) {
    return FrameStart(frame) + KeyOffsetMicros;
}

// A count of frames: digits only. False for anything else; a count beyond `limit` is taken as
// `limit` + 1, so that however many digits it has it cannot overflow.
bool ReadCount(std::istringstream& words, int64_t limit, int64_t& count) {
    std::string word;
    if (!(words >> word)) return false;
    count = 0;
    for (const char c : word) {
        if (c < '0' || c > '9') return false;
        // With a limit of 252000, "9999999" grows to 99999, is then clamped to 252001, and stays
        // there for every further digit.
        count = std::min(count * 10 + (c - '0'), limit + 1);
    }
    return true;
}

} // namespace

// --- the host interface ----------------------------------------------------------------------

int64_t HostNow() {
    return now;
}

void HostSleepUntil(int64_t deadline) {
    // A deadline already past becomes the present, so input due by now is still delivered.
    if (deadline < now) deadline = now;
    StopIfPastScript(deadline);
    AdvanceTo(deadline);
}

void HostWaitForInput() {
    for (;;) {
        const bool events = nextEvent < timeline.size();
        const int64_t repeat = TypematicNextRepeat(typematic);
        // With no event left and no key repeating, nothing could ever wake the program, so the run
        // ends here instead of looping forever.
        if (!events && repeat == TypematicNever) {
            throw SimulationEnd{"the script ended and the reader waits for a key"};
        }
        const int64_t t = std::min(events ? timeline[nextEvent].micros : INT64_MAX, repeat);
        // Matters when only repeats remain: a key the script never releases would otherwise feed
        // the program without end.
        StopIfPastScript(t);
        // AdvanceTo returns false when only shots were passed, and the wait then goes on to the
        // next event.
        if (AdvanceTo(t)) return;
    }
}

// Nothing to do: shots and recorded frames capture the display themselves when their moment comes.
void HostPresent() {}

void HostWriteStdout(const uint8_t* bytes, size_t count) {
    standardOutput.append(reinterpret_cast<const char*>(bytes), count);
    for (size_t i = 0; i < count; ++i) ConsoleDeviceWrite(bytes[i]);
}

namespace {

// The program's notes, each in the trace as "FRAME note: TEXT", in order with the BIOS calls.
void TakeNotes() {
    DebugLine note;
    while (MachineTakeDebugLine(note)) {
        trace += std::to_string(note.frame) + " note: " + note.text + "\n";
    }
}

} // namespace

void HostBiosCall(uint8_t vector, const Registers& r) {
    // Notes made since the last call are written first, which keeps them ahead of this call in the
    // trace.
    TakeNotes();
    char line[120];
    const long long frame = static_cast<long long>(FrameAt(now));
    switch (vector) {
    case 0x10:
        if (High(r.ax) == 0x00) {
            std::snprintf(line, sizeof line, "%lld INT 10h set mode %02Xh\n", frame, Low(r.ax));
        } else if (High(r.ax) == 0x01) {
            std::snprintf(line, sizeof line, "%lld INT 10h cursor shape %04Xh%s\n", frame, r.cx,
                          (High(r.cx) & 0x20) ? " (hidden)" : "");
        } else {
            std::snprintf(line, sizeof line, "%lld INT 10h AX=%04Xh BX=%04Xh CX=%04Xh DX=%04Xh\n",
                          frame, r.ax, r.bx, r.cx, r.dx);
        }
        break;
    case 0x15:
        // The wait is a 32-bit count with CX as the high word: CX=0001h, DX=86A0h prints as 100000
        // us.
        std::snprintf(line, sizeof line, "%lld INT 15h wait %u us\n", frame,
                      (static_cast<unsigned>(r.cx) << 16) | r.dx);
        break;
    case 0x16:
        if (r.ax == 0x0305) {
            std::snprintf(line, sizeof line, "%lld INT 16h set typematic delay %u rate %02Xh\n",
                          frame, High(r.bx), Low(r.bx));
        } else if (r.ax == 0x0306) {
            std::snprintf(line, sizeof line, "%lld INT 16h get typematic\n", frame);
        } else {
            return; // key reads are not traced
        }
        break;
    default:
        return;
    }
    trace += line;
}

// --- the virtual host's own interface ----------------------------------------------------------

void VirtualHostStart() {
    now = 0;
    timeline.clear();
    nextEvent = 0;
    orderCounter = 0;
    scriptCursor = 0;
    scriptEnd = 0;
    TypematicReset(typematic);
    shots.clear();
    standardOutput.clear();
    trace.clear();
    // Recording is switched off here, so VirtualHostRecordFrames has to be called after this
    // function.
    recordingFrames = false;
    frames.clear();
    MachineReset();
    DrawStartScreen();
}

// Lines are scheduled as they are read. On failure the events already added stay on the timeline,
// and a new VirtualHostStart is what clears them.
bool VirtualHostLoadScript(const std::string& script, std::string& error) {
    std::istringstream in(script);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Blank and comment lines count too, so the number in a message matches the script's own
        // lines.
        ++number;
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::string command, argument;
        int64_t count = 0;
        if (!(words >> command)) continue;
        auto fail = [&](const std::string& why) {
            error = "script line " + std::to_string(number) + ": " + why;
            return false;
        };
        // Frames that take the script past its limit.
        auto tooLong = [&](int64_t frames) { return frames > MaxScriptFrames - scriptCursor; };
        const std::string limit = "the script's frames add up to more than " +
                                  std::to_string(MaxScriptFrames) +
                                  " (one hour of simulated time), the most a script may take";
        if (command == "frames") {
            if (!ReadCount(words, MaxScriptFrames, count)) {
                return fail("frames needs a count of 0 or more");
            }
            if (tooLong(count)) return fail(limit);
            scriptCursor += count;
        } else if (command == "shot") {
            if (!(words >> argument)) return fail("shot needs a name");
            for (char c : argument) {
                if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')) {
                    return fail("a shot name holds only letters, digits, '-' and '_'");
                }
            }
            // Shots lie at the start of the frame and keys 7000 microseconds into it. A shot
            // written after a press with no frames between them is therefore taken before that key
            // arrives.
            Schedule(FrameStart(scriptCursor), EventKind::Shot, 0, false, argument);
        } else if (command == "press" || command == "release" || command == "tap" ||
                   command == "hold") {
            if (!(words >> argument)) return fail(command + " needs a key");
            uint8_t scan = 0;
            bool extended = false, isBreak = false;
            if (!FindKey(argument, scan, extended, isBreak)) return fail("unknown key " + argument);
            if (command == "hold" && (!ReadCount(words, MaxScriptFrames, count) || count < 1)) {
                return fail("hold needs a key and a count of 1 or more");
            }
            // Checked before anything is scheduled or the cursor moves. With the cursor at 251990,
            // 10 frames are left: "hold A 10" passes and "hold A 11" is refused.
            if (tooLong(command == "tap" ? 1 : command == "hold" ? count : 0)) return fail(limit);
            if (isBreak) {
                // The press already sent the release bytes, so "release CtrlBreak" is accepted and
                // schedules nothing.
                if (command != "release") {
                    Schedule(KeyTime(scriptCursor), EventKind::CtrlBreak, scan, true, "");
                }
                if (command == "tap") scriptCursor += 1;
                if (command == "hold") scriptCursor += count;
            } else if (command == "press") {
                Schedule(KeyTime(scriptCursor), EventKind::KeyDown, scan, extended, "");
            } else if (command == "release") {
                Schedule(KeyTime(scriptCursor), EventKind::KeyUp, scan, extended, "");
            } else {
                // The cursor ends on the frame of the release. In two taps in a row, the second
                // key down shares its moment with the first key up, and the script order keeps the
                // release first.
                const int64_t frames = command == "tap" ? 1 : count;
                Schedule(KeyTime(scriptCursor), EventKind::KeyDown, scan, extended, "");
                scriptCursor += frames;
                Schedule(KeyTime(scriptCursor), EventKind::KeyUp, scan, extended, "");
            }
        } else {
            return fail("unknown command " + command);
        }
        std::string extra;
        if (words >> extra) return fail("unexpected " + extra);
    }
    return true;
}

void VirtualHostScheduleByte(int64_t micros, uint8_t code) {
    Schedule(micros, EventKind::Byte, code, false, "");
}

void VirtualHostFinish() {
    // Stops the held key's repeats; input events still on the timeline are dropped below, as no
    // program is left to read them.
    TypematicReset(typematic);
    for (; nextEvent < timeline.size(); ++nextEvent) {
        if (timeline[nextEvent].kind == EventKind::Shot) TakeShot(timeline[nextEvent].name);
    }
    TakeShot("final");
    if (recordingFrames) RecordFrame();
}

void VirtualHostRecordFrames() {
    recordingFrames = true;
    frames.clear();
    RecordFrame();
    // The current picture has just been stored, so recording resumes at the next frame's start.
    nextFrameToRecord = FrameAt(now) + 1;
}

const std::vector<VirtualFrame>& VirtualHostFrames() {
    return frames;
}

const std::vector<VirtualShot>& VirtualHostShots() {
    return shots;
}
const std::string& VirtualHostStdout() {
    return standardOutput;
}
const std::string& VirtualHostTrace() {
    // Collects the notes made after the last BIOS call, which would otherwise not be in the text.
    TakeNotes();
    return trace;
}

int64_t VirtualHostScriptEnd() {
    // The cursor counts as well, so a closing "frames 100" extends the script although it
    // schedules no event.
    return std::max(FrameStart(scriptCursor), scriptEnd);
}

int VirtualHostRun(void (*entry)(), std::string* stopReason) {
    int status = 0;
    inRun = true;
    try {
        entry();
    } catch (const MachineStop& stop) {
        status = stop.exitCode;
    } catch (const SimulationEnd& end) {
        status = 125;
        // Written only when the script's end stopped the run; after a normal exit the caller's
        // string is unchanged.
        if (stopReason) *stopReason = end.reason;
    }
    inRun = false;
    // Runs after either ending, so each scripted shot exists even if the program ended before its
    // moment.
    VirtualHostFinish();
    return status;
}
