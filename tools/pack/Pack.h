// textzine-pack: makes ARTICLES.DAT from a manifest and the files artists and writers produce,
// lists what a file holds, and writes an article back out.
#pragma once

#include "articles/ArticleFormat.h"
#include "tools/ansi/AnsiArt.h"
#include "tools/pack/PackFiles.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What a run found: errors refuse the issue, warnings point at what the reader's screens
// cannot show well.
struct PackMessages {
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
};

// The kinds of source file, by the ending of their name (any case): .ans ANSI art, .bin
// BinaryText, .xb XBin, and plain text in .txt, .asc, .nfo and .diz files.
enum class SourceKind { None, Ansi, BinaryText, XBin, Text };
SourceKind KindOfSource(const std::string& name);
// The endings, for messages: ".ans, .bin, .xb, .txt, .asc, .nfo or .diz".
extern const char* const SourceEndings;

// UTF-8 text from the manifest in code page 437; false, naming the first character that has no
// place there in `bad` (U+XXXX), when one has none.
bool Utf8ToCp437(const std::string& text, std::string& cp437, std::string& bad);

// One [[article]] table of the manifest. Title and byline are already in code page 437.
struct ManifestArticle {
    std::string where; // "issue.toml:12: record 2 \"NEWS\" (news.ans)", for messages
    std::string label; // the same without the manifest's place: "record 2 \"NEWS\" (news.ans)"
    std::string title;
    std::string byline;
    int category = 0;
    std::string source;     // as the manifest gives it
    std::string sourcePath; // relative to the manifest's directory
    std::string directory;  // the manifest's directory
    int attribute = 7;
    bool keepScreens = false; // ANSI art: every screen one below the other (keep_screens)
    TextEncoding encoding = TextEncoding::Guess; // ANSI art and text (encoding)
    int firstRow = 0, lastRow = 0; // the rows kept, from 1, when `rows` gives them; 0 for all
};

struct BuildOptions {
    // Sources may lie anywhere; otherwise each must lie inside the manifest's directory once
    // links are followed, so that a manifest from someone else cannot pull in other files.
    bool anySource = false;
};

// An article ready to pack: its record fields and its body (rows of 160 bytes).
struct IssueArticle {
    std::string where;
    std::string label; // as in ManifestArticle; `where` stands for it where it is empty
    std::string title;
    std::string byline;
    uint8_t category = 0;
    std::vector<uint8_t> body;
    std::string source; // for messages
    int drawnRows = -1; // rows the source draws, when it says (before the SAUCE height)
    int sauceRows = 0;  // lines its SAUCE record gives
};

struct ManifestFace; // the [face] table (PackFace.h)

// Reads the manifest. False when it cannot be read or an entry breaks a rule (in `errors`).
// The [face] table goes into `face` when given.
bool ReadManifest(const std::string& path, std::vector<ManifestArticle>& articles,
                  PackMessages& messages, std::vector<FileIdentity>* inputs = nullptr,
                  ManifestFace* face = nullptr);
// The same from manifest text; `name` names it in messages, `directory` is where sources are.
bool ParseManifest(const std::string& text, const std::string& name, const std::string& directory,
                   std::vector<ManifestArticle>& articles, PackMessages& messages,
                   ManifestFace* face = nullptr);

// Reads one article's source into its body. False with an error naming the entry. The file
// read is added to `inputs` when given.
bool LoadSource(const ManifestArticle& entry, IssueArticle& article, PackMessages& messages,
                const BuildOptions& options = {}, std::vector<FileIdentity>* inputs = nullptr);

// Opens `source`, as a manifest in `directory` names it, for reading when it lies inside that
// folder once links are followed; works however deep the folder lies. -1 otherwise: with
// `outside` set when it lies elsewhere, else with errno telling why it cannot be opened.
int OpenSourceInside(const std::string& directory, const std::string& source, bool& outside);
// Whether it lies inside and can be opened.
bool SourceInside(const std::string& directory, const std::string& source);

// Checks the rules of the format that a builder must keep and lays the file out: the index,
// then the bodies in index order (identical bodies shared), with the index kept apart from a
// first body that could be taken for a record. Empty when an error was found.
std::vector<uint8_t> PackIssue(const std::vector<IssueArticle>& articles, PackMessages& messages);

// Warnings for an issue that the reader's screens cannot show well.
void CheckReaderScreens(const std::vector<IssueArticle>& articles, PackMessages& messages);

// A title as the reader compares it in a look-up: a to z taken as A to Z, other bytes unchanged.
std::string LookupKey(const std::string& title);

// The titles of the gallery's two lists, for help texts: "#1 to #10 and #1 LOGO to #5 LOGO".
std::string RankedTitleRanges();

// The whole build: manifest, sources, rules, layout. Empty on error. The files read (manifest
// and sources) are added to `inputs` when given.
std::vector<uint8_t> BuildIssue(const std::string& manifestPath, PackMessages& messages,
                                const BuildOptions& options = {},
                                std::vector<FileIdentity>* inputs = nullptr);

// The line a successful build prints: records, texts, pictures and bytes of the file made, and
// the face when the file holds one.
std::string BuildSummary(const std::string& output, const std::vector<uint8_t>& file);

// A first manifest for the .ans, .bin and .txt files below `directory`, by name, to be written
// as `manifestPath`: one entry each (title and byline from the SAUCE record, else the file
// name; texts and pictures by kind), then the fixed titles no entry has, commented out.
// `entries` counts the entries. False with an error when the folder holds no such file.
bool DraftManifest(const std::string& directory, const std::string& manifestPath, std::string& text,
                   int& entries, PackMessages& messages);

// A manifest's text in messages: control characters as "?", at most the first 40 characters
// (and "..." when there are more); quoted, or as it is for a file name.
std::string QuotedField(const std::string& utf8);
inline constexpr size_t QuotedCharacters = 40;
std::string FieldText(const std::string& utf8, size_t limit = QuotedCharacters);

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
    uint64_t fileSize = 0;
    std::vector<std::string> findings; // what lies outside the format
};

// What a listing needs of a file, which may be far larger than its index: the records the
// reader takes and the one after them, the file's size and the length of its run of tagged
// records.
inline constexpr size_t IssueHeadBytes = (MaxRecords + 1) * RecordSize;
struct IssueHead {
    std::vector<uint8_t> bytes; // the first IssueHeadBytes of the file, or all of a smaller one
    uint64_t fileSize = 0;
    int taggedRecords = 0;
};
IssueHead HeadOf(const std::vector<uint8_t>& file);
// The head of an open article file, reading no more than the run of tagged records.
bool ReadIssueHead(int fd, const std::string& path, uint64_t size, IssueHead& head,
                   std::string& error);

IssueListing ListIssue(const IssueHead& head);
IssueListing ListIssue(const std::vector<uint8_t>& file);
// The table of `ListIssue` as text, one line a record, and then the findings.
std::string FormatListing(const IssueListing& listing);

// Where record `number`'s body lies: false with a message when there is no such record or its
// body lies outside the file or the format.
bool FindBody(const IssueListing& listing, int number, ListedRecord& record, std::string& error);
// A record's body, as read from the file, as art: its whole rows, with the title and byline in
// the SAUCE record.
void BodyArt(const ListedRecord& record, const std::vector<uint8_t>& body, AnsiArt& art);
// Both at once on a file in memory.
bool ExtractArticle(const std::vector<uint8_t>& file, int number, AnsiArt& art, std::string& error);

// Code page 437 text shown in UTF-8, for the terminal.
std::string Cp437ToUtf8(const std::string& text);
