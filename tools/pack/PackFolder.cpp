/*
 * Writes a set of files into a folder, but only after the folder and each name have passed their
 * checks. WriteFolderFiles opens the folder once and hands that descriptor to the caller's
 * ownership test and to the steps that check and write the files. FolderFileBeginsWith is the
 * building block for such a test: it looks for a known opening in a named file.
 */
#include "tools/pack/PackFolder.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

bool FolderFileBeginsWith(int folder, const std::string& name, const std::string& preface) {
    // O_NOFOLLOW makes the open fail on a symbolic link, and O_NONBLOCK keeps it from waiting when
    // the name is a FIFO.
    const int fd = openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    std::string head(preface.size(), '\0');
    struct stat info {};
    // Asked of the open descriptor, so the answer is about the same file that is read next, even
    // if the name is replaced meanwhile.
    const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    const ssize_t got = regular ? pread(fd, head.data(), head.size(), 0) : -1;
    close(fd);
    // A file shorter than the preface gives fewer bytes and is refused by the count.
    return got == static_cast<ssize_t>(head.size()) && head == preface;
}

bool WriteFolderFiles(const std::string& dir, const std::vector<FolderFile>& files,
                      const std::vector<FileIdentity>& inputs, bool (*holdsOurs)(int folder),
                      const std::string& noun, const std::string& kept, const std::string& keptName,
                      std::vector<std::string>& replaced, std::string& error) {
    replaced.clear();
    const std::string shown = PrintableText(dir);
    std::error_code code;
    std::filesystem::create_directories(dir, code);
    if (code || !std::filesystem::is_directory(dir, code)) {
        error = "cannot make the directory " + shown + (code ? ": " + code.message() : "");
        return false;
    }
    int folder = -1;
    // From here on `folder` is open, and each way out has to close it.
    if (!OpenOwnFolder(dir, folder, error)) return false;
    // Only a new or empty folder, or one that holds what this command wrote, is written into:
    // a file of the user's own is never replaced.
    std::vector<std::string> others;
    const bool ours = holdsOurs(folder);
    for (const auto& entry : std::filesystem::directory_iterator(dir, code)) {
        std::error_code same;
        // If the comparison fails, equivalent returns false and the entry counts among the others,
        // which is the stricter outcome.
        if (!kept.empty() && std::filesystem::equivalent(entry.path(), kept, same)) continue;
        others.push_back(entry.path().filename().string());
    }
    // A directory that cannot be opened gives an iterator already at its end, so the loop finds
    // nothing; without this test it would pass for empty.
    if (code) {
        error = "cannot read the directory " + shown + ": " + code.message();
        close(folder);
        return false;
    }
    if (!others.empty() && !ours) {
        std::sort(others.begin(), others.end());
        std::string names;
        // The names are sorted first, so the message does not depend on the directory's order. Of
        // seven files it shows five and then "...".
        for (size_t k = 0; k < others.size() && k < 5; ++k) names += (k ? ", " : "") + others[k];
        if (others.size() > 5) names += ", ...";
        error = "will not write the " + noun + " into " + shown + ": it holds files (" + names +
                ") and no " + noun + " that textzine-pack wrote; give an empty or a new directory";
        close(folder);
        return false;
    }
    // Every name is looked at before the first is written, so that nothing is written when
    // one of them cannot be.
    std::vector<bool> exists(files.size()), skip(files.size());
    for (size_t k = 0; k < files.size(); ++k) {
        const std::string name = files[k].name;
        // A site made in the issue's own folder already holds the issue.
        std::error_code same;
        skip[k] = !kept.empty() && name == keptName &&
                  std::filesystem::equivalent(std::filesystem::path(dir) / name, kept, same);
        bool there = false;
        if (!skip[k] && !NewFileCheck(folder, name, inputs, error, &there, shown + "/" + name)) {
            close(folder);
            return false;
        }
        // Noted before any writing, since afterwards every file would be there. A skipped file
        // stays false and so is never listed as replaced.
        exists[k] = there;
    }
    for (size_t k = 0; k < files.size(); ++k) {
        if (skip[k]) continue;
        if (!WriteNewFileAt(folder, files[k].name, files[k].bytes, inputs, error,
                            shown + "/" + files[k].name)) {
            close(folder);
            return false;
        }
        // Added only after its write succeeded, so when a later file fails the list still names
        // just those replaced so far. Files already written are not taken back.
        if (exists[k]) replaced.push_back(files[k].name);
    }
    close(folder);
    return true;
}
