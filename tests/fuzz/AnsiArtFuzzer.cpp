// Reads arbitrary bytes as ANSI art (as the bytes suggest, and as UTF-8), BinaryText, XBin and
// plain text. What is read must be whole rows, and ANSI art written back out must read back to
// the same cells.
#include "tools/ansi/AnsiArt.h"

#include <cstdlib>
#include <vector>

namespace {

void CheckShape(const AnsiArt& art) {
    if (art.rows < 0 || art.rows > MaxArtRows) std::abort();
    if (art.cells.size() != static_cast<size_t>(art.rows) * ArtRowBytes) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> file(data, data + size);
    SauceRecord sauce;
    size_t content = 0;
    ReadSauce(file, sauce, content);
    if (content > size) std::abort();

    AnsiArt art;
    std::string error;
    if (ReadAnsiArt(file, art, error)) {
        CheckShape(art);
        AnsiArt back;
        if (!ReadAnsiArt(WriteAnsiArt(art), back, error)) std::abort();
        std::vector<uint8_t> expected = art.cells;
        for (size_t i = 0; i < expected.size(); i += 2) {
            const uint8_t c = expected[i];
            if (c == 0x09 || c == 0x0A || c == 0x0D || c == 0x1A || c == 0x1B) expected[i] = ' ';
        }
        if (back.rows != art.rows || back.cells != expected) std::abort();
    }
    AnsiOptions utf8;
    utf8.encoding = TextEncoding::Utf8;
    if (ReadAnsiArt(file, art, error, utf8)) CheckShape(art);
    if (ReadBinaryText(file, art, error)) CheckShape(art);
    if (ReadXBin(file, art, error)) CheckShape(art);
    // An XBin header in front of the bytes, so that the image decoder is reached often.
    std::vector<uint8_t> xbin = {'X', 'B', 'I', 'N', 0x1A, 0, 0, 0, 0, 16, 0};
    if (size >= 3) {
        xbin[5] = static_cast<uint8_t>(data[0] % 81);
        xbin[7] = data[1];
        xbin[10] = data[2];
        xbin.insert(xbin.end(), data + 3, data + size);
        if (ReadXBin(xbin, art, error)) CheckShape(art);
    }
    if (ReadPlainText(file, 0x1F, art, error)) CheckShape(art);
    if (ReadPlainText(file, 0x1F, art, error, TextEncoding::Utf8)) CheckShape(art);
    return 0;
}
