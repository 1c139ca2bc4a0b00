// A small writer of ARTICLES.DAT files for tests: records with any fields, raw bytes after them.
#pragma once

#include "articles/ArticleFormat.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

struct FixtureRecord {
    std::string title;
    std::string byline;
    uint8_t category = CategoryText;
    int32_t bodyOffset = 0;
    int32_t bodyLength = 0;
    int titleLength = -1; // the length byte as stored; -1: the title's length
};

inline void PutLittle32(std::string& out, size_t at, int32_t value) {
    const uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        out[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// One 84-byte record beginning with the tag.
inline std::string RecordBytes(const FixtureRecord& r) {
    std::string out(RecordSize, '\0');
    std::memcpy(out.data(), RecordTag, sizeof RecordTag);
    out[9] =
        static_cast<char>(r.titleLength >= 0 ? r.titleLength : static_cast<int>(r.title.size()));
    out.replace(10, std::min<size_t>(r.title.size(), 30), r.title.substr(0, 30));
    out[40] = static_cast<char>(r.byline.size());
    out.replace(41, std::min<size_t>(r.byline.size(), 30), r.byline.substr(0, 30));
    out[75] = static_cast<char>(r.category);
    PutLittle32(out, 76, r.bodyOffset);
    PutLittle32(out, 80, r.bodyLength);
    return out;
}

// `count` tagged records titled "A0", "A1"..., each with no body.
inline std::string TaggedRecords(int count) {
    std::string out;
    for (int k = 0; k < count; ++k) out += RecordBytes({"A" + std::to_string(k), "", 1, 0, 0});
    return out;
}

// A body of `rows` rows whose cells name their row: character 'a' + row, attribute = row.
inline std::string BodyRows(int rows) {
    std::string out;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < 80; ++c) {
            out += static_cast<char>('a' + r % 26);
            out += static_cast<char>(r & 0xFF);
        }
    }
    return out;
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
