// Loads an arbitrary ARTICLES.DAT through the article store, as the reader would: the index,
// look-ups, and the body of every record. Every input must end in order (an exit code, no
// crash, no sanitizer report), give back every heap block, and agree with the builder's
// listing on how many records the index holds.
#include "articles/ArticleStore.h"
#include "hosts/virtual/VirtualHost.h"
#include "toolkit/RunTime.h"
#include "tools/pack/Pack.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>

namespace {

int loadedRecord = -1;
bool indexLoaded = false;
int indexCount = 0;

void ReleaseStore() {
    if (articleBody && loadedRecord >= 0) FreeArticleBody(static_cast<uint8_t>(loadedRecord));
    FreeArticleIndex();
}

void StoreProgram() {
    exitProc = &ReleaseStore;
    LoadArticleIndex();
    indexLoaded = true;
    indexCount = articleIndex.count;
    for (int k = 0; k < articleIndex.count; ++k) {
        ShortString title;
        Assign(title, articleIndex.records[k].title);
        const int16_t found = FindArticle(title);
        if (found < 0 || found > k) std::abort(); // its own title finds it, or an earlier one
    }
    FindArticle(Str("NEWS"));
    FindArticle(Str("#10 LOGO"));
    for (int k = 0; k < articleIndex.count; ++k) {
        loadedRecord = k;
        LoadArticleBody(static_cast<uint8_t>(k));
        const int32_t length = articleIndex.records[k].bodyLength;
        volatile uint8_t sum = 0;
        for (int32_t i = 0; i < length; ++i) sum = static_cast<uint8_t>(sum + articleBody[i]);
        FreeArticleBody(static_cast<uint8_t>(k));
        loadedRecord = -1;
    }
    Halt(0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::filesystem::path dir = [] {
        char pattern[] = "/tmp/textzine-fuzz-store-XXXXXX";
        const std::filesystem::path made = mkdtemp(pattern);
        std::filesystem::current_path(made);
        return made;
    }();
    {
        std::ofstream out(dir / "ARTICLES.DAT", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    VirtualHostStart();
    InitArticleStore();
    loadedRecord = -1;
    indexLoaded = false;
    indexCount = 0;
    int exitCode = -1;
    try {
        RunProgram(&StoreProgram);
    } catch (const MachineStop& stop) {
        exitCode = stop.exitCode;
    }
    // Only the failed reads of a short index or of a body outside the file or the format end
    // a run early.
    if (exitCode != 0 && exitCode != 100) std::abort();
    if (HeapInUse() != 0) std::abort();
    articleIndex.records = nullptr;
    articleBody = nullptr;

    const IssueListing listing = ListIssue(std::vector<uint8_t>(data, data + size));
    // The store stops at start-up just when the record after the run (at most the 256th) is
    // cut short by the end of the file.
    const size_t left = size - RecordSize * static_cast<size_t>(listing.taggedRecords);
    const bool shortIndex = listing.taggedRecords <= MaxRecords && left > 0 && left < RecordSize;
    if (indexLoaded == shortIndex) std::abort();
    if (indexLoaded && indexCount != static_cast<int>(listing.records.size())) std::abort();
    return 0;
}
