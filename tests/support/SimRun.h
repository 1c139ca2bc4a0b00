// Runs textzine-sim as a subprocess in a fresh directory and reads back what it wrote: the exit
// status, standard output, the BIOS trace and the shots (text memory and display state).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

std::string ReadAll(const std::filesystem::path& path);

// Runs a shell command in `dir`; its standard output and standard error go to `output`.
int RunCommand(const std::string& command, std::string& output, const std::filesystem::path& dir);

// A shot as textzine-sim writes it: NAME.bin and NAME.json.
struct SimShot {
    std::string text; // 4000 bytes of text memory
    bool cursorVisible = true;
    int column = 0; // the cursor, from 1
    int row = 0;
    int frame = -1;
    std::vector<int> colours; // the 16 displayed colours, red, green, blue each
};

SimShot ReadSimShot(const std::filesystem::path& dir, const std::string& name);

struct SimResult {
    int status = -1;
    std::string stdoutBytes;
    std::string trace;
    std::string stderrText;
    std::filesystem::path dir;

    std::string File(const std::string& name) const;
    // Every shot of the run, "final" (the end of the run) included.
    std::map<std::string, SimShot> Shots() const;
    // Text memory of a shot ("final" for the end of the run).
    std::string Screen(const std::string& shot = "final") const;
    uint8_t Char(int column, int row, const std::string& shot = "final") const;
    uint8_t Attr(int column, int row, const std::string& shot = "final") const;
    std::string Text(int column, int row, int count, const std::string& shot = "final") const;
};

// A fresh directory for one run.
std::filesystem::path MakeRunDir();

// Runs the simulator in `dir` with `script`. `runAs` goes before the simulator's command (for
// instance a setpriv that drops root); `arguments` after the script and output arguments.
SimResult RunSim(const std::filesystem::path& dir, const std::string& script,
                 const std::string& runAs = "", const std::string& arguments = "");

// Builds scripts: each key tapped, then `settle` frames for what it starts to finish.
std::string TapKeys(const std::string& keys, int settle);
