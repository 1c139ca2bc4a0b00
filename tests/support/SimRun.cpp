/*
 * Drives the simulator through the shell and turns the files it leaves into values tests can
 * compare. RunSim writes the script, runs the program and loads its output; the SimResult methods
 * then read shots from the run's folder on demand. That folder must therefore outlive the result.
 */
#include "tests/support/SimRun.h"
#include "tests/support/ScratchDir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

// A file that cannot be opened reads as an empty string, with no error.
std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int RunCommand(const std::string& command, std::string& output, const std::filesystem::path& dir) {
    const std::filesystem::path log = dir / "command.txt";
    const int raw = std::system((command + " > '" + log.string() + "' 2>&1").c_str());
    output = ReadAll(log);
    // A command ended by a signal has no exit status and gives -1.
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

namespace {

int JsonNumber(const std::string& json, const std::string& key) {
    const size_t at = json.find("\"" + key + "\": ");
    // The 4 skips the two quotes, the colon and the space around the key: for "row" the number
    // starts 7 characters on. A missing key gives -1.
    return at == std::string::npos ? -1 : std::atoi(json.c_str() + at + key.size() + 4);
}

} // namespace

SimShot ReadSimShot(const std::filesystem::path& dir, const std::string& name) {
    SimShot shot;
    shot.text = ReadAll(dir / (name + ".bin"));
    const std::string json = ReadAll(dir / (name + ".json"));
    shot.cursorVisible = json.find("\"cursorVisible\": true") != std::string::npos;
    shot.column = JsonNumber(json, "column");
    shot.row = JsonNumber(json, "row");
    shot.frame = JsonNumber(json, "frame");
    const size_t at = json.find("\"colours\"");
    if (at != std::string::npos) {
        // Skips the 9 characters of the quoted key and the one after it. Blanking all but digits
        // flattens any nesting, and the limit of 48 (16 colours of 3) keeps later numbers out.
        std::string numbers = json.substr(at + 10);
        for (char& c : numbers) {
            if (c < '0' || c > '9') c = ' ';
        }
        std::istringstream in(numbers);
        int v;
        while (shot.colours.size() < 48 && in >> v) shot.colours.push_back(v);
    }
    return shot;
}

std::string SimResult::File(const std::string& name) const {
    return ReadAll(dir / "out" / name);
}

std::map<std::string, SimShot> SimResult::Shots() const {
    std::map<std::string, SimShot> shots;
    std::error_code error;
    // With the error code, a missing folder gives an empty map instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(dir / "out", error)) {
        // stdout.bin holds the program's output, not a screen.
        if (entry.path().extension() == ".bin" && entry.path().stem() != "stdout") {
            shots[entry.path().stem().string()] = ReadSimShot(dir / "out", entry.path().stem());
        }
    }
    return shots;
}

std::string SimResult::Screen(const std::string& shot) const {
    return File(shot + ".bin");
}

uint8_t SimResult::Char(int column, int row, const std::string& shot) const {
    // Positions count from 1, at 160 bytes a row: column 3 of row 2 is byte 164. A missing or
    // short shot makes at() throw.
    return static_cast<uint8_t>(Screen(shot).at((row - 1) * 160 + (column - 1) * 2));
}

uint8_t SimResult::Attr(int column, int row, const std::string& shot) const {
    return static_cast<uint8_t>(Screen(shot).at((row - 1) * 160 + (column - 1) * 2 + 1));
}

std::string SimResult::Text(int column, int row, int count, const std::string& shot) const {
    const std::string screen = Screen(shot);
    std::string s;
    // A count that passes column 80 goes on into the next row.
    for (int i = 0; i < count; ++i) s += screen.at((row - 1) * 160 + (column - 1 + i) * 2);
    return s;
}

std::filesystem::path MakeRunDir() {
    return MakeTempDir("textzine-sim");
}

SimResult RunSim(const std::filesystem::path& dir, const std::string& script,
                 const std::string& runAs, const std::string& arguments) {
    SimResult r;
    r.dir = dir;
    // The temporary stream closes at the end of this statement, so the script is on disk before
    // the simulator starts.
    std::ofstream(dir / "script.txt") << script;
    const std::string command = "cd '" + dir.string() + "' && " + runAs +
                                " '" TEXTZINE_SIM "' --script script.txt --out out " + arguments +
                                " 2> stderr.txt";
    const int raw = std::system(command.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.stdoutBytes = r.File("stdout.bin");
    r.trace = r.File("trace.txt");
    r.stderrText = ReadAll(dir / "stderr.txt");
    return r;
}

std::string TapKeys(const std::string& keys, int settle) {
    std::istringstream words(keys);
    std::string key, script;
    while (words >> key) script += "tap " + key + "\nframes " + std::to_string(settle) + "\n";
    return script;
}
