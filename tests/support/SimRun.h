// Runs textzine-sim as a subprocess in a fresh directory and reads back what it wrote.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

struct SimResult {
    int status = -1;
    std::string stdoutBytes;
    std::string trace;
    std::string stderrText;
    std::filesystem::path dir;

    std::string File(const std::string& name) const {
        std::ifstream in(dir / "out" / name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Text memory of a shot ("final" for the end of the run).
    std::string Screen(const std::string& shot = "final") const { return File(shot + ".bin"); }
    uint8_t Char(int column, int row, const std::string& shot = "final") const {
        return static_cast<uint8_t>(Screen(shot).at((row - 1) * 160 + (column - 1) * 2));
    }
    uint8_t Attr(int column, int row, const std::string& shot = "final") const {
        return static_cast<uint8_t>(Screen(shot).at((row - 1) * 160 + (column - 1) * 2 + 1));
    }
    std::string Text(int column, int row, int count, const std::string& shot = "final") const {
        const std::string screen = Screen(shot);
        std::string s;
        for (int i = 0; i < count; ++i) s += screen.at((row - 1) * 160 + (column - 1 + i) * 2);
        return s;
    }
};

// A fresh directory for one run; `files` are written into it first.
inline std::filesystem::path MakeRunDir() {
    char pattern[] = "/tmp/textzine-sim-XXXXXX";
    return std::filesystem::path(mkdtemp(pattern));
}

// `runAs` goes before the simulator's command (for instance a setpriv that drops root);
// `arguments` after the script and output arguments.
inline SimResult RunSim(const std::filesystem::path& dir, const std::string& script,
                        const std::string& runAs = "", const std::string& arguments = "") {
    SimResult r;
    r.dir = dir;
    std::ofstream(dir / "script.txt") << script;
    const std::string command = "cd '" + dir.string() + "' && " + runAs +
                                " '" TEXTZINE_SIM "' --script script.txt --out out " + arguments +
                                " 2> stderr.txt";
    const int raw = std::system(command.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.stdoutBytes = r.File("stdout.bin");
    r.trace = r.File("trace.txt");
    std::ifstream err(dir / "stderr.txt");
    std::stringstream s;
    s << err.rdbuf();
    r.stderrText = s.str();
    return r;
}
