// Reading a console font file, plain or gzip-compressed (zlib), for the hosts and tools that
// load the font from the file system.
#include "hosts/common/CellDrawing.h"

#include <zlib.h>

namespace {

// Fonts larger than this are not console fonts.
constexpr size_t MaxFontFile = 1 << 20;

bool ReadMaybeGzipped(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    gzFile file = gzopen(path.c_str(), "rb"); // reads plain files unchanged as well
    if (!file) {
        error = path + ": cannot open";
        return false;
    }
    bytes.clear();
    uint8_t buffer[4096];
    for (;;) {
        const int got = gzread(file, buffer, sizeof buffer);
        if (got < 0) {
            error = path + ": not a readable gzip file";
            gzclose(file);
            return false;
        }
        if (got == 0) break;
        bytes.insert(bytes.end(), buffer, buffer + got);
        if (bytes.size() > MaxFontFile) {
            error = path + ": too large for a console font";
            gzclose(file);
            return false;
        }
    }
    gzclose(file);
    return true;
}

} // namespace

bool LoadScreenFont(const std::string& path, ScreenFont& font, std::string& error,
                    std::string* warning) {
    std::vector<uint8_t> bytes;
    if (!ReadMaybeGzipped(path, bytes, error)) return false;
    return ParseScreenFont(bytes, path, font, error, warning);
}
