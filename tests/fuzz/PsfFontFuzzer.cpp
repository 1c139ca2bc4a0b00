// Reads arbitrary bytes as a PSF1 or PSF2 console font. A font that is read is always the 256
// glyphs of code page 437 at 16 rows, any warning comes only with a font that is read, and
// every refusal names the font.
#include "hosts/common/CellDrawing.h"

#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    ScreenFont font;
    std::string error, warning;
    if (ParseScreenFont(bytes, "font", font, error, &warning)) {
        if (font.height != CellHeight || font.glyphs.size() != 256u * CellHeight) std::abort();
    } else {
        if (!warning.empty() || error.rfind("font: ", 0) != 0) std::abort();
    }
    return 0;
}
