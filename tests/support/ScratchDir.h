// Folders of a test's own for the files it makes: under TMPDIR when that is set (else /tmp),
// and removed with everything in them when the test is done with them.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <unistd.h>

// Where temporary files go: TMPDIR when it is set and not empty, else /tmp.
inline std::filesystem::path TempRoot() {
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? std::filesystem::path(tmp) : std::filesystem::path("/tmp");
}

// A new, empty folder `prefix`-XXXXXX under TempRoot(), for the caller to remove. Throws when it
// cannot be made, which fails the test that asked.
inline std::filesystem::path MakeTempDir(const std::string& prefix) {
    std::string pattern = (TempRoot() / (prefix + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a folder " + pattern);
    return pattern;
}

// A new folder that is removed, with everything in it, when the record goes.
struct ScratchDir {
    std::filesystem::path path;

    explicit ScratchDir(const std::string& prefix = "textzine-test") : path(MakeTempDir(prefix)) {}
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
};
