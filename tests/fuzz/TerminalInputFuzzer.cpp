// Drives the terminal key decoder the way the terminal host does, with everything chosen by
// the input: the bytes of each read and the pauses between reads, a host that is slow to take
// events (so that the queue fills and reads are taken in parts), releases of every key, and
// the switch to the kitty protocol after the probes. What the PC is given must be whole keys
// in the order of their moments, and at the end, after a release of every key, no key may be
// left down. A host that waits for the decoder's next deadline must neither wait for ever
// with bytes still to feed nor be woken again and again at the same moment.
#include "hosts/terminal/TerminalInput.h"
#include "tests/terminal/ScanCodeStream.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

namespace {

TerminalInput input;
ScanCodeStream pc;
std::vector<uint8_t> unfed; // read from the terminal, not yet taken by the decoder
int64_t now;

void Check(bool holds) {
    if (!holds) std::abort();
}

// The host takes up to `limit` events due now and gives them to the PC.
void Take(int limit) {
    TerminalEvent e;
    for (int i = 0; i < limit && TerminalInputTake(input, now, e); ++i) {
        if (e.kind == TerminalEventKind::Scan) Check(e.due <= now);
        ScanCodeStreamTake(pc, e);
        Check(!pc.broken);
    }
}

// The host sleeps until the decoder's next deadline, advances it and takes what is due.
bool WakeAtDeadline() {
    const int64_t next = TerminalInputNextDeadline(input);
    if (next == INT64_MAX) return false;
    now = std::max(now, next);
    // What was due waits for room in the queue that taking events makes: a second wake at the
    // same moment, but no more, or the host would spin.
    for (int wake = 0; wake < 2 && TerminalInputNextDeadline(input) <= now; ++wake) {
        TerminalInputAdvance(input, now);
        Take(INT_MAX);
    }
    Check(TerminalInputNextDeadline(input) > now);
    return true;
}

// Feeds what is unfed; with `all`, waking at deadlines until every byte is taken.
void FeedUnfed(bool all) {
    for (int round = 0; round < 100000; ++round) {
        const size_t taken = TerminalInputFeed(input, unfed.data(), unfed.size(), now);
        Check(taken <= unfed.size());
        unfed.erase(unfed.begin(), unfed.begin() + static_cast<std::ptrdiff_t>(taken));
        if (unfed.empty() || !all) return;
        // Bytes left over: only a queue waiting to be taken holds them back.
        Check(WakeAtDeadline());
    }
    std::abort();
}

int64_t Pause(FuzzedDataProvider& data) {
    // From microseconds to seconds, around the decoder's 14 ms, 50 ms and 1 s.
    const int shift = data.ConsumeIntegralInRange(0, 14);
    return static_cast<int64_t>(data.ConsumeIntegral<uint8_t>()) << shift;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    FuzzedDataProvider data(bytes, size);
    TerminalInputReset(input, data.ConsumeBool());
    input.cursorReports = data.ConsumeBool();
    ScanCodeStreamReset(pc);
    unfed.clear();
    now = 0;
    while (data.remaining_bytes() > 0) {
        switch (data.ConsumeIntegralInRange(0, 7)) {
        case 0:
        case 1:
        case 2: { // a read from the terminal
            const std::vector<uint8_t> read =
                data.ConsumeBytes<uint8_t>(data.ConsumeIntegralInRange<size_t>(1, 96));
            unfed.insert(unfed.end(), read.begin(), read.end());
            FeedUnfed(false);
            break;
        }
        case 3: // time passes
            now += Pause(data);
            TerminalInputAdvance(input, now);
            break;
        case 4: // the host takes a few events
            Take(data.ConsumeIntegralInRange(0, 80));
            break;
        case 5: // the host sleeps until the decoder needs it
            WakeAtDeadline();
            break;
        case 6: // the terminal lost the keys: a resize below 80x25, a stop
            TerminalInputReleaseAll(input, now);
            break;
        case 7: // the end of the probes: keys let go, the protocol chosen
            TerminalInputReleaseAll(input, now);
            input.kittyKeys = data.ConsumeBool();
            input.cursorReports = false;
            break;
        }
    }
    FeedUnfed(true);
    TerminalInputReleaseAll(input, now);
    for (int round = 0; round < 100000 && WakeAtDeadline(); ++round) {
    }
    Check(TerminalInputNextDeadline(input) == INT64_MAX);
    Check(ScanCodeStreamSettled(pc));
    return 0;
}
