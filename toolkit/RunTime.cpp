#include "toolkit/RunTime.h"

#include "toolkit/machine/Machine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <unordered_map>

ExitProcedure exitProc = nullptr;

namespace {

struct HaltSignal {};

uint8_t exitCode;
const void* errorAddress;
bool exitBegun; // the exit procedure runs: the end is under way

// The blocks taken and their sizes. Never destroyed: blocks still held when the process ends
// (a run stopped from outside) stay reachable rather than being reported as leaks.
std::unordered_map<void*, uint32_t>& heapBlocks = *new std::unordered_map<void*, uint32_t>;
uint32_t heapInUse;
uint32_t heapLimit = HeapLimit;

void WriteErrorLine() {
    const uint32_t location = CodeLocation(errorAddress);
    char line[40];
    std::snprintf(line, sizeof line, "Runtime error %03u at %04X:%04X.\r\n", exitCode,
                  static_cast<unsigned>(location >> 16), static_cast<unsigned>(location & 0xFFFF));
    WriteStdout(line);
}

// INT 23h: DOS noticed a Ctrl-Break. It ends the program, unless the end is already under way:
// then it returns, and DOS takes the break as a key press, so that the exit procedure runs to
// its end with the exit code and report of the end that began it.
void BreakHandler() {
    if (exitBegun) return;
    Halt(255);
}

} // namespace

uint32_t CodeLocation(const void* address) {
    Dl_info info;
    if (address && dladdr(address, &info) != 0 && info.dli_fbase) {
        return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address) -
                                     reinterpret_cast<uintptr_t>(info.dli_fbase));
    }
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address));
}

void RunProgram(void (*body)()) {
    exitCode = 0;
    errorAddress = nullptr;
    exitBegun = false;
    DosSetCtrlBreakVector(&BreakHandler);
    try {
        body();
    } catch (const HaltSignal&) {
    }
    exitBegun = true;
    // The exit procedure runs once: it is cleared before it is called, so an end requested
    // from inside it finishes the program without calling it again.
    while (exitProc) {
        const ExitProcedure procedure = exitProc;
        exitProc = nullptr;
        try {
            procedure();
        } catch (const HaltSignal&) {
        }
    }
    if (errorAddress) WriteErrorLine();
    DosTerminate(exitCode);
}

void Halt(uint8_t code) {
    exitCode = code;
    errorAddress = nullptr;
    throw HaltSignal{};
}

void RunError(uint8_t code, const void* address) {
    exitCode = code;
    errorAddress = address ? address : reinterpret_cast<const void*>(&RunError);
    throw HaltSignal{};
}

// --- heap ---------------------------------------------------------------------------------------

[[gnu::noinline]] void* GetMem(uint32_t size) {
    const void* caller = __builtin_return_address(0);
    if (size == 0) return nullptr;
    if (size > heapLimit - heapInUse || size > heapLimit) RunError(203, caller);
    void* block = std::malloc(size);
    if (!block) RunError(203, caller);
    heapBlocks[block] = size;
    heapInUse += size;
    return block;
}

[[gnu::noinline]] void FreeMem(void* block, uint32_t size) {
    const void* caller = __builtin_return_address(0);
    if (!block && size == 0) return;
    const auto found = heapBlocks.find(block);
    if (found == heapBlocks.end() || found->second != size) RunError(204, caller);
    heapBlocks.erase(found);
    heapInUse -= size;
    std::free(block);
}

uint32_t HeapAvailable() {
    return heapInUse < heapLimit ? heapLimit - heapInUse : 0;
}
uint32_t HeapInUse() {
    return heapInUse;
}
void SetHeapLimit(uint32_t limit) {
    heapLimit = limit;
}

// --- files
// ----------------------------------------------------------------------------------------

uint16_t TryOpenFile(FileRecord& file, const char* name, uint16_t recordSize) {
    uint16_t handle = 0;
    const uint16_t error = DosOpen(name, DosAccessRead, &handle);
    if (error != 0) return error;
    file.handle = handle;
    file.recordSize = recordSize;
    file.position = 0;
    file.open = true;
    return 0;
}

[[gnu::noinline]] void OpenFile(FileRecord& file, const char* name, uint16_t recordSize) {
    const void* caller = __builtin_return_address(0);
    const uint16_t error = TryOpenFile(file, name, recordSize);
    if (error != 0) RunError(static_cast<uint8_t>(error), caller);
}

uint16_t TryReadRecords(FileRecord& file, void* buffer, uint16_t records) {
    if (!file.open) return 103; // file not open
    const uint32_t bytes = static_cast<uint32_t>(records) * file.recordSize;
    uint8_t* target = static_cast<uint8_t*>(buffer);
    uint32_t total = 0;
    while (total < bytes) {
        const uint32_t chunk = bytes - total > 0xFFF0 ? 0xFFF0 : bytes - total;
        uint16_t done = 0;
        const uint16_t error =
            DosRead(file.handle, target + total, static_cast<uint16_t>(chunk), &done);
        if (error != 0) return error;
        total += done;
        file.position += done;
        if (done < chunk) break;
    }
    return total < bytes ? 100 : 0; // disk read error: fewer bytes than asked
}

uint16_t TrySeekRecord(FileRecord& file, uint32_t record) {
    if (!file.open) return 103;
    const uint64_t position = static_cast<uint64_t>(record) * file.recordSize;
    if (position > 0xFFFFFFFFu) return 131; // beyond what DOS can address
    const uint16_t error = DosSeek(file.handle, static_cast<uint32_t>(position));
    if (error != 0) return error;
    file.position = static_cast<uint32_t>(position);
    return 0;
}

uint16_t TryFileSize(FileRecord& file, uint32_t& bytes) {
    if (!file.open) return 103;
    return DosFileSize(file.handle, &bytes);
}

uint16_t TryCloseFile(FileRecord& file) {
    if (!file.open) return 0;
    file.open = false;
    return DosClose(file.handle);
}

[[gnu::noinline]] void ReadRecords(FileRecord& file, void* buffer, uint16_t records) {
    const void* caller = __builtin_return_address(0);
    const uint16_t error = TryReadRecords(file, buffer, records);
    if (error != 0) RunError(static_cast<uint8_t>(error), caller);
}

[[gnu::noinline]] void SeekRecord(FileRecord& file, uint32_t record) {
    const void* caller = __builtin_return_address(0);
    const uint16_t error = TrySeekRecord(file, record);
    if (error != 0) RunError(static_cast<uint8_t>(error), caller);
}

[[gnu::noinline]] void CloseFile(FileRecord& file) {
    const void* caller = __builtin_return_address(0);
    if (!file.open) RunError(103, caller);
    const uint16_t error = TryCloseFile(file);
    if (error != 0) RunError(static_cast<uint8_t>(error), caller);
}

[[gnu::noinline]] bool AtEndOfFile(FileRecord& file) {
    const void* caller = __builtin_return_address(0);
    uint32_t size = 0;
    const uint16_t error = TryFileSize(file, size);
    if (error != 0) RunError(static_cast<uint8_t>(error), caller);
    return file.position >= size;
}

void WriteStdout(const char* text) {
    const size_t length = std::strlen(text);
    uint16_t done = 0;
    DosWrite(DosStdout, text, static_cast<uint16_t>(length), &done);
}

void TraceNote(const char* text) {
    for (const char* c = text; *c; ++c) PortOut(PortDebug, static_cast<uint8_t>(*c));
    PortOut(PortDebug, '\n');
}
