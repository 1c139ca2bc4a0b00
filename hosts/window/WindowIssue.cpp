/*
 * Makes the folder of a given path the current one, then tests for the issue by opening it through
 * DOS, so the answer is the one the reader's own open will get. ChangeToIssue ends in IssueHere,
 * and both put the reason for a failure in `why`. ForThePcScreen turns UTF-8 text, such as a
 * message with a path in it, into single bytes for the screen.
 */
#include "hosts/window/WindowIssue.h"

#include "hosts/common/Cp437.h"
#include "toolkit/machine/Machine.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string CurrentFolder() {
    char path[PATH_MAX];
    return getcwd(path, sizeof path) ? std::string(path) : std::string(".");
}

} // namespace

bool IssueHere(const char* issueFile, std::string& why) {
    uint16_t handle = 0;
    const uint16_t error = DosOpen(issueFile, 0, &handle);
    if (error == 0) {
        DosClose(handle);
        return true;
    }
    why = std::string("there is no ") + issueFile + " in " + CurrentFolder();
    // DOS error 2 is file not found, which the sentence already says; another code is added.
    if (error != 2) why += " that the reader can open (DOS error " + std::to_string(error) + ")";
    return false;
}

bool ChangeToIssue(const std::string& path, const char* issueFile, std::string& why) {
    struct stat info;
    if (path.empty() || stat(path.c_str(), &info) != 0) {
        why = path + ": " + (path.empty() ? "no such file or folder" : std::strerror(errno));
        return false;
    }
    std::string folder = path;
    if (!S_ISDIR(info.st_mode)) {
        const size_t slash = path.find_last_of('/');
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        if (!S_ISREG(info.st_mode) || strcasecmp(name.c_str(), issueFile) != 0) {
            why = path + " is not an issue: the reader reads a file named " + issueFile;
            return false;
        }
        // A bare name means the current folder, /ARTICLES.DAT gives / and /zine/ARTICLES.DAT gives
        // /zine.
        folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    }
    if (chdir(folder.c_str()) != 0) {
        why = folder + ": " + std::strerror(errno);
        return false;
    }
    // The folder has changed by now, and stays changed when it holds no issue.
    return IssueHere(issueFile, why);
}

std::string ForThePcScreen(const std::string& text) {
    std::string out;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    for (size_t at = 0; at < text.size();) {
        uint32_t codePoint = 0;
        const size_t length = DecodeUtf8(bytes, text.size(), at, codePoint);
        // A byte that does not decode still counts as one, so the loop moves on.
        at += length > 0 ? length : 1;
        const int ch = length > 0 && codePoint >= 0x20 ? UnicodeToCp437(codePoint) : -1;
        out += ch > 0 ? static_cast<char>(ch) : '?';
    }
    return out;
}
