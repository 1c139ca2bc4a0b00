// The article store in-process on the virtual PC: the store's calls run inside the run time's
// program frame, so the orderly end and the run-time error exit come back as an exit code
// and the standard output bytes.
#include "tests/support/ArticleFile.h"

#include "articles/ArticleStore.h"
#include "hosts/virtual/VirtualHost.h"
#include "tests/support/ScratchDir.h"
#include "toolkit/RunTime.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <unistd.h>

namespace {

// RunProgram takes a plain function pointer, which cannot carry captures, so RunStore parks the
// test's body here for StoreProgram to call. It is replaced at the start of each run, since the
// old one may refer to locals of a finished test.
std::function<void()> storeBody;
// -1 means the run has not tried to load a body, so ReleaseStore has no record number to release
// one with.
int loadedRecord = -1;
int exitProcedureRuns = 0;

// What the reader's exit handler does for the store, and the body a test left loaded.
void ReleaseStore() {
    ++exitProcedureRuns;
    // A body the test already released leaves articleBody null, which prevents a second release
    // here. The body goes before the index, while the record its number refers to is still held.
    if (articleBody && loadedRecord >= 0) FreeArticleBody(static_cast<uint8_t>(loadedRecord));
    FreeArticleIndex();
}

// The exit procedure is set before the body runs, so an end inside the body also passes through
// ReleaseStore. A body that returns normally ends with exit code 0.
void StoreProgram() {
    exitProc = &ReleaseStore;
    storeBody();
    Halt(0);
}

struct StoreRun {
    int exitCode = -1;
    std::string standardOutput;
};

// Runs one program from a fresh host and store, and turns its end, which arrives as a MachineStop
// exception, into an exit code. ReleaseStore has normally run by then, so a test must copy what it
// wants to see of the index or a body inside the lambda. A failed ASSERT in the lambda leaves only
// the lambda: the run then halts with 0 and the test function goes on after RunStore.
StoreRun RunStore(std::function<void()> body) {
    storeBody = std::move(body);
    loadedRecord = -1;
    exitProcedureRuns = 0;
    VirtualHostStart();
    InitArticleStore();
    StoreRun run;
    try {
        RunProgram(&StoreProgram);
    } catch (const MachineStop& stop) {
        run.exitCode = stop.exitCode;
    }
    run.standardOutput = VirtualHostStdout();
    return run;
}

void Load(uint8_t record) {
    // Noted before the load, because a load that fails does not return and the exit procedure
    // needs the number by then.
    loadedRecord = record;
    LoadArticleBody(record);
}

// The whole output must be this one line, so extra text before or after it fails. The code is
// padded to three digits: 2 is looked for as "002". The address may be any pair of four-digit
// upper-case hex numbers.
bool IsErrorLine(const std::string& text, int code) {
    char number[4];
    std::snprintf(number, sizeof number, "%03d", code);
    return std::regex_match(text, std::regex(std::string("Runtime error ") + number +
                                             " at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n"));
}

// Gives each test an empty current directory, where WriteIssue puts the article file that the
// store then opens. A test that calls WriteIssue must do so before RunStore; one that does not
// gets the missing-file case.
class ArticleStore : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = MakeTempDir("textzine-store");
        previous = std::filesystem::current_path();
        std::filesystem::current_path(dir);
    }
    void TearDown() override {
        // The process steps out of the directory before it is deleted, and later tests start from
        // the original one.
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(dir);
        // Every run gives back what it took.
        EXPECT_EQ(HeapInUse(), 0u);
    }
    void WriteIssue(const std::string& bytes) { WriteBytes(dir / "ARTICLES.DAT", bytes); }

    std::filesystem::path dir, previous;
};

// --- the index run -----------------------------------------------------------------------------

struct IndexCase {
    // Also becomes the last part of the GoogleTest name, so it must be unique in the table and
    // hold only letters, digits and underscores.
    const char* name;
    // A function rather than the bytes, so the larger files are built only when their case runs.
    std::function<std::string()> file;
    int exitCode;
    int count; // when the exit code is 0
};
// GoogleTest finds this by overload and prints the case name in place of a dump of the struct's
// bytes.
void PrintTo(const IndexCase& c, std::ostream* out) {
    *out << c.name;
}

// The fourth record is a full 84 bytes, so it is the tag comparison that ends the index at 3, not
// a short read.
std::string WithTagCase() {
    std::string fourth = RecordBytes({"D", "", 1, 0, 0});
    fourth[0] = 't'; // 74h for 54h: the tag differs only in the case of the "T"
    return TaggedRecords(3) + fourth;
}

// The index ends at the first whole block without the tag, at the end of the file, or at 255
// records. A partial block is error 100 whatever it holds: 84 zero bytes after three records give
// a count of 3, but 50 zero bytes give the error. That holds even after record 255, so the store
// still reads on once the index is full.
const IndexCase IndexCases[] = {
    {"EmptyFile", [] { return std::string(); }, 0, 0},
    {"FirstRecordUntagged", [] { return std::string(84, 'x') + TaggedRecords(2); }, 0, 0},
    {"ExactlyThreeRecords", [] { return TaggedRecords(3); }, 0, 3},
    {"ThreeRecordsAndAnUntaggedBlock", [] { return TaggedRecords(3) + std::string(84, '\0'); }, 0,
     3},
    {"ThreeRecordsAndABody", [] { return TaggedRecords(3) + BodyRows(2); }, 0, 3},
    {"TagDiffersInTheCaseOfT", WithTagCase, 0, 3},
    {"ThreeRecordsAnd50Bytes", [] { return TaggedRecords(3) + std::string(50, '\0'); }, 100, 0},
    {"ThreeRecordsAnd83Bytes", [] { return TaggedRecords(3) + std::string(83, '\0'); }, 100, 0},
    {"OneByteShortOfARecord",
     [] { return std::string(reinterpret_cast<const char*>(RecordTag), 9); }, 100, 0},
    {"Exactly255Records", [] { return TaggedRecords(255); }, 0, 255},
    {"256RecordsStopAt255", [] { return TaggedRecords(256); }, 0, 255},
    {"300RecordsStopAt255", [] { return TaggedRecords(300) + BodyRows(1); }, 0, 255},
    {"255RecordsAnd50Bytes", [] { return TaggedRecords(255) + std::string(50, '\0'); }, 100, 0},
};

class IndexRun : public ArticleStore, public ::testing::WithParamInterface<IndexCase> {};

TEST_P(IndexRun, CountsTheRecordsAndHoldsThemByteForByte) {
    const IndexCase& c = GetParam();
    const std::string file = c.file();
    WriteIssue(file);
    // A failed load does not return, so -1 remains in the error cases, where it is not compared.
    int count = -1;
    uint32_t heapAfterLoad = 0;
    std::string held;
    const StoreRun run = RunStore([&] {
        LoadArticleIndex();
        count = articleIndex.count;
        heapAfterLoad = HeapInUse();
        // An empty index has no block. The held string then stays empty, which equals the
        // zero-length prefix of the file compared below.
        if (articleIndex.records) {
            held.assign(reinterpret_cast<const char*>(articleIndex.records),
                        static_cast<size_t>(count) * RecordSize);
        }
    });
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(exitProcedureRuns, 1);
    if (c.exitCode != 0) {
        EXPECT_TRUE(IsErrorLine(run.standardOutput, c.exitCode)) << run.standardOutput;
        return;
    }
    EXPECT_EQ(run.standardOutput, "");
    EXPECT_EQ(count, c.count);
    // One block of count records, the first records of the file; none for an empty index.
    EXPECT_EQ(heapAfterLoad, static_cast<uint32_t>(c.count) * RecordSize);
    EXPECT_EQ(held, file.substr(0, static_cast<size_t>(c.count) * RecordSize));
}

INSTANTIATE_TEST_SUITE_P(ArticleStore, IndexRun, ::testing::ValuesIn(IndexCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A missing file is an orderly end with code 0, not a run-time error, yet LoadArticleIndex still
// does not return to its caller. The exit procedure then calls FreeArticleIndex on an index that
// was never loaded, so that call must accept one.
TEST_F(ArticleStore, MissingFileReportsAndEndsInOrder) {
    int afterLoad = 0;
    const StoreRun run = RunStore([&] {
        LoadArticleIndex();
        ++afterLoad;
    });
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.standardOutput, "error, articles.dat not found.\r\n");
    EXPECT_EQ(afterLoad, 0);
    EXPECT_EQ(exitProcedureRuns, 1);
}

// At this first open a directory counts as a missing file, with exit code 0. The same directory
// met when a body is opened ends with code 5 instead.
TEST_F(ArticleStore, DirectoryNamedLikeTheFileIsReportedAsNotFound) {
    std::filesystem::create_directory(dir / "ARTICLES.DAT");
    const StoreRun run = RunStore([] { LoadArticleIndex(); });
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.standardOutput, "error, articles.dat not found.\r\n");
}

TEST_F(ArticleStore, EmptyIndexFindsNothingAndReleasesNothing) {
    WriteIssue("");
    const StoreRun run = RunStore([] {
        LoadArticleIndex();
        EXPECT_EQ(articleIndex.records, nullptr);
        EXPECT_EQ(FindArticle(Str("NEWS")), -1);
        EXPECT_EQ(FindArticle(Str("")), -1);
        // ReleaseStore calls this again at the end of the run, so releasing an index that holds
        // nothing must be harmless.
        FreeArticleIndex();
        EXPECT_EQ(HeapInUse(), 0u);
    });
    EXPECT_EQ(run.exitCode, 0);
}

// --- look-up by title --------------------------------------------------------------------------

struct FindCase {
    const char* name;
    std::vector<std::string> titles;
    std::string key;
    // Position of the record counted from 0, or -1 for no match.
    int expected;
};
void PrintTo(const FindCase& c, std::ostream* out) {
    *out << c.name;
}

// Folding covers the letters A to Z only. "[" (5Bh) and "{" (7Bh) are 20h apart just as "A" and
// "a" are, so a fold that merely flipped that bit would wrongly match "A[" with "a{". Spaces count
// on both sides. The 31-character key must not be cut to 30 before comparing, or it would find
// record 0.
const FindCase FindCases[] = {
    {"UpperKeyFindsMixedTitle", {"EDITORIAL", "News"}, "NEWS", 1},
    {"LowerKeyFindsMixedTitle", {"EDITORIAL", "News"}, "news", 1},
    {"FirstOfTwoThatMatch", {"x", "NEWS", "news"}, "News", 1},
    {"TrailingSpaceInKey", {"NEWS"}, "NEWS ", -1},
    {"TrailingSpaceInTitle", {"NEWS "}, "NEWS", -1},
    {"OnlyAToZAreFolded", {"A[", "\x82T"}, "a{", -1},
    {"ByteAbove7FIsNotFolded", {"\x82T"}, "\x90T", -1},
    {"GalleryTitles", {"#1", "#10", "#1 LOGO"}, "#1 logo", 2},
    {"KeyLongerThan30", {"ABCDEFGHIJKLMNOPQRSTUVWXYZABCD"}, "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDE", -1},
    {"Full30Characters", {"ABCDEFGHIJKLMNOPQRSTUVWXYZABCD"}, "abcdefghijklmnopqrstuvwxyzabcd", 0},
    {"EmptyTitle", {"A", ""}, "", 1},
};

class FindByTitle : public ArticleStore, public ::testing::WithParamInterface<FindCase> {};

TEST_P(FindByTitle, FirstMatchIgnoringTheCaseOfAToZ) {
    const FindCase& c = GetParam();
    std::string file;
    for (const std::string& title : c.titles) file += RecordBytes({title, "kRuSh", 1, 0, 0});
    WriteIssue(file);
    // -2 is neither a position nor the not-found result, so a look-up that never ran cannot pass
    // as -1.
    int found = -2;
    RunStore([&] {
        LoadArticleIndex();
        found = FindArticle(Str(c.key));
    });
    EXPECT_EQ(found, c.expected);
}

INSTANTIATE_TEST_SUITE_P(ArticleStore, FindByTitle, ::testing::ValuesIn(FindCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ArticleStore, OverlongLengthByteTakesThe30CharactersARecordHolds) {
    // The length byte says 200 but the title field holds 30 characters. The 30-character key
    // matches only if the store limits the length to 30 before comparing.
    WriteIssue(RecordBytes({"ABCDEFGHIJKLMNOPQRSTUVWXYZABCD", "", 1, 0, 0, 200}));
    RunStore([] {
        LoadArticleIndex();
        EXPECT_EQ(FindArticle(Str("abcdefghijklmnopqrstuvwxyzabcd")), 0);
    });
}

// --- bodies ------------------------------------------------------------------------------------

TEST_F(ArticleStore, BodiesLoadFromTheirOffsetsAndAreReleased) {
    // Two records share one body; the third's is 161 bytes, one row and a byte.
    const int32_t start = 3 * RecordSize;
    const std::string body = BodyRows(3);
    const std::string odd = BodyRows(2).substr(0, 161);
    WriteIssue(RecordBytes({"A", "", 1, start, 480}) + RecordBytes({"B", "", 3, start, 480}) +
               RecordBytes({"C", "", 1, start + 480, 161}) + body + odd);
    const StoreRun run = RunStore([&] {
        LoadArticleIndex();
        const uint32_t index = HeapInUse();
        for (uint8_t k = 0; k < 3; ++k) {
            Load(k);
            const std::string& expected = k < 2 ? body : odd;
            ASSERT_NE(articleBody, nullptr);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(articleBody), expected.size()),
                      expected);
            // The block is exactly as long as the body: 161 bytes stay 161 and are not rounded up
            // to whole rows.
            EXPECT_EQ(HeapInUse(), index + expected.size());
            FreeArticleBody(k);
            EXPECT_EQ(articleBody, nullptr);
            EXPECT_EQ(HeapInUse(), index);
        }
    });
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.standardOutput, "");
}

TEST_F(ArticleStore, ZeroLengthBodyTakesNoBlock) {
    // Its offset lies past the end of the file: with nothing to read, that does not matter.
    WriteIssue(RecordBytes({"EMPTY", "", 1, 5000, 0}));
    const StoreRun run = RunStore([] {
        LoadArticleIndex();
        const uint32_t index = HeapInUse();
        Load(0);
        EXPECT_EQ(articleBody, nullptr);
        EXPECT_EQ(HeapInUse(), index);
        // Releasing a body that never took a block must leave the heap as it was.
        FreeArticleBody(0);
        EXPECT_EQ(HeapInUse(), index);
    });
    EXPECT_EQ(run.exitCode, 0);
}

TEST_F(ArticleStore, LargestBodyLoads) {
    const std::string body = BodyRows(409) + std::string(88, '\x55'); // 409 rows and 88 bytes
    // 409 rows of 160 bytes are 65440, and 88 more make 65528. If MaxBodyLength changes, this
    // stops the test before it checks a size that is no longer the limit.
    ASSERT_EQ(body.size(), static_cast<size_t>(MaxBodyLength));
    WriteIssue(RecordBytes({"GREETS", "", 1, RecordSize, MaxBodyLength}) + body);
    RunStore([&] {
        LoadArticleIndex();
        Load(0);
        ASSERT_NE(articleBody, nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(articleBody), body.size()), body);
        FreeArticleBody(0);
    });
}

struct BadBodyCase {
    const char* name;
    // Offset and length go into the record as signed 32-bit values, which is how the negative
    // cases can be written.
    int32_t offset;
    int32_t length;
    int exitCode;
};
void PrintTo(const BadBodyCase& c, std::ostream* out) {
    *out << c.name;
}

// The file: two records, then 320 bytes of body at offset 168.
const BadBodyCase BadBodyCases[] = {
    {"RunsPastTheEnd", 168, 321, 100},    {"StartsPastTheEnd", 1000, 160, 100},
    {"NegativeLength", 168, -160, 100},   {"LengthOneOverTheLargest", 168, MaxBodyLength + 1, 100},
    {"HugeLength", 168, 0x7FFFFFFF, 100}, {"NegativeOffset", -84, 160, 100},
};

class BadBody : public ArticleStore, public ::testing::WithParamInterface<BadBodyCase> {};

// The file is 168 + 320 = 488 bytes long. RunsPastTheEnd asks for 321 bytes from 168 and so misses
// by one. The index loads regardless, as the offset and length matter only when the body is
// opened.
TEST_P(BadBody, OpeningItIsTheRunTimeErrorExit) {
    const BadBodyCase& c = GetParam();
    WriteIssue(RecordBytes({"BAD", "", 1, c.offset, c.length}) +
               RecordBytes({"GOOD", "", 1, 168, 160}) + BodyRows(2));
    bool goodLoaded = false, returned = false;
    const StoreRun run = RunStore([&] {
        LoadArticleIndex();
        // The other articles load normally until the bad one is opened.
        Load(1);
        goodLoaded = articleBody != nullptr && articleBody[0] == 'a';
        FreeArticleBody(1);
        // The error leaves through the exit procedure, so the next line must not be reached.
        Load(0);
        returned = true;
    });
    EXPECT_TRUE(goodLoaded);
    EXPECT_FALSE(returned);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_TRUE(IsErrorLine(run.standardOutput, c.exitCode)) << run.standardOutput;
    EXPECT_EQ(exitProcedureRuns, 1);
}

INSTANTIATE_TEST_SUITE_P(ArticleStore, BadBody, ::testing::ValuesIn(BadBodyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ArticleStore, OutOfFormatBodyTakesNoBlock) {
    WriteIssue(RecordBytes({"BAD", "", 1, RecordSize, -1}) + BodyRows(1));
    uint32_t index = 0;
    RunStore([&] {
        LoadArticleIndex();
        index = HeapInUse();
        // Cleared only after the index is loaded and before the failing load. With ReleaseStore
        // out of the way, the index block is still there to compare after the run.
        exitProc = nullptr; // look at the heap as the error leaves it
        Load(0);
    });
    EXPECT_EQ(articleBody, nullptr);
    EXPECT_EQ(HeapInUse(), index);
    // The exit procedure did not run, so the test releases the index itself; otherwise the heap
    // check in TearDown would fail.
    FreeArticleIndex();
}

// A later open that fails ends the program with the operating system's code.
TEST_F(ArticleStore, FileGoneWhenABodyIsOpenedIsTheSystemsErrorCode) {
    struct Case {
        const char* name;
        void (*replace)(const std::filesystem::path&);
        int code;
    };
    // 2 and 5 are the DOS codes for file not found and access denied. Unlike a file missing at
    // start-up, these end in the run-time error line.
    const Case cases[] = {
        {"removed", [](const std::filesystem::path& file) { std::filesystem::remove(file); }, 2},
        {"a directory now",
         [](const std::filesystem::path& file) {
             std::filesystem::remove(file);
             std::filesystem::create_directory(file);
         },
         5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears whatever the previous case left under this name, be it a file, a directory or
        // nothing.
        std::filesystem::remove_all(dir / "ARTICLES.DAT");
        WriteIssue(RecordBytes({"A", "", 1, RecordSize, 160}) + BodyRows(1));
        const StoreRun run = RunStore([&] {
            LoadArticleIndex();
            // The swap comes after the index is in memory, so it is the open for the body that
            // fails.
            c.replace(dir / "ARTICLES.DAT");
            Load(0);
        });
        EXPECT_EQ(run.exitCode, c.code);
        EXPECT_TRUE(IsErrorLine(run.standardOutput, c.code)) << run.standardOutput;
    }
}

TEST_F(ArticleStore, RecordTheIndexDoesNotHoldIsARangeError) {
    WriteIssue(TaggedRecords(2));
    const StoreRun run = RunStore([] {
        LoadArticleIndex();
        // Two records are numbered 0 and 1, so 2 is the first number outside the index. No body is
        // held afterwards, so ReleaseStore does not pass the bad number on.
        Load(2);
    });
    EXPECT_EQ(run.exitCode, 201);
    EXPECT_TRUE(IsErrorLine(run.standardOutput, 201)) << run.standardOutput;
}

TEST_F(ArticleStore, NoMemoryForTheIndexIsError203) {
    WriteIssue(TaggedRecords(10));
    // Ten records need 840 bytes and the limit is 839, so the index block misses by a single byte.
    SetHeapLimit(10 * RecordSize - 1);
    const StoreRun run = RunStore([] { LoadArticleIndex(); });
    // The limit outlasts the run, so it is put back before the checks and does not reach later
    // tests.
    SetHeapLimit(HeapLimit);
    EXPECT_EQ(run.exitCode, 203);
    EXPECT_TRUE(IsErrorLine(run.standardOutput, 203)) << run.standardOutput;
    EXPECT_EQ(exitProcedureRuns, 1);
}

} // namespace
