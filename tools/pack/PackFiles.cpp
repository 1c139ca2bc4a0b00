/*
 * Turns paths into checked descriptors, byte buffers and finished output files, reporting failure
 * as false plus a message in `error`. Reading goes from OpenRegularFile, which vets type and size,
 * to ReadAt, which fills the buffer; ReadRegularFile chains the two and closes the descriptor. The
 * device and inode pair gathered on reading is what WriteNewFile later compares with its target,
 * so inputs must be read before the output is written. Both writers share WriteAll and remove
 * their own partial file when writing or closing fails.
 */
#include "tools/pack/PackFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The link case can only come from the lstat in WriteNewFile: OpenRegularFile follows links, so
// its fstat describes what the link leads to.
std::string What(const struct stat& info) {
    if (S_ISDIR(info.st_mode)) return "a directory";
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return "a device";
    if (S_ISFIFO(info.st_mode)) return "a pipe";
    if (S_ISSOCK(info.st_mode)) return "a socket";
    if (S_ISLNK(info.st_mode)) return "a symbolic link";
    return "not a regular file";
}

// A path as it may stand in a message: control characters would act on the user's terminal.
std::string Shown(const std::string& path, const std::string& shownName) {
    // A given name is returned untouched, so the caller must already have replaced its control
    // characters.
    if (!shownName.empty()) return shownName;
    std::string out = path;
    for (char& c : out) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed, and every
        // UTF-8 letter outside ASCII would become "?".
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    return out;
}

FileIdentity IdentityOf(const struct stat& info) {
    return FileIdentity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

// Loops because write may take only part of the bytes; an empty vector succeeds without a call. On
// failure errno is left for the caller's message.
bool WriteAll(int fd, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

bool OpenRegularFile(const std::string& path, uint64_t maxBytes, int& fd, uint64_t& size,
                     FileIdentity& identity, std::string& error, const std::string& shownName) {
    const std::string shown = Shown(path, shownName);
    // O_NONBLOCK lets the open of a pipe return at once, so that the type check below can refuse
    // it; O_NOCTTY keeps a terminal from becoming the controlling one.
    fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot read " + shown + ": " + std::strerror(errno);
        return false;
    }
    struct stat info {};
    // Checks the open descriptor, not the path, so the file examined is the one later read even if
    // the name is changed meanwhile.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = "cannot read " + shown + ": it is " +
                (S_ISREG(info.st_mode) ? std::string(std::strerror(errno)) : What(info)) +
                ", not a regular file";
        close(fd);
        fd = -1;
        return false;
    }
    size = static_cast<uint64_t>(info.st_size);
    if (size > maxBytes) {
        error = "cannot read " + shown + ": it is " + std::to_string(size) +
                " bytes long, more than the " + std::to_string(maxBytes) +
                " bytes taken for a file of its kind";
        close(fd);
        fd = -1;
        return false;
    }
    identity = IdentityOf(info);
    return true;
}

// Uses pread, which leaves the file position alone, so ranges may be read in any order. After a
// failure `bytes` still has the full length, only partly filled.
bool ReadAt(int fd, const std::string& path, uint64_t offset, size_t length,
            std::vector<uint8_t>& bytes, std::string& error, const std::string& shownName) {
    const std::string shown = Shown(path, shownName);
    bytes.resize(length);
    size_t done = 0;
    while (done < length) {
        const ssize_t n =
            pread(fd, bytes.data() + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = "cannot read " + shown + ": " + std::strerror(errno);
            return false;
        }
        // Reached when the file shrank after its size was taken: of 100 bytes expected with 60
        // left, one pass may bring 60 and the next 0.
        if (n == 0) {
            error = "cannot read " + shown + ": it ended early (changed while being read?)";
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool ReadRegularFile(const std::string& path, uint64_t maxBytes, std::vector<uint8_t>& bytes,
                     std::string& error, FileIdentity* identity, const std::string& shownName) {
    int fd = -1;
    uint64_t size = 0;
    FileIdentity id;
    if (!OpenRegularFile(path, maxBytes, fd, size, id, error, shownName)) return false;
    const bool read = ReadAt(fd, path, 0, static_cast<size_t>(size), bytes, error, shownName);
    close(fd);
    // The caller's identity is set only after a complete read, so a failed one leaves it as it
    // was.
    if (read && identity) *identity = id;
    return read;
}

bool WriteNewFile(const std::string& path, const std::vector<uint8_t>& bytes,
                  const std::vector<FileIdentity>& inputs, std::string& error) {
    const std::string shown = Shown(path, "");
    struct stat info {};
    // lstat sees a link itself, so even a link to a regular file is refused.
    if (lstat(path.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode)) {
            error = "will not write " + shown + ": it is " + What(info) +
                    "; only a regular file is replaced";
            return false;
        }
        for (const FileIdentity& input : inputs) {
            const FileIdentity id = IdentityOf(info);
            // Comparing device and inode also catches an input reached by another spelling of its
            // path, a hard link or a followed link.
            if (id.device == input.device && id.inode == input.inode) {
                error = "will not write " + shown + ": it is one of the files read to make it";
                return false;
            }
        }
    } else if (errno != ENOENT) {
        error = "cannot write " + shown + ": " + std::strerror(errno);
        return false;
    }
    const std::filesystem::path target(path);
    // Staying in the target's directory keeps both names on one file system, which rename needs; a
    // bare file name has no parent, hence ".".
    const std::filesystem::path directory =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    // A name of its own beside the target, created here and now: nothing planted under it
    // (a link, a file of someone else's) is ever opened.
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        char suffix[48];
        std::snprintf(suffix, sizeof suffix, ".tmp-%ld-%d", static_cast<long>(getpid()), attempt);
        // For out/ARTICLES.DAT, process 123 tries out/.ARTICLES.DAT.tmp-123-0 first, then the same
        // ending in -1.
        temporary = (directory / ("." + target.filename().string() + suffix)).string();
        fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        // Only a name already taken is worth another attempt; other errors would recur.
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        error = "cannot write " + path +
                ": cannot create a new file beside it: " + std::strerror(errno);
        return false;
    }
    const bool written = WriteAll(fd, bytes);
    // Saved because close may overwrite errno.
    const int writeErrno = errno;
    // close stands first in the condition so that it runs even after a failed write; its own
    // failure counts too, since some write errors surface only there.
    if (close(fd) != 0 || !written) {
        error = "cannot write " + shown + ": " + std::strerror(written ? errno : writeErrno);
        unlink(temporary.c_str());
        return false;
    }
    // Until this succeeds, an existing target keeps its old content.
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        error = "cannot write " + shown + ": " + std::strerror(errno);
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool WriteExclusiveFile(const std::string& path, const std::vector<uint8_t>& bytes,
                        std::string& error) {
    const std::string shown = Shown(path, "");
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = errno == EEXIST ? "will not write " + shown + ": it exists already"
                                : "cannot write " + shown + ": " + std::strerror(errno);
        return false;
    }
    const bool written = WriteAll(fd, bytes);
    const int writeErrno = errno;
    if (close(fd) != 0 || !written) {
        error = "cannot write " + shown + ": " + std::strerror(written ? errno : writeErrno);
        // O_EXCL made this file ours, so removing it cannot delete one that was there before.
        unlink(path.c_str());
        return false;
    }
    return true;
}
