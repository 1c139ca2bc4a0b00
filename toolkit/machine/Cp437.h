// Code page 437, the PC's character set, as Unicode text for a terminal.
#pragma once

#include <cstdint>

// The UTF-8 text (NUL-terminated, 1 to 3 bytes) of the glyph the PC draws for character `ch`.
// 00h draws as a space, 01h-1Fh and 7Fh as the PC's symbols (smileys, card suits, arrows...),
// FFh as a no-break space.
const char* Cp437ToUtf8(uint8_t ch);

// The Unicode code point of the same glyph.
uint32_t Cp437ToCodePoint(uint8_t ch);
