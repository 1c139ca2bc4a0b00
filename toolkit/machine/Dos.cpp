// DOS: console input, standard output, files and the end of the program, and the notice of a
// Ctrl-Break.
//
// INT 21h: AH 07h wait for a key without echo (a key with no character gives 0, the next call
//   its scan code). Anything else returns with carry set. DOS looks for a Ctrl-Break at every
//   INT 21h call and file service, and while it waits.
// Files (DosOpen/DosRead/DosSeek/DosFileSize/DosClose: INT 21h AH 3Dh/3Fh/42h/3Eh): handles 5
//   to 19; every access code opens for reading, since the core writes no files; only a regular
//   file opens (a directory is access denied, anything else not found). DosWrite
//   takes standard output (handle 1) only. DosTerminate (AH 4Ch) closes what is open.
// Ctrl-Break: the type-ahead is dropped and DOS calls through the INT 23h vector the program
//   set (AH 25h); when the handler returns, the break stays in the key buffer as the key
//   0000h. DosTerminate empties the vector again.
#include "toolkit/machine/Devices.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

DosState dos;

namespace {

constexpr uint16_t DosFileNotFound = 2;
constexpr uint16_t DosPathNotFound = 3;
constexpr uint16_t DosNoHandle = 4;
constexpr uint16_t DosAccessDenied = 5;
constexpr uint16_t DosInvalidHandle = 6;
constexpr uint16_t DosInvalidAccess = 12;

uint16_t DosErrorFor(int error) {
    switch (error) {
    case ENOENT:
        return DosFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return DosPathNotFound;
    case EMFILE:
    case ENFILE:
        return DosNoHandle;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
        return DosAccessDenied;
    case EBADF:
        return DosInvalidHandle;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
        return 152; // drive not ready
    case ESPIPE:
        return 156; // seek error
    case EIO:
        return 161; // read fault
    default:
        return 162; // general failure
    }
}

int FindHostFile(uint16_t handle) {
    if (handle >= DosHandles || handle < FirstFileHandle) return -1;
    return dos.hostFiles[handle];
}

bool EqualIgnoringCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        char x = *a, y = *b;
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y) return false;
    }
    return *a == *b;
}

// DOS names are case-insensitive; on a case-sensitive file system the file is found by the
// one directory entry that matches its name in any case.
bool FindCaseInsensitive(const std::string& path, std::string& found) {
    const size_t slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    DIR* directory = opendir(dir.c_str());
    if (!directory) return false;
    int matches = 0;
    while (const dirent* entry = readdir(directory)) {
        if (EqualIgnoringCase(entry->d_name, base.c_str())) {
            ++matches;
            found = (slash == std::string::npos ? std::string() : dir) + entry->d_name;
        }
    }
    closedir(directory);
    return matches == 1;
}

// Waits, without spinning, until the BIOS key buffer holds a key, noticing a Ctrl-Break.
void WaitForKeyOrBreak() {
    for (;;) {
        NoticeBreak();
        if (!KeyBufferEmpty()) return;
        HostPresent();
        HostWaitForInput();
    }
}

uint8_t DosReadCharacter() {
    if (dos.scanPending) {
        dos.scanPending = false;
        return dos.scan;
    }
    WaitForKeyOrBreak();
    const uint16_t key = TakeKey();
    uint8_t ch = Low(key);
    if (ch == 0xE0 && High(key) != 0) ch = 0; // a grey key: no character
    if (High(key) == 0xE0) ch = Low(key);     // keypad Enter and slash: their character
    if (ch == 0) {
        dos.scanPending = true;
        dos.scan = High(key);
    }
    return ch;
}

} // namespace

void NoticeBreak() {
    if (!keyboard.breakPending) return;
    keyboard.breakPending = false;
    DropTypeAhead();
    dos.scanPending = false;
    if (!dos.ctrlBreakVector) DosTerminate(255);
    dos.ctrlBreakVector();
    // The handler returned (a program that is already ending): the break is a key press, the
    // 0000h that the BIOS stored for it.
    StoreKey(0x0000);
}

void DosServices(Registers& r) {
    NoticeBreak();
    if (High(r.ax) == 0x07) {
        r.ax = Word(High(r.ax), DosReadCharacter());
        return;
    }
    r.carry = true;
}

void ResetDos() {
    for (int h = FirstFileHandle; h < DosHandles; ++h) {
        if (dos.hostFiles[h] >= 0) close(dos.hostFiles[h]);
    }
    dos = DosState{};
}

uint16_t DosOpen(const char* name, uint8_t access, uint16_t* handle) {
    NoticeBreak();
    int slot = -1;
    for (int h = FirstFileHandle; h < DosHandles; ++h) {
        if (dos.hostFiles[h] < 0) {
            slot = h;
            break;
        }
    }
    if (slot < 0) return DosNoHandle;
    if ((access & 3) == 3) return DosInvalidAccess;
    // Without blocking: a pipe with no writer would hold the open forever. Anything but a
    // regular file is refused as not found below.
    const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    std::string path = name;
    int fd = open(path.c_str(), flags);
    if (fd < 0 && errno == ENOENT) {
        std::string found;
        if (FindCaseInsensitive(path, found)) {
            fd = open(found.c_str(), flags);
        } else {
            const size_t slash = path.find_last_of('/');
            struct stat info;
            if (slash != std::string::npos && stat(path.substr(0, slash + 1).c_str(), &info) != 0) {
                return DosPathNotFound;
            }
            errno = ENOENT;
        }
    }
    if (fd < 0) return DosErrorFor(errno);
    struct stat info;
    if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        close(fd);
        return DosAccessDenied; // DOS opens no directory as a file
    }
    if (!S_ISREG(info.st_mode) || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        close(fd);
        return DosFileNotFound; // a pipe, a device or a socket is no file
    }
    dos.hostFiles[slot] = fd;
    *handle = static_cast<uint16_t>(slot);
    return 0;
}

uint16_t DosRead(uint16_t handle, void* buffer, uint16_t count, uint16_t* done) {
    NoticeBreak();
    *done = 0;
    const int fd = FindHostFile(handle);
    if (fd < 0) return DosInvalidHandle;
    uint8_t* bytes = static_cast<uint8_t*>(buffer);
    size_t total = 0;
    while (total < count) {
        const ssize_t got = read(fd, bytes + total, count - total);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return DosErrorFor(errno);
        if (got == 0) break;
        total += static_cast<size_t>(got);
    }
    *done = static_cast<uint16_t>(total);
    return 0;
}

uint16_t DosWrite(uint16_t handle, const void* buffer, uint16_t count, uint16_t* done) {
    *done = 0;
    if (handle != DosStdout) return FindHostFile(handle) < 0 ? DosInvalidHandle : DosAccessDenied;
    HostWriteStdout(static_cast<const uint8_t*>(buffer), count);
    *done = count;
    return 0;
}

uint16_t DosSeek(uint16_t handle, uint32_t position) {
    const int fd = FindHostFile(handle);
    if (fd < 0) return DosInvalidHandle;
    if (lseek(fd, static_cast<off_t>(position), SEEK_SET) < 0) return DosErrorFor(errno);
    return 0;
}

uint16_t DosFileSize(uint16_t handle, uint32_t* size) {
    const int fd = FindHostFile(handle);
    if (fd < 0) return DosInvalidHandle;
    struct stat info;
    if (fstat(fd, &info) != 0) return DosErrorFor(errno);
    *size = info.st_size > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<uint32_t>(info.st_size);
    return 0;
}

uint16_t DosClose(uint16_t handle) {
    const int fd = FindHostFile(handle);
    if (fd < 0) return DosInvalidHandle;
    dos.hostFiles[handle] = -1;
    if (close(fd) != 0 && errno != EINTR) return DosErrorFor(errno);
    return 0;
}

void DosSetCtrlBreakVector(CtrlBreakHandler handler) {
    dos.ctrlBreakVector = handler;
}

void DosTerminate(uint8_t exitCode) {
    ResetDos();
    throw MachineStop{exitCode};
}
