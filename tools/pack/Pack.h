// textzine-pack: makes ARTICLES.DAT from a manifest and the files artists and writers produce,
// lists what a file holds, and writes an article back out.
#pragma once

#include "tools/ansi/AnsiArt.h"

#include <cstdint>
#include <string>
#include <vector>

// What a run found: errors refuse the issue, warnings point at what the reader's screens
// cannot show well.
struct PackMessages {
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
};

// One [[article]] table of the manifest. Title and byline are already in code page 437.
struct ManifestArticle {
    std::string where; // "issue.toml:12: article 3 \"NEWS\"", for messages
    std::string title;
    std::string byline;
    int category = 0;
    std::string source;     // as the manifest gives it
    std::string sourcePath; // relative to the manifest's directory
    int attribute = 7;
};

// An article ready to pack: its record fields and its body (rows of 160 bytes).
struct IssueArticle {
    std::string where;
    std::string title;
    std::string byline;
    uint8_t category = 0;
    std::vector<uint8_t> body;
};

// Reads the manifest. False when it cannot be read or an entry breaks a rule (in `errors`).
bool ReadManifest(const std::string& path, std::vector<ManifestArticle>& articles,
                  PackMessages& messages);
// The same from manifest text; `name` names it in messages, `directory` is where sources are.
bool ParseManifest(const std::string& text, const std::string& name, const std::string& directory,
                   std::vector<ManifestArticle>& articles, PackMessages& messages);

// Reads one article's source into its body. False with an error naming the entry.
bool LoadSource(const ManifestArticle& entry, IssueArticle& article, PackMessages& messages);

// Checks the rules of the format that a builder must keep and lays the file out: the index,
// then the bodies in index order (identical bodies shared), with the index kept apart from a
// first body that could be taken for a record. Empty when an error was found.
std::vector<uint8_t> PackIssue(const std::vector<IssueArticle>& articles, PackMessages& messages);

// Warnings for an issue that the reader's screens cannot show well.
void CheckReaderScreens(const std::vector<IssueArticle>& articles, PackMessages& messages);

// The whole build: manifest, sources, rules, layout. Empty on error.
std::vector<uint8_t> BuildIssue(const std::string& manifestPath, PackMessages& messages);

// A record of a file as it stands, and what the reader makes of the file.
struct ListedRecord {
    int number;
    std::string title; // the characters that count, cut at 30
    std::string byline;
    int titleLength; // the length bytes as stored
    int bylineLength;
    uint8_t category;
    int32_t bodyOffset;
    int32_t bodyLength;
};

struct IssueListing {
    std::vector<ListedRecord> records; // the records the reader takes, at most 255
    int taggedRecords = 0;             // the whole run of tagged records
    std::vector<std::string> findings; // what lies outside the format
};

IssueListing ListIssue(const std::vector<uint8_t>& file);
// The table of `ListIssue` as text, one line a record, and then the findings.
std::string FormatListing(const IssueListing& listing);

// The body of record `number` as art: its rows, with the title and byline in the SAUCE record.
bool ExtractArticle(const std::vector<uint8_t>& file, int number, AnsiArt& art, std::string& error);

// Code page 437 text shown in UTF-8, for the terminal.
std::string Cp437ToUtf8(const std::string& text);
