/*
 * Gives each screen the issue's own art or text where the article file holds a usable one, and the
 * built-in part otherwise. LoadFace must run while the article index is in memory: it checks the
 * face records, keeps the offsets of the images and copies the texts. After that, drawing no
 * longer needs the index; TakeFaceImage reopens the file for an image whose offset was kept, and
 * ReleaseFaceImage gives the block back. IssueDosName stands apart: it walks the file's records
 * itself and uses neither the index nor the kept texts.
 */
#include "app/Face.h"

#include "app/IssueCredits.h"
#include "app/Reader.h"
#include "app/images/Images.h"
#include "articles/ArticleStore.h"
#include "articles/IssueLayout.h"
#include "toolkit/RunTime.h"
#include "toolkit/TextHelpers.h"

#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

// The built-in images come in the order of the face's catalog, each of the rows it gives.
constexpr bool BuiltInImagesMatchCatalog() {
    if (std::size(BuiltInImages) != FaceImageCount) return false;
    for (int id = 0; id < FaceImageCount; ++id) {
        if (BuiltInImages[id].rows != FaceImages[id].rows) return false;
    }
    return true;
}
static_assert(BuiltInImagesMatchCatalog());
// The credit slots must follow one another without a gap, because the gallery reads place p of a
// ranked list from that list's first slot + p - 1.
static_assert(FaceTopFiveCredit == FaceTopTenCredit + TopTenPlaces);
static_assert(FaceFarewellLine == FaceTopFiveCredit + TopFivePlaces);

// Where each image of the issue lies in the file, kept apart from the index, which the exit
// handler releases before it draws the farewell screen.
struct FaceImagePlace {
    bool present;
    int32_t bodyOffset;
};

FaceImagePlace facePlaces[FaceImageCount];
ShortString faceTexts[FaceTextCount]; // length 0: the built-in text

// Allocation and release both take their size from here, so they agree: 25 rows are 25 * 160 =
// 4000 bytes.
int32_t ImageBytes(FaceImageId id) {
    return FaceImages[id].rows * RowBytes;
}

void Note(const char* title, const char* why) {
    char line[160];
    std::snprintf(line, sizeof line, "face: %s not used: %s", title, why);
    TraceNote(line);
}

// `why` is itself the format and must hold exactly one %ld, for `value`.
void NoteNumber(const char* title, const char* why, long value) {
    char text[120];
    std::snprintf(text, sizeof text, why, value);
    Note(title, text);
}

// Whether record `number` can stand for a face part of `length` bytes in a file of `fileSize`
// bytes; a note says why not.
bool UsableRecord(int number, const char* title, int32_t length, uint32_t fileSize) {
    const ArticleRecord& r = articleIndex.records[number];
    if (r.category != CategoryFace) {
        NoteNumber(title, "category %ld, not the face's", r.category);
        return false;
    }
    // The length must match exactly, since TakeFaceImage later reads ImageBytes(id) bytes without
    // looking at the record again.
    if (r.bodyLength != length) {
        char why[120];
        std::snprintf(why, sizeof why, "its body is %ld bytes, not %ld",
                      static_cast<long>(r.bodyLength), static_cast<long>(length));
        Note(title, why);
        return false;
    }
    // The sum is made in 64 bits, since an offset near the 32-bit limit would overflow. A body
    // that ends exactly at the end of the file passes: offset 1000 and length 4000 fit a file of
    // 5000 bytes.
    if (r.bodyOffset < 0 ||
        static_cast<int64_t>(r.bodyOffset) + r.bodyLength > static_cast<int64_t>(fileSize)) {
        NoteNumber(title, "its body at offset %ld runs past the end of the file", r.bodyOffset);
        return false;
    }
    return true;
}

// The texts: one row a text, each a length byte and its characters.
void ReadTexts(FileRecord& file, int32_t offset) {
    if (TrySeekRecord(file, static_cast<uint32_t>(offset)) != 0) {
        Note(FaceTextsTitle, "the file cannot be read there");
        return;
    }
    for (int slot = 0; slot < FaceTextCount; ++slot) {
        uint8_t row[RowBytes];
        if (TryReadRecords(file, row, RowBytes) != 0) {
            Note(FaceTextsTitle, "the file cannot be read there");
            // Rows already taken are dropped too, so a failed read leaves the built-in texts
            // throughout, not a mixture.
            for (ShortString& text : faceTexts) text.length = 0;
            return;
        }
        if (row[0] > FaceTextLimit(slot)) {
            char why[80];
            std::snprintf(why, sizeof why, "text %d is %d characters long, more than its %d", slot,
                          row[0], FaceTextLimit(slot));
            Note(FaceTextsTitle, why);
            // Only this text falls back to the built-in one; its whole row has been read, so the
            // file already stands at the next.
            continue;
        }
        faceTexts[slot].length = row[0];
        std::memcpy(faceTexts[slot].chars, row + 1, row[0]);
    }
}

} // namespace

void LoadFace() {
    for (FaceImagePlace& place : facePlaces) place = {};
    for (ShortString& text : faceTexts) text.length = 0;
    int16_t images[FaceImageCount];
    bool any = false;
    for (int id = 0; id < FaceImageCount; ++id) {
        images[id] = FindArticle(Str(FaceImages[id].title));
        any = any || images[id] != -1;
    }
    const int16_t texts = FindArticle(Str(FaceTextsTitle));
    // An issue without a face is not opened again.
    if (!any && texts == -1) return;
    FileRecord file{};
    uint32_t fileSize = 0;
    if (TryOpenFile(file, ArticleFileName, 1) != 0 || TryFileSize(file, fileSize) != 0) {
        TryCloseFile(file);
        TraceNote("face: not used: the article file cannot be read again");
        return;
    }
    for (int id = 0; id < FaceImageCount; ++id) {
        const FaceImageKind& kind = FaceImages[id];
        // The -1 test comes first because UsableRecord indexes the records with the number
        // unchecked.
        if (images[id] == -1 || !UsableRecord(images[id], kind.title,
                                              ImageBytes(static_cast<FaceImageId>(id)), fileSize))
            continue;
        facePlaces[id] = {true, articleIndex.records[images[id]].bodyOffset};
    }
    if (texts != -1 && UsableRecord(texts, FaceTextsTitle, FaceTextsBodyLength, fileSize)) {
        ReadTexts(file, articleIndex.records[texts].bodyOffset);
    }
    TryCloseFile(file);
}

const uint8_t* TakeFaceImage(FaceImageId id) {
    const uint8_t* builtIn = BuiltInImages[id].cells;
    if (!facePlaces[id].present) return builtIn;
    const FaceImageKind& kind = FaceImages[id];
    const int32_t bytes = ImageBytes(id);
    // Tested before GetMem so that a shortage ends in the built-in art. The place stays present,
    // so the next drawing tries again.
    if (HeapAvailable() < static_cast<uint32_t>(bytes)) {
        Note(kind.title, "the heap has no room for it on this screen");
        return builtIn;
    }
    uint8_t* image = static_cast<uint8_t*>(GetMem(static_cast<uint32_t>(bytes)));
    FileRecord file{};
    const bool read = TryOpenFile(file, ArticleFileName, 1) == 0 &&
                      TrySeekRecord(file, static_cast<uint32_t>(facePlaces[id].bodyOffset)) == 0 &&
                      TryReadRecords(file, image, static_cast<uint16_t>(bytes)) == 0;
    TryCloseFile(file);
    if (!read) {
        FreeMem(image, static_cast<uint32_t>(bytes));
        Note(kind.title, "the file cannot be read there");
        // After a failed read the issue's image is given up for the rest of the run, unlike after
        // a heap shortage.
        facePlaces[id].present = false;
        return builtIn;
    }
    return image;
}

void ReleaseFaceImage(FaceImageId id, const uint8_t* image) {
    // The address tells the two kinds apart: the built-in art is not a heap block and must not
    // reach FreeMem.
    if (image == BuiltInImages[id].cells) return;
    FreeMem(const_cast<uint8_t*>(image), static_cast<uint32_t>(ImageBytes(id)));
}

void DrawFaceImage(FaceImageId id) {
    const uint8_t* image = TakeFaceImage(id);
    DrawImage(image, FaceImages[id].rows);
    ReleaseFaceImage(id, image);
}

ShortString FaceText(int slot, const ShortString& builtIn) {
    if (slot >= 0 && slot < FaceTextCount && faceTexts[slot].length > 0) return faceTexts[slot];
    return builtIn;
}

ShortString IssueDosName() {
    ShortString name = Str(BuiltInDosName);
    FileRecord file{};
    if (TryOpenFile(file, ArticleFileName, 1) != 0) return name;
    // The texts' record as a look-up finds it: the first tagged record of that title.
    ArticleRecord record{};
    bool found = false;
    const ShortString key = Str(FaceTextsTitle);
    for (int k = 0; k < MaxRecords && !found; ++k) {
        if (TryReadRecords(file, &record, RecordSize) != 0 || !HasRecordTag(record.tag)) break;
        ShortString title;
        Assign(title, record.title);
        // Only the title is upper-cased here, so FaceTextsTitle itself must be in capitals to
        // match.
        found = Equal(UpperCaseCopy(title), key);
    }
    uint32_t fileSize = 0;
    uint8_t row[RowBytes];
    // The row's place in the file, which counts only once the checks below have passed: without a
    // match, `record` is still zeroed or holds the last one read.
    const int64_t at = static_cast<int64_t>(record.bodyOffset) + FaceDosName * RowBytes;
    const bool read = found && record.category == CategoryFace &&
                      record.bodyLength == FaceTextsBodyLength && record.bodyOffset >= 0 &&
                      TryFileSize(file, fileSize) == 0 &&
                      static_cast<int64_t>(record.bodyOffset) + record.bodyLength <= fileSize &&
                      TrySeekRecord(file, static_cast<uint32_t>(at)) == 0 &&
                      TryReadRecords(file, row, RowBytes) == 0;
    TryCloseFile(file);
    if (!read || row[0] == 0 || row[0] > FaceDosNameLimit) return name;
    // Byte 0 is the length, so the characters start at 1. One outside the set refuses the whole
    // name: `a.b` stops at the dot and gives the built-in name.
    for (int k = 1; k <= row[0]; ++k) {
        const uint8_t c = row[k];
        const bool dosCharacter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                  (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!dosCharacter) return name;
    }
    name.length = row[0];
    std::memcpy(name.chars, row + 1, row[0]);
    return name;
}
