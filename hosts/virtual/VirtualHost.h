// The virtual host: a deterministic PC with a simulated clock from 0, a scripted keyboard
// timeline, captures of what the display shows, a trace of BIOS calls, and the standard output
// bytes. The same script gives the same run, bit for bit.
//
// Script: one command a line, "#" starts a comment.
//   frames N       let N retraces pass
//   press KEY      key down (typematic repeats follow at the keyboard's delay and rate)
//   release KEY    key up
//   tap KEY        press, one frame, release
//   hold KEY N     press, N frames, release
//   shot NAME      record what the display shows at this moment
// The frames of a script add up to at most MaxScriptFrames (one hour of simulated time); the
// line that passes the limit is refused.
// Keys: Up Down Left Right PgUp PgDn Home End Ins Del Enter Esc Space Tab Backspace F1-F10,
// A-Z, 0-9, CtrlBreak.
#pragma once

#include "toolkit/machine/MachineHost.h"

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int64_t MaxScriptFrames = 70 * 3600;

// Thrown out of the machine when the script has run out and the program waits for a key, or
// 60 simulated seconds after the last script event.
struct SimulationEnd {
    std::string reason;
};

struct VirtualShot {
    std::string name;
    DisplayState display;
    uint8_t dac[256][3];
    int64_t micros;
};

// What the display showed from `micros` on, until the next frame's moment.
struct VirtualFrame {
    DisplayState display;
    int64_t micros;
};

// Power on: clock 0, machine reset, the user's DOS prompt on the screen, empty timeline,
// captures and trace cleared.
void VirtualHostStart();

// Appends a script's commands to the timeline, after what is already scheduled. Returns false
// with a message naming the line for a command it does not know or one that takes the script
// past its limit.
bool VirtualHostLoadScript(const std::string& script, std::string& error);

// Scheduling by hand, for tests: a keyboard byte at an absolute time.
void VirtualHostScheduleByte(int64_t micros, uint8_t code);

// Takes the shots of the timeline that were not reached (the program ended first) from the
// display as it is now, and a shot named "final".
void VirtualHostFinish();

// From now on, keeps what the display shows at the start of every retrace, as the VGA shows
// it in the frame that ends there (a frame that looks as the one before adds nothing), and at
// the end of the run.
void VirtualHostRecordFrames();
const std::vector<VirtualFrame>& VirtualHostFrames();

const std::vector<VirtualShot>& VirtualHostShots();
const std::string& VirtualHostStdout();
const std::string& VirtualHostTrace();
// The moment at which the timeline's last event lies.
int64_t VirtualHostScriptEnd();

// Runs `entry` (the program) on the virtual host until it ends: returns its exit code, or 125
// when the run was stopped by the script's end (the reason in `stopReason`).
int VirtualHostRun(void (*entry)(), std::string* stopReason);
