// Code page 437, the PC's character set, and Unicode: the one table of the glyphs the PC draws
// for each byte, and their UTF-8 coding.
#pragma once

#include <cstddef>
#include <cstdint>

// The UTF-8 text (NUL-terminated, 1 to 3 bytes) of the glyph the PC draws for character `ch`.
// 00h draws as a space, 01h-1Fh and 7Fh as the PC's symbols (smileys, card suits, arrows...),
// FFh as a no-break space.
const char* Cp437ToUtf8(uint8_t ch);

// The Unicode code point of the same glyph.
uint32_t Cp437ToCodePoint(uint8_t ch);

// The CP437 byte for a Unicode code point, or -1 when there is none. Besides the glyphs above
// (and 0000h for 00h), a few code points that writers type for a character the code page has
// under another name map to it: Greek beta for the sharp s, typographic quotes and dashes for
// their ASCII forms, and so on.
int UnicodeToCp437(uint32_t codePoint);

// The UTF-8 sequence at `at` of the `size` bytes at `bytes`: its length (1 for a byte below
// 80h), with its code point in `codePoint`, or 0 when the bytes there are no well-formed UTF-8
// (a stray or missing continuation byte, an overlong form, a surrogate, past U+10FFFF).
size_t DecodeUtf8(const uint8_t* bytes, size_t size, size_t at, uint32_t& codePoint);
