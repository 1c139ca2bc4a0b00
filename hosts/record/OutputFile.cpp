/*
 * Creates a temporary file in the target's own directory and later renames it over the target.
 * Create fills the OutputFile; the caller writes through its fd, closes that and calls Commit, or
 * calls Discard to give up. Commit falls back on Discard when the rename fails.
 */
#include "hosts/record/OutputFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

bool OutputFileCreate(OutputFile& out, const std::string& path, std::string& error) {
    out = OutputFile{};
    struct stat status;
    if (lstat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISLNK(status.st_mode)) {
        error = path + ": not a regular file";
        return false;
    }
    const size_t slash = path.rfind('/');
    // Staying in the target's directory keeps the later rename within one filesystem, as rename
    // requires: rec/a.gif gives rec/.a.gif.XXXXXX.
    const std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string pattern = directory + "." + name + ".XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const int fd = mkostemp(buffer.data(), O_CLOEXEC);
    if (fd < 0) {
        error = path + ": cannot write: " + std::strerror(errno);
        return false;
    }
    // As an ordinary new file would be: readable by all that the user's mask allows.
    const mode_t mask = umask(0);
    umask(mask);
    // mkostemp made the file 0600; a mask of 022 turns that into 0644.
    fchmod(fd, 0666 & ~mask);
    out.path = path;
    out.temporary = buffer.data();
    out.fd = fd;
    return true;
}

bool OutputFileCommit(OutputFile& out, std::string& error) {
    // The caller has closed it; forgetting the number keeps Discard from closing it again.
    out.fd = -1;
    if (std::rename(out.temporary.c_str(), out.path.c_str()) != 0) {
        error = out.path + ": cannot write: " + std::strerror(errno);
        OutputFileDiscard(out);
        return false;
    }
    out.temporary.clear();
    return true;
}

void OutputFileDiscard(OutputFile& out) {
    if (out.fd >= 0) close(out.fd);
    out.fd = -1;
    if (!out.temporary.empty()) unlink(out.temporary.c_str());
    out.temporary.clear();
}
