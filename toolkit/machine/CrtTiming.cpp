// The CRT timing of 80x25 text mode: 70 frames a second, the vertical retrace at the start of
// each.
//
// Port 3DAh read (input status 1): bit 3 set while the vertical retrace runs, bit 0 with it
// (display disabled). A program that polls the port for a change is let sleep to the edge
// instead of spinning; DOS looks for a Ctrl-Break there too, so that a program waiting for the
// retrace can be stopped.
#include "toolkit/machine/Devices.h"

CrtTimingState crtTiming;

namespace {

constexpr uint8_t StatusDisplayDisabled = 0x01;

bool RetraceAt(int64_t micros) {
    return micros - FrameStart(FrameAt(micros)) < RetraceMicros;
}

} // namespace

// Whole seconds and what is left are scaled apart, so that no product overflows: the result is
// frame * 1000000 / 70 as it would be with room enough, for every frame that starts before the
// end of the clock.
int64_t FrameStart(int64_t frame) {
    return frame / 70 * 1000000 + frame % 70 * 1000000 / 70;
}

// The last frame k with FrameStart(k) <= micros: k = ceil((micros + 1) * 70 / 1000000) - 1,
// worked out on seconds and what is left of them, as above.
int64_t FrameAt(int64_t micros) {
    if (micros < 0) return 0;
    int64_t seconds = micros / 1000000;
    int64_t rest = micros % 1000000 + 1; // of micros + 1, which may not fit itself
    if (rest == 1000000) ++seconds, rest = 0;
    return seconds * 70 + (rest == 0 ? -1 : (rest * 70 - 1) / 1000000);
}

uint8_t ReadInputStatus() {
    const int64_t now = HostNow();
    bool bit = RetraceAt(now);
    const int64_t frame = FrameAt(now);
    // Within one frame the bit changes once: the same value as the last read in the same frame
    // means that the program polls for the change. Let the time pass to the edge instead.
    if (bit == crtTiming.lastRetraceBit && crtTiming.lastStatusRead >= 0 &&
        FrameAt(crtTiming.lastStatusRead) == frame) {
        const int64_t edge = bit ? FrameStart(frame) + RetraceMicros : FrameStart(frame + 1);
        HostSleepUntil(edge);
        bit = !bit;
        if (bit) HostPresent();
        NoticeBreak();
        crtTiming.lastStatusRead = edge;
    } else {
        crtTiming.lastStatusRead = now;
    }
    crtTiming.lastRetraceBit = bit;
    return bit ? (StatusVerticalRetrace | StatusDisplayDisabled) : 0x00;
}
