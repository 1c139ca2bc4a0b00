// Length-prefixed strings of fixed capacity: one length byte, then the characters. Storing a
// longer text keeps its first characters up to the capacity; joining stops at 255 characters;
// comparison is byte by byte and case-sensitive.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

template <int Capacity> struct ShortStringOf {
    static_assert(Capacity >= 0 && Capacity <= 255);
    uint8_t length;
    uint8_t chars[Capacity > 0 ? Capacity : 1];
};

using ShortString = ShortStringOf<255>;

// The characters that count: the length byte, but never more than the capacity (a string
// read from a file may carry any length byte).
template <int Capacity> int Length(const ShortStringOf<Capacity>& s) {
    return s.length < Capacity ? s.length : Capacity;
}

// Stores `from` into `to`, cut to the capacity of `to`.
template <int To, int From> void Assign(ShortStringOf<To>& to, const ShortStringOf<From>& from) {
    const int length = Length(from) < To ? Length(from) : To;
    std::memcpy(to.chars, from.chars, static_cast<size_t>(length));
    to.length = static_cast<uint8_t>(length);
}

// A ShortString of the given bytes, cut to 255.
inline ShortString Str(std::string_view text) {
    ShortString s;
    s.length = static_cast<uint8_t>(text.size() < 255 ? text.size() : 255);
    std::memcpy(s.chars, text.data(), s.length);
    return s;
}

template <int Capacity> std::string_view View(const ShortStringOf<Capacity>& s) {
    return std::string_view(reinterpret_cast<const char*>(s.chars), static_cast<size_t>(Length(s)));
}

template <int A, int B> bool Equal(const ShortStringOf<A>& a, const ShortStringOf<B>& b) {
    return Length(a) == Length(b) &&
           std::memcmp(a.chars, b.chars, static_cast<size_t>(Length(a))) == 0;
}

// a followed by b, stopping at 255 characters.
template <int A, int B> ShortString Concat(const ShortStringOf<A>& a, const ShortStringOf<B>& b) {
    ShortString s;
    Assign(s, a);
    const int room = 255 - s.length;
    const int take = b.length < room ? b.length : room;
    std::memcpy(s.chars + s.length, b.chars, static_cast<size_t>(take));
    s.length = static_cast<uint8_t>(s.length + take);
    return s;
}

// Appends one character unless the string is full.
template <int Capacity> void AppendChar(ShortStringOf<Capacity>& s, uint8_t ch) {
    if (s.length < Capacity) s.chars[s.length++] = ch;
}
