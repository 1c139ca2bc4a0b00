// How the programs touch files. An input is read only when it is a regular file no larger
// than its kind takes, and opening it never waits. An output is written into a new file of its
// own, created beside its place (exclusively, never through a link), and put in place with one
// rename. Only a regular file is ever replaced, never one of the files read to make the output,
// and the file replaced keeps its mode. A new file still being written is removed when the
// program is stopped by a signal it can catch. Messages show names with their control
// characters as "?".
#pragma once

#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <vector>

// Text as it may stand in a message on the user's terminal: control characters (C0, DEL, C1)
// and bytes that are not UTF-8 as "?".
std::string PrintableText(const std::string& text);

// A file as the system knows it, whatever name leads to it.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
};
FileIdentity IdentityOf(const struct stat& info);

// What a file that is not a regular one is, for messages: "a directory", "a device", ...
std::string FileKind(const struct stat& info);

// An output while it is written.
struct NewFile {
    int directoryFd = AT_FDCWD; // the folder `path` is taken from (not owned)
    std::string path;           // the name asked for
    std::string shown;          // the name in messages
    std::string temporary;      // the new file beside it, relative to directoryFd
    int fd = -1;
    bool replaces = false; // a regular file of that name was there
    int slot = -1;         // its place among the files removed on a signal
};

// Whether `path` (from `directoryFd`) may be written: nothing has the name, or a regular file
// that is none of `inputs`. False with a message naming it as `shown` (or as its path).
bool NewFileCheck(int directoryFd, const std::string& path, const std::vector<FileIdentity>& inputs,
                  std::string& error, bool* exists = nullptr, const std::string& shown = "");

// Checks `path` and creates the new file beside it, its descriptor in `out.fd`: with the mode
// of the file it replaces, or as the user's mask makes a new file.
bool NewFileCreate(NewFile& out, int directoryFd, const std::string& path,
                   const std::vector<FileIdentity>& inputs, std::string& error,
                   const std::string& shown = "");

// Appends bytes to the new file.
bool NewFileWrite(NewFile& out, const void* bytes, size_t size, std::string& error);

// Closes the new file (unless `out.fd` was closed and set to -1 already) and renames it over
// the name asked for; when nothing had that name at the check, only as long as nothing has
// it yet. False with a message, the new file removed, when it cannot.
bool NewFileCommit(NewFile& out, std::string& error);

// Removes the new file.
void NewFileDiscard(NewFile& out);

// The whole output at once: `bytes` as `path`, from `directoryFd`.
bool WriteNewFileAt(int directoryFd, const std::string& path, const std::vector<uint8_t>& bytes,
                    const std::vector<FileIdentity>& inputs, std::string& error,
                    const std::string& shown = "");
bool WriteNewFile(const std::string& path, const std::vector<uint8_t>& bytes,
                  const std::vector<FileIdentity>& inputs, std::string& error);

// Writes `bytes` as a new file `path`, created here and now: false, with nothing touched, when
// anything (a link included) already has that name.
bool WriteExclusiveFile(const std::string& path, const std::vector<uint8_t>& bytes,
                        std::string& error);

// From now on, every signal that ends the program and may be caught (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGABRT) first removes every
// new file not yet put in place, then ends the program as the signal would have; so does an
// exit that leaves one.
void RemoveNewFilesOnSignals();

// Opens the folder `path` (made when missing, links followed) for outputs: false with a message
// when it is not the user's own, that is when another user owns it, or when others may write
// into it without the sticky bit that keeps them from renaming what is not theirs.
bool OpenOwnFolder(const std::string& path, int& fd, std::string& error);

// Opens `path` for reading, links followed, and takes its size: false with a message naming
// it when it cannot be opened, is not a regular file (a directory, a device, a pipe) or holds
// more than `maxBytes`. Opening never waits (on a pipe with no writer, say). Messages name
// the file `shownName` when it is given (a name from a manifest, cut short), else by its path
// with control characters as "?".
bool OpenRegularFile(const std::string& path, uint64_t maxBytes, int& fd, uint64_t& size,
                     FileIdentity& identity, std::string& error, const std::string& shownName = "");
// The checks of OpenRegularFile on a file opened otherwise (`path` names it in messages).
bool TakeRegularFile(int fd, const std::string& path, uint64_t maxBytes, uint64_t& size,
                     FileIdentity& identity, std::string& error, const std::string& shownName = "");
// `length` bytes from `offset` of an open file; false with a message when fewer arrive.
bool ReadAt(int fd, const std::string& path, uint64_t offset, size_t length,
            std::vector<uint8_t>& bytes, std::string& error, const std::string& shownName = "");
// The whole of a regular file of at most `maxBytes`, as OpenRegularFile takes it.
bool ReadRegularFile(const std::string& path, uint64_t maxBytes, std::vector<uint8_t>& bytes,
                     std::string& error, FileIdentity* identity = nullptr,
                     const std::string& shownName = "");
