/*
 * Puts outputs in place by renaming a finished temporary, or creates them directly when the name
 * must be new, and reads inputs through the descriptor they were checked on. NewFileCreate checks
 * the name, makes the temporary and registers it; NewFileWrite calls fill it; NewFileCommit or
 * NewFileDiscard ends it. The table liveFiles is shared with the signal handler and the exit hook,
 * which unlink what is still registered. The FileIdentity taken from an opened input is what
 * NewFileCheck compares with an output's name, so inputs have to be opened first.
 */
#include "hosts/common/SafeFiles.h"

#include "hosts/common/Cp437.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string ShownName(const std::string& path, const std::string& shown) {
    return shown.empty() ? PrintableText(path) : shown;
}

// The new files not yet in place, for the signal handler: fixed records, so that it neither
// allocates nor follows a pointer that is being changed.
struct LiveFile {
    // Of this type because the handler may interrupt the code that changes it.
    volatile sig_atomic_t used = 0;
    int directoryFd = AT_FDCWD;
    char path[PATH_MAX] = {};
};
constexpr int LiveCapacity = 8;
LiveFile liveFiles[LiveCapacity];

// Returns the slot taken, or -1 when all eight are in use or the path and its terminator do not
// fit. Callers carry on with -1: the file is written all the same, but is not removed on a signal.
int Register(int directoryFd, const std::string& path) {
    if (path.size() >= PATH_MAX) return -1;
    for (int k = 0; k < LiveCapacity; ++k) {
        LiveFile& file = liveFiles[k];
        if (file.used) continue;
        file.directoryFd = directoryFd;
        std::memcpy(file.path, path.c_str(), path.size() + 1);
        // Raised after the record is filled, because the handler uses the path of any record
        // marked used.
        file.used = 1;
        return k;
    }
    return -1;
}

// Setting the caller's slot to -1 makes a second call do nothing; otherwise it could clear a slot
// that another file has taken since.
void Unregister(int& slot) {
    if (slot >= 0) liveFiles[slot].used = 0;
    slot = -1;
}

// Runs in the signal handler as well as at exit, so it must keep to calls allowed there: no
// allocation, no std::string. A relative path is resolved only now, so directoryFd must stay open
// as long as the file is registered.
void RemoveLiveFiles() {
    for (LiveFile& file : liveFiles) {
        if (file.used) unlinkat(file.directoryFd, file.path, 0);
        file.used = 0;
    }
}

extern "C" void RemoveAndStop(int signal) {
    RemoveLiveFiles();
    // With the default action back, raising the signal again ends the program with the status of
    // that signal. The signal is blocked while its handler runs, so it takes effect when the
    // handler returns.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// write may take fewer bytes than offered: of 10 bytes it may take 4, and the next round offers
// the 6 from bytes + 4. An interrupted call is repeated. On failure, part of the data may already
// be in the file.
bool WriteAll(int fd, const uint8_t* bytes, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

FileIdentity IdentityOf(const struct stat& info) {
    return FileIdentity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

// Expects a file already found not to be regular. The link case arises only from a stat that does
// not follow links, as in NewFileCheck; fstat on an opened file reports the target.
std::string FileKind(const struct stat& info) {
    if (S_ISDIR(info.st_mode)) return "a directory";
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return "a device";
    if (S_ISFIFO(info.st_mode)) return "a pipe";
    if (S_ISSOCK(info.st_mode)) return "a socket";
    if (S_ISLNK(info.st_mode)) return "a symbolic link";
    return "not a regular file";
}

std::string PrintableText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        uint32_t code = 0;
        const size_t length =
            DecodeUtf8(reinterpret_cast<const uint8_t*>(text.data()), text.size(), i, code);
        // A byte that does not decode (length 0) is skipped alone, so decoding resumes at the next
        // byte. A control character is skipped whole: the two bytes C2 9B, U+009B, become a single
        // "?".
        if (length == 0 || code < 0x20 || (code >= 0x7F && code <= 0x9F)) {
            out += '?';
            i += length == 0 ? 1 : length;
        } else {
            out.append(text, i, length);
            i += length;
        }
    }
    return out;
}

bool NewFileCheck(int directoryFd, const std::string& path, const std::vector<FileIdentity>& inputs,
                  std::string& error, bool* exists, const std::string& shown) {
    const std::string name = ShownName(path, shown);
    struct stat info {};
    if (exists) *exists = false;
    // Links are not followed, so a link at the name is itself examined and refused below, even
    // when it leads to a regular file.
    if (fstatat(directoryFd, path.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        // A new name: the folder it goes into must take new files.
        const size_t slash = path.rfind('/');
        // "out/a.bin" gives "out/", "a.bin" gives ".", and "/a.bin" gives "/", because the slash
        // is kept.
        const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
        // Creating a name needs both write and search permission on the folder, tested for the
        // effective user as the later open will be. When this test fails it sets errno, so the
        // message gives the folder's reason instead of ENOENT.
        if (errno == ENOENT && faccessat(directoryFd, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0)
            return true;
        error = "cannot write " + name + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        error = "will not write " + name + ": it is " + FileKind(info) +
                "; only a regular file is replaced";
        return false;
    }
    // Device and inode are compared instead of names, so an input is recognised through another
    // spelling of its path or a hard link.
    const FileIdentity id = IdentityOf(info);
    for (const FileIdentity& input : inputs) {
        if (id.device == input.device && id.inode == input.inode) {
            error = "will not write " + name + ": it is one of the files read to make it";
            return false;
        }
    }
    if (exists) *exists = true;
    return true;
}

bool NewFileCreate(NewFile& out, int directoryFd, const std::string& path,
                   const std::vector<FileIdentity>& inputs, std::string& error,
                   const std::string& shown) {
    // Whatever out held is forgotten, not released: an earlier file in it must have been committed
    // or discarded before.
    out = NewFile{};
    out.directoryFd = directoryFd;
    out.path = path;
    out.shown = ShownName(path, shown);
    if (!NewFileCheck(directoryFd, path, inputs, error, &out.replaces, out.shown)) return false;
    // The mode the output will have: that of the file it replaces, else what the user's mask
    // leaves of 0666 (which the system applies to a file made with that mode).
    mode_t mode = 0666;
    struct stat info {};
    if (out.replaces && fstatat(directoryFd, path.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        // Only the permission bits are carried over; set-user-ID, set-group-ID and sticky are
        // dropped.
        mode = info.st_mode & 0777;
    }
    const size_t slash = path.rfind('/');
    // The temporary has to be in the target's own folder, since a rename cannot cross file
    // systems.
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    // A name of its own beside the target, created here and now: nothing planted under it
    // (a link, a file of someone else's) is ever opened. It is made readable by its owner
    // alone until its mode is set.
    for (int attempt = 0; attempt < 100 && out.fd < 0; ++attempt) {
        char suffix[48];
        // For "out/a.bin" and process 42 the first try is "out/.a.bin.tmp-42-0". Only a name
        // already taken leads to the next number; any other error ends the loop.
        std::snprintf(suffix, sizeof suffix, ".tmp-%ld-%d", static_cast<long>(getpid()), attempt);
        out.temporary = folder + "." + base + suffix;
        out.fd = openat(directoryFd, out.temporary.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        out.replaces ? 0600 : 0666);
        if (out.fd < 0 && errno != EEXIST) break;
    }
    if (out.fd < 0) {
        error = "cannot write " + out.shown +
                ": cannot create a new file beside it: " + std::strerror(errno);
        // An empty temporary tells NewFileCommit and NewFileDiscard that there is no file to
        // rename or remove.
        out.temporary.clear();
        return false;
    }
    out.slot = Register(directoryFd, out.temporary);
    // The mode is set on the descriptor because the mask would cut one given to openat. A file
    // with a new name already got its mode there.
    if (out.replaces && fchmod(out.fd, mode) != 0) {
        error = "cannot write " + out.shown + ": " + std::strerror(errno);
        NewFileDiscard(out);
        return false;
    }
    return true;
}

// May be called repeatedly. On failure the new file stays, and the caller must call
// NewFileDiscard. A closed descriptor is reported as EBADF, as no call has set errno then.
bool NewFileWrite(NewFile& out, const void* bytes, size_t size, std::string& error) {
    if (out.fd >= 0 && WriteAll(out.fd, static_cast<const uint8_t*>(bytes), size)) return true;
    error = "cannot write " + out.shown + ": " + std::strerror(out.fd < 0 ? EBADF : errno);
    return false;
}

bool NewFileCommit(NewFile& out, std::string& error) {
    if (out.temporary.empty()) {
        error = "cannot write " + out.shown + ": nothing was written";
        return false;
    }
    if (out.fd >= 0) {
        const int fd = out.fd;
        // Cleared before the close, so that NewFileDiscard on the failure path does not close the
        // same number again.
        out.fd = -1;
        // Some file systems report a failed write only at close, so the result is checked before
        // the target is touched.
        if (close(fd) != 0) {
            error = "cannot write " + out.shown + ": " + std::strerror(errno);
            NewFileDiscard(out);
            return false;
        }
    }
    int moved = -1;
    // When a file is being replaced, moved stays -1 and the plain rename below does the work.
    if (!out.replaces) {
        // Nothing had the name: whatever has it now came while the file was written.
        moved = renameat2(out.directoryFd, out.temporary.c_str(), out.directoryFd, out.path.c_str(),
                          RENAME_NOREPLACE);
        if (moved != 0 && errno == EEXIST) {
            error = "will not write " + out.shown + ": something took that name meanwhile";
            NewFileDiscard(out);
            return false;
        }
        // EINVAL and ENOSYS mean that the rename without replacing is not supported here, so they
        // fall through to the plain rename.
        if (moved != 0 && errno != EINVAL && errno != ENOSYS) {
            error = "cannot write " + out.shown + ": " + std::strerror(errno);
            NewFileDiscard(out);
            return false;
        }
    }
    if (moved != 0) {
        // A file system without that rename: the name is looked at once more just before.
        std::string why;
        // Also catches a target that has become a directory or a link since NewFileCreate. The
        // inputs are not kept in NewFile, so this check is made without them.
        if (!NewFileCheck(out.directoryFd, out.path, {}, why, nullptr, out.shown)) {
            error = why;
            NewFileDiscard(out);
            return false;
        }
        if (renameat(out.directoryFd, out.temporary.c_str(), out.directoryFd, out.path.c_str()) !=
            0) {
            error = "cannot write " + out.shown + ": " + std::strerror(errno);
            NewFileDiscard(out);
            return false;
        }
    }
    // Done after the rename: released earlier, the temporary would be left behind by a signal
    // arriving in between.
    Unregister(out.slot);
    out.temporary.clear();
    return true;
}

// Can be called again, or after a successful commit, without effect: the descriptor, the name and
// the slot are each reset once dealt with.
void NewFileDiscard(NewFile& out) {
    if (out.fd >= 0) close(out.fd);
    out.fd = -1;
    if (!out.temporary.empty()) unlinkat(out.directoryFd, out.temporary.c_str(), 0);
    out.temporary.clear();
    Unregister(out.slot);
}

bool WriteNewFileAt(int directoryFd, const std::string& path, const std::vector<uint8_t>& bytes,
                    const std::vector<FileIdentity>& inputs, std::string& error,
                    const std::string& shown) {
    NewFile out;
    if (!NewFileCreate(out, directoryFd, path, inputs, error, shown)) return false;
    // Only a failed write needs the discard here; NewFileCreate and NewFileCommit remove the
    // temporary themselves when they fail.
    if (!NewFileWrite(out, bytes.data(), bytes.size(), error)) {
        NewFileDiscard(out);
        return false;
    }
    return NewFileCommit(out, error);
}

bool WriteNewFile(const std::string& path, const std::vector<uint8_t>& bytes,
                  const std::vector<FileIdentity>& inputs, std::string& error) {
    return WriteNewFileAt(AT_FDCWD, path, bytes, inputs, error);
}

// Writes straight under the final name, with no temporary, so others can see the file while it is
// incomplete. Until it is finished the registered path is the target itself, and a signal removes
// that.
bool WriteExclusiveFile(const std::string& path, const std::vector<uint8_t>& bytes,
                        std::string& error) {
    const std::string shown = PrintableText(path);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = errno == EEXIST ? "will not write " + shown + ": it exists already"
                                : "cannot write " + shown + ": " + std::strerror(errno);
        return false;
    }
    int slot = Register(AT_FDCWD, path);
    const bool written = WriteAll(fd, bytes.data(), bytes.size());
    // Saved because the close that follows may overwrite it.
    const int writeErrno = errno;
    // close stands first so that it runs even when the write failed.
    if (close(fd) != 0 || !written) {
        error = "cannot write " + shown + ": " + std::strerror(written ? errno : writeErrno);
        unlink(path.c_str());
        Unregister(slot);
        return false;
    }
    Unregister(slot);
    return true;
}

void RemoveNewFilesOnSignals() {
    // Every signal that ends a program by default and may be caught.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2,
                             SIGXCPU, SIGXFSZ, SIGABRT}) {
        struct sigaction action {};
        // A signal the program was started with ignored stays ignored.
        if (sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) continue;
        // Cleared because the query above filled it with the previous handler's flags and mask.
        action = {};
        action.sa_handler = &RemoveAndStop;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    }
    // Repeated calls register the exit hook once; a failed registration is tried again at the next
    // call.
    static bool atExit = false;
    if (!atExit) atExit = std::atexit(&RemoveLiveFiles) == 0;
}

bool OpenOwnFolder(const std::string& path, int& fd, std::string& error) {
    const std::string shown = PrintableText(path);
    fd = -1;
    // An existing name of any kind passes here; O_DIRECTORY below refuses one that is not a
    // directory.
    if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
        error = "cannot make the directory " + shown + ": " + std::strerror(errno);
        return false;
    }
    fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat info {};
    // The checks are made on the opened descriptor, so they hold for the folder the caller will
    // use even if the path is renamed meanwhile. On success the caller has to close fd.
    if (fd < 0 || fstat(fd, &info) != 0) {
        error = "cannot open the directory " + shown + ": " + std::strerror(errno);
        if (fd >= 0) close(fd);
        fd = -1;
        return false;
    }
    std::string why;
    if (info.st_uid != geteuid()) {
        why = "it belongs to another user";
    } else if ((info.st_mode & S_IWOTH) && !(info.st_mode & S_ISVTX)) {
        // Mode 0777 ends here, while 1777 passes if the user owns the folder.
        why = "every user may write into it, and without the sticky bit may rename what is "
              "written there";
    }
    if (!why.empty()) {
        error = "will not write into " + shown + ": " + why + "; give a directory of your own";
        close(fd);
        fd = -1;
        return false;
    }
    return true;
}

// Leaves fd open on failure, for whoever opened it to close. The identity is set only on success.
bool TakeRegularFile(int fd, const std::string& path, uint64_t maxBytes, uint64_t& size,
                     FileIdentity& identity, std::string& error, const std::string& shownName) {
    const std::string shown = ShownName(path, shownName);
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = "cannot read " + shown + ": it is " +
                (S_ISREG(info.st_mode) ? std::string(std::strerror(errno)) : FileKind(info)) +
                ", not a regular file";
        return false;
    }
    size = static_cast<uint64_t>(info.st_size);
    // A file of exactly maxBytes is accepted.
    if (size > maxBytes) {
        error = "cannot read " + shown + ": it is " + std::to_string(size) +
                " bytes long, more than the " + std::to_string(maxBytes) +
                " bytes taken for a file of its kind";
        return false;
    }
    identity = IdentityOf(info);
    return true;
}

bool OpenRegularFile(const std::string& path, uint64_t maxBytes, int& fd, uint64_t& size,
                     FileIdentity& identity, std::string& error, const std::string& shownName) {
    // O_NONBLOCK lets the open of a pipe without a writer return at once, to be refused by the
    // check that follows; O_NOCTTY keeps a terminal from becoming the controlling one.
    fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot read " + ShownName(path, shownName) + ": " + std::strerror(errno);
        return false;
    }
    if (!TakeRegularFile(fd, path, maxBytes, size, identity, error, shownName)) {
        close(fd);
        fd = -1;
        return false;
    }
    return true;
}

// pread leaves the descriptor's own position alone, so ranges can be read in any order. A length
// of 0 succeeds without reading. After a failure bytes still has the full length, but only its
// start was read.
bool ReadAt(int fd, const std::string& path, uint64_t offset, size_t length,
            std::vector<uint8_t>& bytes, std::string& error, const std::string& shownName) {
    const std::string shown = ShownName(path, shownName);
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
    // Reads the size measured at opening: bytes appended since are left out, and a file that has
    // shrunk is an error.
    const bool read = ReadAt(fd, path, 0, static_cast<size_t>(size), bytes, error, shownName);
    close(fd);
    // Handed over only when the whole file was read, ready for the inputs list of a later output.
    if (read && identity) *identity = id;
    return read;
}
