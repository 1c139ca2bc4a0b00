// A small writer of ARTICLES.DAT files for tests: records with any fields, raw bytes after them,
// or a whole issue of articles with their bodies.
#pragma once

#include "articles/ArticleFormat.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct FixtureRecord {
    std::string title;
    std::string byline;
    uint8_t category = CategoryText;
    int32_t bodyOffset = 0;
    int32_t bodyLength = 0;
    int titleLength = -1; // the length byte as stored; -1: the title's length
};

void PutLittle32(std::string& out, size_t at, int32_t value);

// One 84-byte record beginning with the tag.
std::string RecordBytes(const FixtureRecord& r);

// `count` tagged records titled "A0", "A1"..., each with no body.
std::string TaggedRecords(int count);

// A body of `rows` rows whose cells name their row: character 'a' + row, attribute = row.
std::string BodyRows(int rows);

struct FixtureArticle {
    std::string title;
    std::string byline;
    uint8_t category;
    std::string body; // rows of 80 cells, character then attribute
};

// An issue: the records of `articles` in order, `afterIndex`, then the bodies in the same
// order, each record pointing at its own.
std::string IssueBytes(const std::vector<FixtureArticle>& articles,
                       const std::string& afterIndex = "");

void WriteBytes(const std::filesystem::path& path, const std::string& bytes);
