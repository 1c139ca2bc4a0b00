#include "articles/ArticleStore.h"

#include "toolkit/Keyboard.h"
#include "toolkit/Palette.h"
#include "toolkit/RunTime.h"
#include "toolkit/TextHelpers.h"

#include <cstring>

ArticleIndex articleIndex;
uint8_t* articleBody;

namespace {

constexpr uint8_t RangeCheckError = 201;

// A record whose body lies outside the format (negative offset, negative length, or longer
// than 65,528 bytes) cannot be loaded as a body; opening it ends the program as a failed read.
bool BodyInFormat(const ArticleRecord& record) {
    return record.bodyOffset >= 0 && record.bodyLength >= 0 && record.bodyLength <= MaxBodyLength;
}

} // namespace

void InitArticleStore() {
    articleIndex.count = 0;
}

uint8_t CountArticles() {
    uint8_t n = 0;
    FileRecord file{};
    // Read-only: the reader never writes the file, and an issue on a read-only medium opens.
    if (TryOpenFile(file, ArticleFileName, RecordSize) != 0) {
        SetTextMode();
        ShowCursor();
        WriteStdout("error, articles.dat not found.\r\n");
        Halt(0);
    }
    ArticleRecord record;
    while (!AtEndOfFile(file)) {
        ReadRecords(file, &record, 1);
        if (!HasRecordTag(record.tag)) break;
        // At most 255 records: the count is one byte, and a 256th record would wrap it to 0.
        // The record after the 255th is still read, so that a file that ends inside it stops
        // the program as any other short index does.
        if (n == MaxRecords) break;
        ++n;
    }
    CloseFile(file);
    return n;
}

void LoadArticleIndex() {
    articleIndex.count = CountArticles();
    if (articleIndex.count == 0) return;
    articleIndex.records =
        static_cast<ArticleRecord*>(GetMem(static_cast<uint32_t>(articleIndex.count) * RecordSize));
    FileRecord file{};
    OpenFile(file, ArticleFileName, RecordSize);
    for (int k = 0; k < articleIndex.count; ++k) ReadRecords(file, &articleIndex.records[k], 1);
    CloseFile(file);
}

int16_t FindArticle(ShortString title) {
    if (articleIndex.count == 0 || !articleIndex.records) return -1;
    const ShortString key = UpperCaseCopy(title);
    for (int k = 0; k < articleIndex.count; ++k) {
        ShortString candidate;
        Assign(candidate, articleIndex.records[k].title);
        if (Equal(UpperCaseCopy(candidate), key)) return static_cast<int16_t>(k);
    }
    return -1;
}

[[gnu::noinline]] void LoadArticleBody(uint8_t record) {
    const void* caller = __builtin_return_address(0);
    // A record the index does not hold is a range check error: nothing is read.
    if (record >= articleIndex.count || !articleIndex.records) RunError(RangeCheckError, caller);
    const ArticleRecord& r = articleIndex.records[record];
    articleBody = nullptr;
    FileRecord file{};
    OpenFile(file, ArticleFileName, 1);
    if (!BodyInFormat(r)) {
        CloseFile(file);
        RunError(100, caller);
    }
    SeekRecord(file, static_cast<uint32_t>(r.bodyOffset));
    articleBody = static_cast<uint8_t*>(GetMem(static_cast<uint32_t>(r.bodyLength)));
    if (r.bodyLength > 0) ReadRecords(file, articleBody, static_cast<uint16_t>(r.bodyLength));
    CloseFile(file);
}

[[gnu::noinline]] void FreeArticleBody(uint8_t record) {
    const void* caller = __builtin_return_address(0);
    if (!articleBody) return;
    if (record >= articleIndex.count || !articleIndex.records) RunError(RangeCheckError, caller);
    const ArticleRecord& r = articleIndex.records[record];
    if (BodyInFormat(r)) FreeMem(articleBody, static_cast<uint32_t>(r.bodyLength));
    articleBody = nullptr;
}

void FreeArticleIndex() {
    if (articleIndex.count > 0 && articleIndex.records) {
        FreeMem(articleIndex.records, static_cast<uint32_t>(articleIndex.count) * RecordSize);
        articleIndex.records = nullptr;
    }
}
