/*
 * Converts between code page 437 bytes, Unicode code points and UTF-8. Two glyph tables are the
 * source for both directions: CodePoint reads them by byte, and the UTF-8 table is built from it
 * at compile time, so Cp437ToUtf8 is a plain lookup. UnicodeToCp437 searches the same tables
 * backwards, then the aliases. DecodeUtf8 uses none of them; it turns bytes into the code points
 * that UnicodeToCp437 takes.
 */
#include "hosts/common/Cp437.h"

#include <array>
#include <cstddef>

namespace {

// The glyphs of 00h-1Fh, 7Fh and 80h-FFh; 20h-7Eh are ASCII.
constexpr uint16_t lowGlyphs[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, // 00-07
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C, // 08-0F
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, // 10-17
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, // 18-1F
};

constexpr uint16_t highGlyphs[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, // 80-87
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, // 88-8F
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, // 90-97
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, // 98-9F
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, // A0-A7
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, // A8-AF
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, // B0-B7
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, // B8-BF
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, // C0-C7
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, // C8-CF
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, // D0-D7
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, // D8-DF
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, // E0-E7
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, // E8-EF
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, // F0-F7
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0, // F8-FF
};

// Takes 0 to 255; other values would index outside the tables. 7Fh has to be tested before the
// ASCII range that would otherwise swallow it. E1h, for example, reads highGlyphs[61h], which is
// U+00DF.
constexpr uint32_t CodePoint(int ch) {
    if (ch < 0x20) return lowGlyphs[ch];
    if (ch == 0x7F) return 0x2302;
    if (ch < 0x80) return static_cast<uint32_t>(ch);
    return highGlyphs[ch - 0x80];
}

using Utf8Table = std::array<std::array<char, 4>, 256>;

// The table starts zeroed and no glyph needs more than three bytes, as the 16-bit entries stay
// below U+10000, so the fourth byte is left as the terminator. B3h is U+2502 and becomes E2 94 82.
constexpr Utf8Table MakeUtf8Table() {
    Utf8Table table{};
    for (int ch = 0; ch < 256; ++ch) {
        const uint32_t cp = CodePoint(ch);
        std::array<char, 4>& text = table[static_cast<std::size_t>(ch)];
        if (cp < 0x80) {
            text[0] = static_cast<char>(cp);
        } else if (cp < 0x800) {
            text[0] = static_cast<char>(0xC0 | (cp >> 6));
            text[1] = static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            text[0] = static_cast<char>(0xE0 | (cp >> 12));
            text[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            text[2] = static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return table;
}

// Lives as long as the program, so the pointers Cp437ToUtf8 hands out stay valid.
constexpr Utf8Table utf8Table = MakeUtf8Table();

// Code points that writers type for a character the code page has under another name.
struct Alias {
    uint32_t codePoint;
    uint8_t byte;
};
// One-way: these are consulted only from Unicode to bytes, after the real glyphs have failed to
// match.
constexpr Alias Aliases[] = {
    {0x03B2, 0xE1}, // Greek beta for the sharp s
    {0x03BC, 0xE6}, // Greek mu for the micro sign
    {0x2211, 0xE4}, // n-ary sum for capital sigma
    {0x2126, 0xEA}, // ohm sign for capital omega
    {0x2208, 0xEE}, // element of for epsilon
    {0x2018, '\''}, {0x2019, '\''}, {0x201C, '"'}, {0x201D, '"'},
    {0x2013, '-'},  {0x2014, '-'},  {0x2212, '-'},
};

} // namespace

const char* Cp437ToUtf8(uint8_t ch) {
    return utf8Table[ch].data();
}

uint32_t Cp437ToCodePoint(uint8_t ch) {
    return CodePoint(ch);
}

int UnicodeToCp437(uint32_t codePoint) {
    // Needs its own case because lowGlyphs[0] is a space; the search below starts at 1 for the
    // same reason, and U+0020 gives 20h, not 00h. Control codes such as U+000A match nothing and
    // end as -1.
    if (codePoint == 0) return 0;
    if (codePoint >= 0x20 && codePoint < 0x7F) return static_cast<int>(codePoint);
    if (codePoint == 0x2302) return 0x7F;
    for (int ch = 1; ch < 32; ++ch) {
        if (lowGlyphs[ch] == codePoint) return ch;
    }
    for (int ch = 0; ch < 128; ++ch) {
        if (highGlyphs[ch] == codePoint) return 0x80 + ch;
    }
    for (const Alias& alias : Aliases) {
        if (alias.codePoint == codePoint) return alias.byte;
    }
    return -1;
}

// `at` must be below `size`, since the lead byte is read before any bounds check. On a return of 0
// `codePoint` may already hold part of a value, so use it only after a nonzero length.
size_t DecodeUtf8(const uint8_t* bytes, size_t size, size_t at, uint32_t& codePoint) {
    const uint8_t lead = bytes[at];
    size_t length = 0;
    uint32_t least = 0;
    if (lead < 0x80) {
        codePoint = lead;
        // C0h and C1h are left out because they could only begin overlong forms; F5h and above
        // would pass U+10FFFF.
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, codePoint = lead & 0x1Fu, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, codePoint = lead & 0x0Fu, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, codePoint = lead & 0x07u, least = 0x10000;
    } else {
        return 0;
    }
    // Tested before the loop reads on, so a sequence cut off by the end of the buffer gives 0.
    if (at + length > size) return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((bytes[at + k] & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E2 94 82 goes from 2h to 94h to 2502h.
        codePoint = (codePoint << 6) | (bytes[at + k] & 0x3Fu);
    }
    // The lead byte alone can't rule these out: E0 80 80 decodes to 0, below its least of 800h,
    // and F4 90 80 80 to 110000h.
    if (codePoint < least || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}
