/*
 * Each function edits the characters and length of a ShortString held by value and returns it.
 */
#include "toolkit/TextHelpers.h"

ShortString UpperCaseCopy(ShortString text) {
    for (int i = 0; i < text.length; ++i) {
        if (text.chars[i] >= 'a' && text.chars[i] <= 'z') text.chars[i] -= 32;
    }
    return text;
}

ShortString PadRight(ShortString text, uint8_t width) {
    // Cutting lowers only the length; the characters beyond it stay in the array.
    if (text.length > width) text.length = width;
    while (text.length < width) text.chars[text.length++] = ' ';
    return text;
}

ShortString IntToText(int32_t value) {
    // Work in 64 bits so that the most negative value has a magnitude.
    int64_t magnitude = value < 0 ? -static_cast<int64_t>(value) : value;
    uint8_t digits[12];
    int count = 0;
    // Runs at least once, so 0 gives "0"; -305 yields 5, 0, 3, which the last loop reverses.
    do {
        digits[count++] = static_cast<uint8_t>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude > 0);
    ShortString text;
    text.length = 0;
    if (value < 0) text.chars[text.length++] = '-';
    while (count > 0) text.chars[text.length++] = digits[--count];
    return text;
}
