// Console fonts made up by the tests: the bytes of PSF1 and PSF2 files, 8 pixels wide, with or
// without a Unicode table.
#pragma once

#include <cstdint>
#include <vector>

// One glyph: its rows (one byte a row) and the code points the Unicode table gives it; a
// `sequence` is written after them as a sequence of several code points, which names no
// single character.
struct PsfGlyph {
    std::vector<uint8_t> rows;
    std::vector<uint32_t> codePoints;
    std::vector<uint32_t> sequence;
};

inline void PutUtf8(std::vector<uint8_t>& out, uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<uint8_t>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<uint8_t>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<uint8_t>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<uint8_t>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<uint8_t>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<uint8_t>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<uint8_t>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<uint8_t>(0x80 | (cp & 0x3F)));
    }
}

inline void Put32(std::vector<uint8_t>& out, uint32_t value) {
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(value >> (8 * k)));
}

// PSF2: every glyph `height` rows.
inline std::vector<uint8_t> MakePsf2(int height, const std::vector<PsfGlyph>& glyphs, bool table) {
    std::vector<uint8_t> out;
    Put32(out, 0x864AB572u);
    Put32(out, 0);
    Put32(out, 32);
    Put32(out, table ? 1 : 0);
    Put32(out, static_cast<uint32_t>(glyphs.size()));
    Put32(out, static_cast<uint32_t>(height));
    Put32(out, static_cast<uint32_t>(height));
    Put32(out, 8);
    for (const PsfGlyph& g : glyphs) {
        for (int y = 0; y < height; ++y) out.push_back(y < int(g.rows.size()) ? g.rows[y] : 0);
    }
    if (!table) return out;
    for (const PsfGlyph& g : glyphs) {
        for (uint32_t cp : g.codePoints) PutUtf8(out, cp);
        if (!g.sequence.empty()) {
            out.push_back(0xFE);
            for (uint32_t cp : g.sequence) PutUtf8(out, cp);
        }
        out.push_back(0xFF);
    }
    return out;
}

// PSF1: 256 or 512 glyphs.
inline std::vector<uint8_t> MakePsf1(int height, const std::vector<PsfGlyph>& glyphs, bool table) {
    std::vector<uint8_t> out = {
        0x36, 0x04, static_cast<uint8_t>((glyphs.size() > 256 ? 1 : 0) | (table ? 2 : 0)),
        static_cast<uint8_t>(height)};
    for (const PsfGlyph& g : glyphs) {
        for (int y = 0; y < height; ++y) out.push_back(y < int(g.rows.size()) ? g.rows[y] : 0);
    }
    if (!table) return out;
    auto put16 = [&](uint32_t v) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    };
    for (const PsfGlyph& g : glyphs) {
        for (uint32_t cp : g.codePoints) put16(cp);
        if (!g.sequence.empty()) {
            put16(0xFFFE);
            for (uint32_t cp : g.sequence) put16(cp);
        }
        put16(0xFFFF);
    }
    return out;
}
