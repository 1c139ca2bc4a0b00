// PSF1 and PSF2 console fonts as the 256 glyphs of code page 437, 16 rows each.
//
// A font with a Unicode table is read through it: each byte gets the glyph the table gives for
// the byte's character (the font's own place for it first, where the table has it there), so a
// font that holds CP437's characters in another order draws them all the same. The characters
// the screens are drawn with (ASCII and the line and block characters B0h-DFh) must all be
// there, or the font is refused, but for the lines that mix single and double strokes, which
// are drawn as their nearest all-single or all-double line, and the blocks and shades, which
// are drawn as a VGA's own font has them; others that are missing are drawn as the font's
// replacement character (U+FFFD) or "?". What is drawn instead is named in a
// warning. A font without a table is taken to be in CP437 order, glyph N for byte N, where its
// line characters have their shapes: a glyph at B3h-DAh whose strokes do not reach the edges
// the character's lines go to (an accented letter, in a Latin-1 font) counts as missing. Glyphs of
// another height than 16 are stretched or shrunk to 16 rows by repeating or leaving out rows
// evenly, so that blocks and lines still meet.
#include "hosts/common/CellDrawing.h"
#include "hosts/common/Cp437.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr int MaxGlyphs = 65536;
constexpr int MaxHeight = 32;
constexpr uint32_t ReplacementCharacter = 0xFFFD;

uint32_t Word32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// The font as it is in the file: its glyphs and, where it has one, its Unicode table.
struct FontFile {
    int height = 0;
    size_t glyphStart = 0;
    size_t glyphCount = 0;
    bool hasTable = false;
    size_t tableStart = 0;
    bool psf2 = false;
};

bool ReadHeader(const std::vector<uint8_t>& bytes, const std::string& name, FontFile& file,
                std::string& error) {
    if (bytes.size() >= 4 && bytes[0] == 0x36 && bytes[1] == 0x04) {
        file.height = bytes[3];
        file.glyphStart = 4;
        file.glyphCount = (bytes[2] & 0x01) ? 512 : 256;
        file.hasTable = (bytes[2] & 0x02) != 0;
        if (file.height == 0 || file.height > MaxHeight) {
            error = name + ": glyphs are not 8 pixels wide and at most 32 rows";
            return false;
        }
    } else if (bytes.size() >= 32 && Word32(bytes.data()) == 0x864AB572u) {
        const uint32_t headerSize = Word32(bytes.data() + 8);
        const uint32_t flags = Word32(bytes.data() + 12);
        const uint32_t count = Word32(bytes.data() + 16);
        const uint32_t charSize = Word32(bytes.data() + 20);
        const uint32_t h = Word32(bytes.data() + 24);
        const uint32_t w = Word32(bytes.data() + 28);
        if (w != 8 || h == 0 || h > MaxHeight || charSize != h) {
            error = name + ": glyphs are not 8 pixels wide and at most 32 rows";
            return false;
        }
        if (headerSize < 32 || count == 0 || count > MaxGlyphs) {
            error = name + ": not a readable PSF2 font";
            return false;
        }
        file.psf2 = true;
        file.height = static_cast<int>(h);
        file.glyphStart = headerSize;
        file.glyphCount = count;
        file.hasTable = (flags & 0x01) != 0;
    } else {
        error = name + ": not a PSF font";
        return false;
    }
    const size_t glyphBytes = file.glyphCount * static_cast<size_t>(file.height);
    if (file.height <= 0 || file.height > MaxHeight || file.glyphStart > bytes.size() ||
        glyphBytes > bytes.size() - file.glyphStart) {
        error = name + ": the font is cut short";
        return false;
    }
    if (!file.hasTable && file.glyphCount < 256) {
        error = name + ": the font has fewer than 256 glyphs and no Unicode table";
        return false;
    }
    file.tableStart = file.glyphStart + glyphBytes;
    return true;
}

// Calls `each(glyph, codePoint)` for every single code point of the table (sequences of
// several code points for one glyph are passed over). A table cut short ends early.
template <typename Each>
void WalkTable(const std::vector<uint8_t>& bytes, const FontFile& file, Each each) {
    size_t at = file.tableStart;
    for (size_t glyph = 0; glyph < file.glyphCount && at < bytes.size(); ++glyph) {
        bool sequences = false;
        if (file.psf2) {
            while (at < bytes.size() && bytes[at] != 0xFF) {
                if (bytes[at] == 0xFE) {
                    sequences = true;
                    ++at;
                    continue;
                }
                uint32_t codePoint = 0;
                const size_t length = DecodeUtf8(bytes.data(), bytes.size(), at, codePoint);
                if (length == 0) {
                    ++at; // not UTF-8: passed over
                    continue;
                }
                at += length;
                if (!sequences) each(glyph, codePoint);
            }
            ++at; // the glyph's FFh
        } else {
            while (at + 1 < bytes.size()) {
                const uint32_t value = bytes[at] | (static_cast<uint32_t>(bytes[at + 1]) << 8);
                at += 2;
                if (value == 0xFFFF) break;
                if (value == 0xFFFE) {
                    sequences = true;
                } else if (!sequences) {
                    each(glyph, value);
                }
            }
        }
    }
}

// The edges each line character of B3h-DAh reaches: Up, Down, Left, Right.
constexpr const char* LineEdges[0xDB - 0xB3] = {
    "UD",  "UDL", "UDL", "UDL", "DL",  "DL",  "UDL",  "UD",   "DL",   "UL",  // B3-BC
    "UL",  "UL",  "DL",  "UR",  "ULR", "DLR", "UDR",  "LR",   "UDLR", "UDR", // BD-C6
    "UDR", "UR",  "DR",  "ULR", "DLR", "UDR", "LR",   "UDLR", "ULR",  "ULR", // C7-D0
    "DLR", "DLR", "UR",  "UR",  "DR",  "DR",  "UDLR", "UDLR", "UL",   "DR",  // D1-DA
};

bool HasLineShape(int ch, const uint8_t* rows, int height) {
    std::string edges;
    if (rows[0]) edges += 'U';
    if (rows[height - 1]) edges += 'D';
    bool left = false, right = false;
    for (int y = 0; y < height; ++y) {
        left = left || (rows[y] & 0x80);
        right = right || (rows[y] & 0x01);
    }
    if (left) edges += 'L';
    if (right) edges += 'R';
    return edges == LineEdges[ch - 0xB3];
}

// The lines of mixed single and double strokes, and the all-single and all-double lines that
// stand in for them.
struct NearestLine {
    uint8_t ch, single, twin;
};
constexpr NearestLine NearestLines[] = {
    {0xB5, 0xB4, 0xB9}, {0xB6, 0xB4, 0xB9}, {0xB7, 0xBF, 0xBB}, {0xB8, 0xBF, 0xBB},
    {0xBD, 0xD9, 0xBC}, {0xBE, 0xD9, 0xBC}, {0xC6, 0xC3, 0xCC}, {0xC7, 0xC3, 0xCC},
    {0xCF, 0xC1, 0xCA}, {0xD0, 0xC1, 0xCA}, {0xD1, 0xC2, 0xCB}, {0xD2, 0xC2, 0xCB},
    {0xD3, 0xC0, 0xC8}, {0xD4, 0xC0, 0xC8}, {0xD5, 0xDA, 0xC9}, {0xD6, 0xDA, 0xC9},
    {0xD7, 0xC5, 0xCE}, {0xD8, 0xC5, 0xCE},
};

// The blocks and shades as a VGA's font draws them, for a font that lacks them: row `y` of 16.
bool IsBlock(int ch) {
    return (ch >= 0xB0 && ch <= 0xB2) || (ch >= 0xDB && ch <= 0xDF);
}

uint8_t BlockRow(int ch, int y) {
    const bool odd = (y & 1) != 0;
    switch (ch) {
    case 0xB0:
        return odd ? 0x88 : 0x22;
    case 0xB1:
        return odd ? 0xAA : 0x55;
    case 0xB2:
        return odd ? 0x77 : 0xDD;
    case 0xDC:
        return y >= 8 ? 0xFF : 0x00;
    case 0xDD:
        return 0xF0;
    case 0xDE:
        return 0x0F;
    case 0xDF:
        return y < 8 ? 0xFF : 0x00;
    default:
        return 0xFF;
    }
}

// Whether the screens need `ch` drawn as itself: ASCII, and the line and block characters.
bool Needed(int ch) {
    return (ch >= 0x20 && ch < 0x7F) || (ch >= 0xB0 && ch <= 0xDF);
}

// Whether a missing `ch` is blank anyway on a PC: 00h and the no-break space FFh.
bool BlankAnyway(int ch) {
    return ch == 0x00 || ch == 0xFF;
}

// "U+2554 ╔, U+2557 ╗, ..." for up to five of the characters in `missing`, and how many more.
std::string Names(const std::vector<int>& missing) {
    std::string text;
    char code[16];
    for (size_t i = 0; i < missing.size() && i < 5; ++i) {
        const uint8_t ch = static_cast<uint8_t>(missing[i]);
        std::snprintf(code, sizeof code, "U+%04X ", static_cast<unsigned>(Cp437ToCodePoint(ch)));
        if (i > 0) text += ", ";
        text += code;
        text += Cp437ToUtf8(ch);
    }
    if (missing.size() > 5) text += " and " + std::to_string(missing.size() - 5) + " more";
    return text;
}

// Each byte's glyph through the font's Unicode table: the character itself first, at the font's
// own place for it where it is there; then the other names a character goes by (Greek beta for
// the sharp s, ...).
void GlyphsFromTable(const std::vector<uint8_t>& bytes, const FontFile& file, int glyphOf[256],
                     int& replacement) {
    for (int ch = 0; ch < 256; ++ch) glyphOf[ch] = -1;
    WalkTable(bytes, file, [&](size_t glyph, uint32_t codePoint) {
        const int ch = UnicodeToCp437(codePoint);
        if (codePoint == ReplacementCharacter && replacement < 0) {
            replacement = static_cast<int>(glyph);
        }
        if (ch < 0 || Cp437ToCodePoint(static_cast<uint8_t>(ch)) != codePoint) return;
        if (glyphOf[ch] < 0 || static_cast<int>(glyph) == ch) glyphOf[ch] = static_cast<int>(glyph);
    });
    WalkTable(bytes, file, [&](size_t glyph, uint32_t codePoint) {
        const int ch = UnicodeToCp437(codePoint);
        if (ch >= 0 && glyphOf[ch] < 0) glyphOf[ch] = static_cast<int>(glyph);
    });
}

// Glyph N for byte N, but for the line characters whose glyphs lack their shapes.
void GlyphsInOrder(const std::vector<uint8_t>& bytes, const FontFile& file, int glyphOf[256]) {
    for (int ch = 0; ch < 256; ++ch) glyphOf[ch] = ch;
    for (int ch = 0xB3; ch <= 0xDA; ++ch) {
        const uint8_t* rows =
            bytes.data() + file.glyphStart + static_cast<size_t>(ch) * file.height;
        if (!HasLineShape(ch, rows, file.height)) glyphOf[ch] = -1;
    }
}

} // namespace

bool ParseScreenFont(const std::vector<uint8_t>& bytes, const std::string& name, ScreenFont& font,
                     std::string& error, std::string* warning) {
    if (warning) warning->clear();
    FontFile file;
    if (!ReadHeader(bytes, name, file, error)) return false;

    // The glyph of each CP437 byte (-1: none), and the font's U+FFFD (-1: none).
    int glyphOf[256];
    int replacement = -1;
    if (file.hasTable) {
        GlyphsFromTable(bytes, file, glyphOf, replacement);
    } else {
        GlyphsInOrder(bytes, file, glyphOf);
    }
    // A mixed line missing: its nearest line of the font's own.
    bool nearestLines = false;
    int stoodIn[256];
    for (int& g : stoodIn) g = -1;
    for (const NearestLine& line : NearestLines) {
        if (glyphOf[line.ch] >= 0) continue;
        const int nearest = glyphOf[line.single] >= 0 ? glyphOf[line.single] : glyphOf[line.twin];
        if (nearest >= 0) stoodIn[line.ch] = nearest;
    }

    bool ownBlocks = false, others = false;
    std::vector<int> refused, missing;
    for (int ch = 0; ch < 256; ++ch) {
        if (glyphOf[ch] >= 0 || BlankAnyway(ch)) continue;
        if (stoodIn[ch] >= 0 || IsBlock(ch)) {
            nearestLines = nearestLines || stoodIn[ch] >= 0;
            ownBlocks = ownBlocks || IsBlock(ch);
            missing.push_back(ch);
            continue;
        }
        if (Needed(ch)) {
            refused.push_back(ch);
        } else {
            others = true;
            missing.push_back(ch);
        }
    }
    if (!refused.empty()) {
        error = name + ": the font lacks " + std::to_string(refused.size()) +
                " of the characters the screens are drawn with (" + Names(refused) +
                "): not a font for code page 437";
        return false;
    }
    if (replacement < 0) replacement = glyphOf[static_cast<int>('?')];
    if (!missing.empty() && warning) {
        std::string instead;
        auto add = [&](bool kind, const std::string& how) {
            if (!kind) return;
            if (!instead.empty()) instead += ", ";
            instead += how;
        };
        add(nearestLines, "mixed lines as their nearest single or double lines");
        add(ownBlocks, "blocks and shades as a VGA's");
        add(others, std::string("other characters as ") +
                        (replacement == glyphOf[static_cast<int>('?')] ? "\"?\"" : "U+FFFD"));
        *warning = name + ": the font lacks " + std::to_string(missing.size()) +
                   " characters of code page 437 (" + Names(missing) +
                   "); drawn instead: " + instead;
    }
    for (int ch = 0; ch < 256; ++ch) {
        if (stoodIn[ch] >= 0) glyphOf[ch] = stoodIn[ch];
    }

    // 16 rows a glyph, from the font's rows spread evenly over them.
    font.height = CellHeight;
    font.glyphs.assign(static_cast<size_t>(256) * CellHeight, 0);
    for (int ch = 0; ch < 256; ++ch) {
        int glyph = glyphOf[ch];
        if (glyph < 0 && IsBlock(ch)) {
            for (int y = 0; y < CellHeight; ++y) {
                font.glyphs[static_cast<size_t>(ch) * CellHeight + y] = BlockRow(ch, y);
            }
            continue;
        }
        if (glyph < 0 && !BlankAnyway(ch)) glyph = replacement;
        if (glyph < 0) continue; // blank
        const uint8_t* rows =
            bytes.data() + file.glyphStart + static_cast<size_t>(glyph) * file.height;
        for (int y = 0; y < CellHeight; ++y) {
            font.glyphs[static_cast<size_t>(ch) * CellHeight + y] =
                rows[y * file.height / CellHeight];
        }
    }
    return true;
}
