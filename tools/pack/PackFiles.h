// How textzine-pack touches files: inputs are read only when they are regular files of a size
// the format can use, and outputs are written through a new file of their own and put in
// place with one rename, never through a link, never over a device or one of the inputs.
#pragma once

#include "articles/ArticleFormat.h"

#include <cstdint>
#include <string>
#include <vector>

// The largest inputs taken. A source holds one article body, at most 409 rows however it is
// drawn; 8 MiB leaves room for the heaviest ANSI art. An article file ends at the latest where
// the furthest body a record can name ends.
inline constexpr uint64_t MaxManifestBytes = 1u << 20;
inline constexpr uint64_t MaxSourceBytes = 8u << 20;
inline constexpr uint64_t MaxIssueFileBytes = 0x7FFFFFFFull + MaxBodyLength;

// A file as the system knows it, whatever name leads to it.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
};

// Opens `path` for reading, links followed, and takes its size: false with a message naming
// it when it cannot be opened, is not a regular file (a directory, a device, a pipe) or holds
// more than `maxBytes`. Opening never waits (on a pipe with no writer, say). Messages name
// the file `shownName` when it is given (a name from a manifest, cut short), else by its path
// with control characters as "?".
bool OpenRegularFile(const std::string& path, uint64_t maxBytes, int& fd, uint64_t& size,
                     FileIdentity& identity, std::string& error, const std::string& shownName = "");
// `length` bytes from `offset` of an open file; false with a message when fewer arrive.
bool ReadAt(int fd, const std::string& path, uint64_t offset, size_t length,
            std::vector<uint8_t>& bytes, std::string& error, const std::string& shownName = "");
// The whole of a regular file of at most `maxBytes`, as OpenRegularFile takes it.
bool ReadRegularFile(const std::string& path, uint64_t maxBytes, std::vector<uint8_t>& bytes,
                     std::string& error, FileIdentity* identity = nullptr,
                     const std::string& shownName = "");

// Writes `bytes` as `path`: into a new file created beside it (exclusively, not through a
// link), then renamed over it. Refused, with nothing written, when `path` exists as anything
// but a regular file or is one of `inputs`.
bool WriteNewFile(const std::string& path, const std::vector<uint8_t>& bytes,
                  const std::vector<FileIdentity>& inputs, std::string& error);

// Writes `bytes` as a new file `path`, created here and now: false, with nothing touched, when
// anything (a link included) already has that name.
bool WriteExclusiveFile(const std::string& path, const std::vector<uint8_t>& bytes,
                        std::string& error);
