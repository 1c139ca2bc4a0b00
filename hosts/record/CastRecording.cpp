#include "hosts/record/CastRecording.h"

#include "hosts/common/QuotedText.h"
#include "hosts/common/SafeFiles.h"
#include "hosts/terminal/TerminalRenderer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// What a player needs: true colour, the scroll region; no synchronized output (an event is
// shown whole) and no REP, which not every player knows.
constexpr TerminalFeatures CastFeatures = {TerminalColourMode::TrueColour, false, false, true};

FILE* file;
NewFile output;
std::string outputPath;
std::string failure;
TerminalView view;
bool started;       // the first event, which clears the player's screen, is written
int64_t lastMicros; // the moment of the last event

void Fail(const std::string& what) {
    if (failure.empty()) failure = outputPath + ": " + what + ": " + std::strerror(errno);
}

void Event(int64_t micros, const std::string& bytes) {
    if (!failure.empty()) return;
    const std::string text = QuotedString(bytes);
    if (std::fprintf(file, "[%lld.%06lld, \"o\", %s]\n", static_cast<long long>(micros / 1000000),
                     static_cast<long long>(micros % 1000000), text.c_str()) < 0) {
        Fail("cannot write");
    }
    lastMicros = micros;
}

} // namespace

bool CastRecordingStart(const std::string& path, std::string& error) {
    outputPath = PrintableText(path);
    failure.clear();
    ResetTerminalView(view);
    started = false;
    lastMicros = 0;
    if (!NewFileCreate(output, AT_FDCWD, path, {}, error)) return false;
    file = fdopen(output.fd, "wb");
    if (!file) {
        error = outputPath + ": cannot write: " + std::strerror(errno);
        NewFileDiscard(output);
        return false;
    }
    if (std::fputs("{\"version\": 2, \"width\": 80, \"height\": 25, "
                   "\"env\": {\"TERM\": \"xterm-256color\"}}\n",
                   file) < 0) {
        Fail("cannot write");
    }
    return true;
}

void CastRecordingFrame(const DisplayState& display, int64_t micros) {
    if (!file) return;
    std::string bytes = started ? "" : "\x1b[0m\x1b[H\x1b[2J";
    RenderFrame(display, CastFeatures, view, bytes);
    if (bytes.empty()) return;
    Event(micros, bytes);
    started = true;
}

bool CastRecordingFinish(int64_t endMicros, std::string& error) {
    if (!file) {
        error = outputPath + ": the recording was not started";
        return false;
    }
    // The recording lasts as long as the run.
    if (endMicros > lastMicros) Event(endMicros, "");
    if (std::fclose(file) != 0) Fail("cannot write");
    file = nullptr;
    output.fd = -1;
    if (!failure.empty()) {
        NewFileDiscard(output);
        error = failure;
        return false;
    }
    return NewFileCommit(output, error);
}
