// textzine-sim: the reader on the virtual PC, driven by a script of keys and frames.
#include "app/Reader.h"
#include "hosts/common/SafeFiles.h"
#include "hosts/common/StartScreen.h"
#include "hosts/record/CastRecording.h"
#include "hosts/record/GifRecording.h"
#include "hosts/record/ScreenPicture.h"
#include "hosts/virtual/VirtualHost.h"

#include <cstdio>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

void Usage(FILE* to) {
    std::fputs("usage: textzine-sim [--script FILE] [--out DIR] [--png] [--record GIF]\n"
               "                   [--cast CAST]\n"
               "       textzine-sim --help | --version\n"
               "Runs the reader on the virtual PC in the current directory, which holds (or\n"
               "lacks) ARTICLES.DAT. The script gives keys and frames, one command a line:\n"
               "  frames N | press KEY | release KEY | tap KEY | hold KEY N | shot NAME\n"
               "For each shot and for the end of the run (final) it writes NAME.bin (text\n"
               "memory), NAME.dac (the DAC) and NAME.json into DIR (default .), and\n"
               "stdout.bin and trace.txt; with --png also NAME.png, the screen as a VGA shows\n"
               "it. --record writes the run as an animated GIF, frame by frame as the VGA shows\n"
               "it; --cast as an asciicast v2 recording of what the terminal host would send.\n"
               "A script takes at most one hour (252,000 frames); DIR must be your own.\n"
               "The exit status is the reader's exit code, 125 when the run was stopped after\n"
               "the script ran out, 2 when an argument or an output is wrong.\n",
               to);
}

// A script longer than this is taken for a mistake (its time is limited anyway).
constexpr uint64_t MaxScriptBytes = 16u << 20;

// Copies the object's memory as it lies, so the resulting file has the same bytes and byte order
// as the program holds; a size of 0 gives an empty vector.
std::vector<uint8_t> Bytes(const void* data, size_t size) {
    const uint8_t* at = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(at, at + size);
}

// Builds the JSON by hand. Only numbers and booleans go in, so nothing needs escaping. The cursor
// is counted from 1 here but from 0 in the display: cursorColumn 0 and cursorRow 24 are written as
// column 1, row 25. The int casts matter for byte-sized fields, which a stream would write as
// characters.
std::string ShotJson(const VirtualShot& shot) {
    const DisplayState& d = shot.display;
    std::ostringstream json;
    json << "{\n"
         << "  \"column\": " << d.cursorColumn + 1 << ",\n"
         << "  \"row\": " << d.cursorRow + 1 << ",\n"
         << "  \"cursorVisible\": " << (d.cursorVisible ? "true" : "false") << ",\n"
         << "  \"cursorShape\": [" << int(d.cursorStart) << ", " << int(d.cursorEnd) << "],\n"
         << "  \"blinkOn\": " << (d.blinkOn ? "true" : "false") << ",\n"
         << "  \"frame\": " << d.frame << ",\n"
         << "  \"micros\": " << shot.micros << ",\n"
         << "  \"colours\": [";
    for (int c = 0; c < 16; ++c) {
        json << (c ? ", " : "") << "[" << int(d.colours[c][0]) << ", " << int(d.colours[c][1])
             << ", " << int(d.colours[c][2]) << "]";
    }
    json << "]\n}\n";
    return json.str();
}

// A message, without the control characters a name in it may hold.
void Say(const std::string& message) {
    std::fprintf(stderr, "textzine-sim: %s\n", PrintableText(message).c_str());
}

// Fails with a message for an output that cannot be written.
bool Recorded(bool done, const std::string& error) {
    // Passes the result through unchanged, so a caller can report a failure and branch on it in
    // one expression.
    if (!done) Say(error);
    return done;
}

} // namespace

// The phases run in a fixed order: arguments, inputs, checks of the outputs, the run, the
// recordings, then the shot files. Each failure before the run returns 2 without starting the
// reader.
int main(int argc, char** argv) {
    std::string scriptPath, outDir = ".", gifPath, castPath;
    bool png = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--script" || arg == "--out" || arg == "--record" || arg == "--cast") {
            // The value is the next argument as it stands, even one beginning with dashes. This
            // test keeps the ++i below from stepping past the last argument. When an option is
            // repeated, the last value wins.
            if (i + 1 == argc) {
                std::fprintf(
                    stderr, "textzine-sim: %s needs a file name (textzine-sim --help tells more)\n",
                    arg.c_str());
                return 2;
            }
            (arg == "--script"   ? scriptPath
             : arg == "--out"    ? outDir
             : arg == "--record" ? gifPath
                                 : castPath) = argv[++i];
        } else if (arg == "--png") {
            png = true;
        } else if (arg == "--help" || arg == "-h") {
            // Answered as soon as it is reached, so an unknown argument standing before it still
            // ends with status 2.
            Usage(stdout);
            return 0;
        } else if (arg == "--version") {
            std::puts("textzine-sim " TEXTZINE_VERSION);
            return 0;
        } else {
            Say("unknown argument " + arg + " (textzine-sim --help tells more)");
            return 2;
        }
    }
    RemoveNewFilesOnSignals();
    SetStartScreenName(std::string(View(IssueDosName())).c_str());
    VirtualHostStart();
    // What the run reads is never written over: the script, and the issue in this folder.
    std::vector<FileIdentity> inputs;
    struct stat issue {};
    // A missing issue is no error here: the run goes on, with one input fewer to protect.
    if (stat("ARTICLES.DAT", &issue) == 0) inputs.push_back(IdentityOf(issue));
    if (!scriptPath.empty()) {
        std::vector<uint8_t> bytes;
        std::string error;
        FileIdentity identity;
        if (!ReadRegularFile(scriptPath, MaxScriptBytes, bytes, error, &identity)) {
            Say(error);
            return 2;
        }
        // Added before any output is checked, since the checks below compare against this list.
        inputs.push_back(identity);
        if (!VirtualHostLoadScript(std::string(bytes.begin(), bytes.end()), error)) {
            Say(scriptPath + ": " + error);
            return 2;
        }
    }
    ScreenFont font;
    std::string fontError;
    // Only pictures need the font: PNG shots and the GIF. A run with --cast alone, or with
    // neither, goes on without loading it.
    if ((png || !gifPath.empty()) && !LoadScreenFont(DefaultScreenFont, font, fontError)) {
        Say(fontError);
        return 2;
    }
    // Wrong outputs are said before the run; the files are made after it.
    std::string error;
    int outFd = -1;
    // The recording paths are taken from the current directory, not from DIR. The tests stop at
    // the first failure, so error holds that one's message; the folder comes last, so a refused
    // recording leaves no descriptor open.
    if ((!gifPath.empty() && !NewFileCheck(AT_FDCWD, gifPath, inputs, error)) ||
        (!castPath.empty() && !NewFileCheck(AT_FDCWD, castPath, inputs, error)) ||
        !OpenOwnFolder(outDir, outFd, error)) {
        Say(error);
        return 2;
    }
    // Must come before the run, because the loops that write the recordings read the kept frames
    // after it.
    if (!gifPath.empty() || !castPath.empty()) VirtualHostRecordFrames();
    std::string stopReason;
    const int status = VirtualHostRun(&ReaderEntry, &stopReason);
    if (status == 125 && !stopReason.empty()) {
        Say("run stopped: " + stopReason);
    }
    // The recordings end where the run ended, with the final shot.
    const int64_t end = VirtualHostShots().back().micros;
    bool recorded = true;
    // The assignment inside the condition is meant: a failed start both skips the frames and
    // leaves recorded false for the exit status.
    if (!gifPath.empty() && (recorded = Recorded(GifRecordingStart(gifPath, font, error), error))) {
        for (const VirtualFrame& frame : VirtualHostFrames()) {
            GifRecordingFrame(frame.display, frame.micros);
        }
        recorded = Recorded(GifRecordingFinish(end, error), error);
    }
    // Tried even when the GIF failed, so one bad recording does not cost the other.
    if (!castPath.empty() && Recorded(CastRecordingStart(castPath, error), error)) {
        for (const VirtualFrame& frame : VirtualHostFrames()) {
            CastRecordingFrame(frame.display, frame.micros);
        }
        // The &= keeps an earlier GIF failure, where a plain assignment would overwrite it.
        recorded &= Recorded(CastRecordingFinish(end, error), error);
    } else if (!castPath.empty()) {
        recorded = false;
    }
    // Every name is looked at before the first is written.
    const std::vector<VirtualShot>& shots = VirtualHostShots();
    std::vector<std::string> names;
    for (const VirtualShot& shot : shots) {
        // The order of the kinds is what the switch below relies on, with .png last so that
        // leaving it out shifts nothing.
        for (const char* kind : {".bin", ".dac", ".json", ".png"}) {
            // The std::string makes this compare text; two const char pointers would compare
            // addresses.
            if (png || kind != std::string(".png")) names.push_back(shot.name + kind);
        }
    }
    names.push_back("stdout.bin");
    names.push_back("trace.txt");
    const std::string folder = PrintableText(outDir) + "/";
    bool written = true;
    for (const std::string& name : names) {
        // Once a check has failed, written stops the later calls, so error keeps the first
        // message.
        written = written && NewFileCheck(outFd, name, inputs, error, nullptr, folder + name);
    }
    // Names are found by position. With two shots and no PNG, 0 to 5 belong to shots (4 is shot 1,
    // .dac), 6 is stdout.bin and 7 is trace.txt; with PNG those two move to 8 and 9.
    const size_t perShot = png ? 4 : 3;
    for (size_t k = 0; k < names.size() && written; ++k) {
        std::vector<uint8_t> bytes;
        if (k / perShot < shots.size()) {
            const VirtualShot& shot = shots[k / perShot];
            switch (k % perShot) {
            case 0:
                bytes = Bytes(shot.display.text, sizeof shot.display.text);
                break;
            case 1:
                bytes = Bytes(shot.dac, sizeof shot.dac);
                break;
            case 2: {
                const std::string json = ShotJson(shot);
                bytes = Bytes(json.data(), json.size());
                break;
            }
            default:
                // Reached only with four names a shot, that is with --png, so the font has been
                // loaded.
                if (!EncodePng(DrawDisplay(shot.display, font), bytes, error)) {
                    error = folder + names[k] + ": " + error;
                    written = false;
                    // Skips the write below; the loop then ends because written is false.
                    continue;
                }
            }
        } else if (names[k] == "stdout.bin") {
            bytes = Bytes(VirtualHostStdout().data(), VirtualHostStdout().size());
        } else {
            bytes = Bytes(VirtualHostTrace().data(), VirtualHostTrace().size());
        }
        written = WriteNewFileAt(outFd, names[k], bytes, inputs, error, folder + names[k]);
    }
    close(outFd);
    if (!written) {
        Say(error);
        return 2;
    }
    // A failed recording turns any status into 2, though the shots were written; otherwise the
    // run's own status passes through, 125 included.
    return recorded ? status : 2;
}
