// The run time beneath the reader: the heap, the one exit procedure, the orderly end and the
// run-time error exit, and checked file operations.
//
// Ending the program: Halt (an orderly end) and RunError unwind to RunProgram, which runs the
// exit procedure once, writes the run-time error line when there was an error, and ends the
// program through DOS with the exit code.
#pragma once

#include <cstdint>

using ExitProcedure = void (*)();

// The one exit procedure, null at start. RunProgram calls it once, after clearing it.
extern ExitProcedure exitProc;

// Runs the program's body and ends the program: never returns.
[[noreturn]] void RunProgram(void (*body)());

// Ends the program in order with this exit code; the exit procedure runs.
[[noreturn]] void Halt(uint8_t code);

// The run-time error exit: the exit procedure runs, then the line
// "Runtime error NNN at SSSS:OOOO." goes to standard output; the exit code is the error number.
// `address` is the code address of the failing call.
[[noreturn]] void RunError(uint8_t code, const void* address);

// The address that identifies a code address in the error line: its offset from the start of
// the program's image, as two 16-bit groups (segment:offset).
uint32_t CodeLocation(const void* address);

// --- heap ---------------------------------------------------------------------------------------

inline constexpr uint32_t HeapLimit = 100000;

// Takes a block of `size` bytes, not cleared. 0 bytes give no block (null). A request that
// cannot be met is run-time error 203 at the caller.
void* GetMem(uint32_t size);
// Releases a block, naming the size it was taken with. A block that was not taken, or a
// different size, is run-time error 204 (invalid pointer operation) at the caller.
void FreeMem(void* block, uint32_t size);
// Bytes that a request can still take.
uint32_t HeapAvailable();
// Bytes in use; and a lower limit (for tests of exhaustion; the default is HeapLimit).
uint32_t HeapInUse();
void SetHeapLimit(uint32_t limit);

// --- files
// ----------------------------------------------------------------------------------------

// An open file in units of `recordSize` bytes.
struct FileRecord {
    uint16_t handle;
    uint16_t recordSize;
    uint32_t position; // in bytes
    bool open;
};

// Opens an existing file for reading. Returns 0 or the DOS error code; nothing is checked.
uint16_t TryOpenFile(FileRecord& file, const char* name, uint16_t recordSize);
// The checked operations: a failure is a run-time error at the caller, with the DOS error
// code, or 100 when a read delivers fewer bytes than asked.
void OpenFile(FileRecord& file, const char* name, uint16_t recordSize);
void ReadRecords(FileRecord& file, void* buffer, uint16_t records);
void SeekRecord(FileRecord& file, uint32_t record);
void CloseFile(FileRecord& file);
bool AtEndOfFile(FileRecord& file); // checked as well: a failed look at the size is an error
// The unchecked operations, for reads whose failure the program gets over: each returns 0 or
// the DOS error code, 100 for a read that delivers fewer bytes than asked, and never ends the
// program. TryCloseFile closes a file that is open, and does nothing otherwise.
uint16_t TryReadRecords(FileRecord& file, void* buffer, uint16_t records);
uint16_t TrySeekRecord(FileRecord& file, uint32_t record);
uint16_t TryFileSize(FileRecord& file, uint32_t& bytes);
uint16_t TryCloseFile(FileRecord& file);

// Writes text to standard output.
void WriteStdout(const char* text);

// A note for the host's trace, one line, through the emulator's debug port: nothing shows on
// the screen or goes to standard output.
void TraceNote(const char* text);
