// The scroll viewer: a block of screen rows shown in a window of whole screen rows, moved with
// Up, Down, PgUp and PgDn once a frame while a key is held, left with Enter or Esc.
#pragma once

#include <cstdint>

void ScrollView(const uint8_t* source, uint8_t topRow, uint8_t bottomRow, uint16_t lineCount,
                bool fadeIn);
