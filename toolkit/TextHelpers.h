// Small functions over ShortStrings: case folding for look-ups, fixed widths for menu items,
// decimal text of numbers.
#pragma once

#include "toolkit/ShortString.h"

#include <cstdint>

// The letters a to z raised to A to Z; every other byte unchanged.
ShortString UpperCaseCopy(ShortString text);
// Cut to `width` characters, or padded with spaces to it.
ShortString PadRight(ShortString text, uint8_t width);
// Decimal digits, no leading zeros, "-" before a negative value.
ShortString IntToText(int32_t value);
