/*
 * Builds the bytes of an article file in memory and writes them to disk. Records have a fixed
 * size, so IssueBytes can work out where the bodies start before it has built one. The index and
 * the bodies grow side by side and are joined at the end.
 */
#include "tests/support/ArticleFile.h"

#include <algorithm>
#include <cstring>
#include <fstream>

void PutLittle32(std::string& out, size_t at, int32_t value) {
    // Unsigned, so the shifts are well defined for negative values too: -1 becomes four FF bytes.
    const uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        out[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::string RecordBytes(const FixtureRecord& r) {
    std::string out(RecordSize, '\0');
    std::memcpy(out.data(), RecordTag, sizeof RecordTag);
    // The length is not cut with the text: a 35-character title stores 35 beside only 30
    // characters.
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

std::string TaggedRecords(int count) {
    std::string out;
    for (int k = 0; k < count; ++k) out += RecordBytes({"A" + std::to_string(k), "", 1, 0, 0});
    return out;
}

std::string BodyRows(int rows) {
    std::string out;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < 80; ++c) {
            out += static_cast<char>('a' + r % 26);
            out += static_cast<char>(r & 0xFF);
        }
    }
    return out;
}

std::string IssueBytes(const std::vector<FixtureArticle>& articles, const std::string& afterIndex) {
    std::string index, bodies = afterIndex;
    const int32_t bodiesStart = static_cast<int32_t>(articles.size() * RecordSize);
    for (const FixtureArticle& a : articles) {
        // Offsets count from the start of the file: two articles, an empty afterIndex and a first
        // body of 160 bytes give 168 and 328.
        const int32_t offset = bodiesStart + static_cast<int32_t>(bodies.size());
        index += RecordBytes(
            {a.title, a.byline, a.category, offset, static_cast<int32_t>(a.body.size())});
        bodies += a.body;
    }
    return index + bodies;
}

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
