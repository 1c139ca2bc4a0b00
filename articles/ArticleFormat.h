// The article file: an index of 84-byte records at its start, each beginning with the record
// tag, and the article bodies (rows of 80 character and attribute cells) after it.
#pragma once

#include "toolkit/ShortString.h"

#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "the file's integers are little-endian");

inline constexpr uint8_t RecordTag[9] = {0x54, 0x31, 0x91, 0xEB, 0x94, 0x88, 0xA3, 0x35, 0x56};

inline constexpr uint8_t CategoryText = 1;
inline constexpr uint8_t CategoryPicture = 3;

inline constexpr int RecordSize = 84;
inline constexpr int MaxRecords = 255;
inline constexpr int32_t MaxBodyLength = 65528; // 409 whole rows and 88 bytes
inline constexpr int RowBytes = 160;
inline constexpr int TitleCapacity = 30; // of the title and of the byline

struct ArticleRecord {
    uint8_t tag[9];
    ShortStringOf<TitleCapacity> title;
    ShortStringOf<TitleCapacity> byline;
    uint8_t reserved[4];
    uint8_t category;
    int32_t bodyOffset; // from the start of the file
    int32_t bodyLength; // in bytes
};

static_assert(sizeof(ArticleRecord) == RecordSize);
static_assert(offsetof(ArticleRecord, title) == 9 && offsetof(ArticleRecord, byline) == 40);
static_assert(offsetof(ArticleRecord, category) == 75 && offsetof(ArticleRecord, bodyOffset) == 76);
static_assert(offsetof(ArticleRecord, bodyLength) == 80);

inline bool HasRecordTag(const uint8_t* bytes) {
    for (int i = 0; i < 9; ++i) {
        if (bytes[i] != RecordTag[i]) return false;
    }
    return true;
}
