// textzine-sim: the reader on the virtual PC, driven by a script of keys and frames.
#include "app/Reader.h"
#include "hosts/record/CastRecording.h"
#include "hosts/record/GifRecording.h"
#include "hosts/record/ScreenPicture.h"
#include "hosts/virtual/VirtualHost.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>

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
               "The exit status is the reader's exit code, 125 when the run was stopped after\n"
               "the script ran out, 2 when an argument or an output is wrong.\n",
               to);
}

bool WriteFile(const std::string& path, const void* data, size_t size) {
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    return static_cast<bool>(out);
}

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

// Fails with a message for an output that cannot be written.
bool Recorded(bool done, const std::string& error) {
    if (!done) std::fprintf(stderr, "textzine-sim: %s\n", error.c_str());
    return done;
}

} // namespace

int main(int argc, char** argv) {
    std::string scriptPath, outDir = ".", gifPath, castPath;
    bool png = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--script" || arg == "--out" || arg == "--record" || arg == "--cast") {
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
            Usage(stdout);
            return 0;
        } else if (arg == "--version") {
            std::puts("textzine-sim " TEXTZINE_VERSION);
            return 0;
        } else {
            std::fprintf(stderr,
                         "textzine-sim: unknown argument %s (textzine-sim --help tells more)\n",
                         arg.c_str());
            return 2;
        }
    }
    VirtualHostStart();
    if (!scriptPath.empty()) {
        std::ifstream in(scriptPath, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "textzine-sim: cannot read %s: %s\n", scriptPath.c_str(),
                         std::strerror(errno));
            return 2;
        }
        std::stringstream text;
        text << in.rdbuf();
        std::string error;
        if (!VirtualHostLoadScript(text.str(), error)) {
            std::fprintf(stderr, "textzine-sim: %s: %s\n", scriptPath.c_str(), error.c_str());
            return 2;
        }
    }
    ScreenFont font;
    std::string fontError;
    if ((png || !gifPath.empty()) && !LoadScreenFont(DefaultScreenFont, font, fontError)) {
        std::fprintf(stderr, "textzine-sim: %s\n", fontError.c_str());
        return 2;
    }
    // The recordings are opened before the run, so that a wrong name is said at once.
    std::string error;
    if (!gifPath.empty() && !Recorded(GifRecordingStart(gifPath, font, error), error)) return 2;
    if (!castPath.empty() && !Recorded(CastRecordingStart(castPath, error), error)) {
        if (!gifPath.empty()) GifRecordingFinish(0, error); // and the GIF was removed
        return 2;
    }
    mkdir(outDir.c_str(), 0777);
    if (!gifPath.empty() || !castPath.empty()) VirtualHostRecordFrames();
    std::string stopReason;
    const int status = VirtualHostRun(&ReaderEntry, &stopReason);
    if (status == 125 && !stopReason.empty()) {
        std::fprintf(stderr, "textzine-sim: run stopped: %s\n", stopReason.c_str());
    }
    // The recordings end where the run ended, with the final shot.
    const int64_t end = VirtualHostShots().back().micros;
    for (const VirtualFrame& frame : VirtualHostFrames()) {
        if (!gifPath.empty()) GifRecordingFrame(frame.display, frame.micros);
        if (!castPath.empty()) CastRecordingFrame(frame.display, frame.micros);
    }
    bool recorded = true;
    if (!gifPath.empty()) recorded &= Recorded(GifRecordingFinish(end, error), error);
    if (!castPath.empty()) recorded &= Recorded(CastRecordingFinish(end, error), error);
    bool written = true;
    for (const VirtualShot& shot : VirtualHostShots()) {
        const std::string base = outDir + "/" + shot.name;
        written &= WriteFile(base + ".bin", shot.display.text, sizeof shot.display.text);
        written &= WriteFile(base + ".dac", shot.dac, sizeof shot.dac);
        const std::string json = ShotJson(shot);
        written &= WriteFile(base + ".json", json.data(), json.size());
        std::string pngError;
        if (png && !WritePng(base + ".png", DrawDisplay(shot.display, font), pngError)) {
            std::fprintf(stderr, "textzine-sim: %s\n", pngError.c_str());
            written = false;
        }
    }
    written &=
        WriteFile(outDir + "/stdout.bin", VirtualHostStdout().data(), VirtualHostStdout().size());
    written &=
        WriteFile(outDir + "/trace.txt", VirtualHostTrace().data(), VirtualHostTrace().size());
    if (!written) {
        std::fprintf(stderr, "textzine-sim: cannot write the outputs into %s\n", outDir.c_str());
        return 2;
    }
    return recorded ? status : 2;
}
