// The 16 colours of the PC's text mode as mode 3 loads them into the DAC, and the nearest of
// them to any other colour: the one table of them, for the cell drawing and for the art
// readers that meet colours the text screen does not have.
#pragma once

#include <cstdint>

// DAC values, 0 to 63 a component, in the PC's colour order (black, blue, green, cyan, red,
// magenta, brown, light grey, then the bright eight).
inline constexpr uint8_t StandardPcColours[16][3] = {
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
    {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};

// A 6-bit DAC value as an 8-bit one (63 to 255).
inline constexpr uint8_t Dac6To8(uint8_t value) {
    return static_cast<uint8_t>(((value & 63) << 2) | ((value & 63) >> 4));
}

// The PC colour, 0 to `count` - 1 (8 or 16), that looks nearest to the 8-bit colour red,
// green, blue: the shortest distance in CIE L*a*b*, ties to the lower number.
int NearestPcColour(int red, int green, int blue, int count = 16);
