/*
 * Turns character and attribute cells, two bytes a cell, into UTF-8 text, a picture, or one sheet
 * of small pictures. ContactSheet first asks FaceRecords whether the face's row is needed, because
 * that decides the sheet's width and where the records' tiles start. Each tile is then drawn at
 * full size by ArticlePicture and averaged down by PutScaled, while labels are laid out by
 * PutLabel and copied in unscaled. Positions must lie inside the sheet, since neither PutScaled
 * nor the copy compares them with its size.
 */
#include "tools/pack/PackPictures.h"

#include "app/images/Images.h"
#include "articles/IssueFace.h"
#include "articles/IssueLayout.h"
#include "hosts/common/Cp437.h"

#include <algorithm>
#include <cstring>

namespace {

// A category without a word here keeps its number, so the label still tells such records apart.
std::string CategoryWord(uint8_t category) {
    if (category == CategoryText) return "text";
    if (category == CategoryPicture) return "picture";
    return "category " + std::to_string(category);
}

// One label row: `text` (code page 437) from column 1 of an 80-cell row, cut at LabelColumns.
void PutLabel(std::vector<uint8_t>& row, const std::string& text, uint8_t attribute) {
    row.assign(static_cast<size_t>(ArtRowBytes), 0);
    for (int c = 0; c < ArtColumns; ++c) {
        row[static_cast<size_t>(c) * 2] = ' ';
        // The row stays 80 cells wide for DrawCells, but cells 40 to 79 get attribute 0, black on
        // black, and show nothing.
        row[static_cast<size_t>(c) * 2 + 1] = c < LabelColumns ? attribute : 0;
    }
    for (size_t c = 0; c < text.size() && c < static_cast<size_t>(LabelColumns); ++c)
        row[c * 2] = static_cast<uint8_t>(text[c]);
}

// Draws `full` into `sheet` at (x, y), each `factor` x `factor` block of pixels averaged, at most
// `width` x `height` pixels of the result.
void PutScaled(ScreenPicture& sheet, const ScreenPicture& full, int factor, int x, int y, int width,
               int height) {
    const int area = factor * factor;
    // A block counts only when it lies wholly inside `full`: at factor 2 a picture 401 pixels high
    // gives at most 200 rows, and its odd last line is dropped. Sheet pixels beyond that keep what
    // they had.
    for (int ty = 0; ty < height && (ty + 1) * factor <= full.height; ++ty) {
        for (int tx = 0; tx < width && (tx + 1) * factor <= full.width; ++tx) {
            for (int channel = 0; channel < 3; ++channel) {
                int sum = 0;
                for (int dy = 0; dy < factor; ++dy) {
                    for (int dx = 0; dx < factor; ++dx) {
                        sum += full.pixels[(static_cast<size_t>(ty * factor + dy) * full.width +
                                            static_cast<size_t>(tx * factor + dx)) *
                                               3 +
                                           static_cast<size_t>(channel)];
                    }
                }
                // Adding half the area rounds to the nearest value: at factor 2, two pixels of 255
                // and two of 0 sum to 510, and (510 + 2) / 4 gives 128 where plain division gives
                // 127.
                sheet.pixels[(static_cast<size_t>(y + ty) * sheet.width + x + tx) * 3 +
                             static_cast<size_t>(channel)] =
                    static_cast<uint8_t>((sum + area / 2) / area);
            }
        }
    }
}

// The records of the issue's face: for each image the record that gives it, or -1.
void FaceRecords(const IssueListing& listing, const std::vector<std::vector<uint8_t>>& bodies,
                 int records[FaceImageCount], bool& any) {
    // A title alone sets `any`, so a record that is turned down still brings up the face's row,
    // with the built-in image in its place. The length test uses the listing's figure because
    // `bodies[k]` may stop after 25 rows.
    any = false;
    for (int id = 0; id < FaceImageCount; ++id) {
        records[id] = -1;
        for (size_t k = 0; k < listing.records.size(); ++k) {
            const ListedRecord& r = listing.records[k];
            if (LookupKey(r.title) != FaceImages[id].title) continue;
            any = true;
            // The first of that title, as the reader finds it, when the reader takes it.
            if (r.category == CategoryFace && r.bodyLength == FaceImages[id].rows * ArtRowBytes &&
                !bodies[k].empty())
                records[id] = static_cast<int>(k);
            // Ends the search even when the record was turned down, so a later duplicate of the
            // title is not used instead.
            break;
        }
    }
    // A record of face texts counts as a face too, even when the issue has none of the images.
    for (const ListedRecord& r : listing.records) any = any || LookupKey(r.title) == FaceTextsTitle;
}

} // namespace

std::string ArticleText(const std::vector<uint8_t>& cells, int rows) {
    std::string text;
    rows = std::min(rows, static_cast<int>(cells.size() / ArtRowBytes));
    for (int r = 0; r < rows; ++r) {
        const uint8_t* row = cells.data() + static_cast<size_t>(r) * ArtRowBytes;
        // `end` is one past the last cell that shows something: a row of "AB" and 78 spaces stops
        // at 2. A blank row stops at 0 and still gets its line end, so lines and rows keep
        // matching.
        int end = ArtColumns;
        while (end > 0 &&
               (row[(end - 1) * 2] == ' ' || row[(end - 1) * 2] == 0 || row[(end - 1) * 2] == 0xFF))
            --end;
        for (int c = 0; c < end; ++c) text += Cp437ToUtf8(row[c * 2]);
        text += '\n';
    }
    return text;
}

ScreenPicture ArticlePicture(const std::vector<uint8_t>& cells, int rows, const ScreenFont& font) {
    // DrawCells gets a bare pointer, so the row count has to be cut here to the whole rows the
    // vector holds.
    rows = std::min(rows, static_cast<int>(cells.size() / ArtRowBytes));
    return DrawCells(cells.data(), rows, DefaultPictureColours(), font);
}

bool IsFixedTitle(const std::string& title) {
    // Only the title is folded here, so the entries of FixedTitles must already be in the form
    // LookupKey returns.
    const std::string key = LookupKey(title);
    return std::any_of(std::begin(FixedTitles), std::end(FixedTitles),
                       [&](const char* fixed) { return key == fixed; });
}

ScreenPicture ContactSheet(const IssueListing& listing,
                           const std::vector<std::vector<uint8_t>>& bodies,
                           const ScreenFont& font) {
    const int count = static_cast<int>(listing.records.size());
    // Rounds up: 9 records need (9 + 3) / 4 = 3 rows, and an empty listing needs none.
    const int sheetRows = (count + SheetColumns - 1) / SheetColumns;
    const int cellHeight = TileHeight + LabelRows * CellHeight;
    int faceRecords[FaceImageCount];
    bool face = false;
    FaceRecords(listing, bodies, faceRecords, face);
    // An issue with a face shows its ten screens first, in a row of their own.
    const int faceTop = face ? FaceTileHeight + CellHeight + TileGap : 0;
    ScreenPicture sheet;
    // Takes the wider row: with cells 9 pixels wide the records need 4 * 360 + 5 * 8 = 1480
    // pixels, and ten face tiles 10 * 180 + 11 * 8 = 1888.
    sheet.width =
        std::max(SheetColumns * TileWidth + (SheetColumns + 1) * TileGap,
                 face ? FaceImageCount * FaceTileWidth + (FaceImageCount + 1) * TileGap : 0);
    sheet.height = faceTop + sheetRows * cellHeight + (sheetRows + 1) * TileGap;
    sheet.pixels.assign(static_cast<size_t>(sheet.width) * static_cast<size_t>(sheet.height) * 3,
                        0x30);
    // Labels are drawn 80 cells wide; cutting them to `fromWidth` keeps each under its own tile.
    auto copy = [&](const ScreenPicture& from, int fromWidth, int fromHeight, int x, int y) {
        for (int line = 0; line < fromHeight && line < from.height; ++line) {
            std::memcpy(sheet.pixels.data() + (static_cast<size_t>(y + line) * sheet.width + x) * 3,
                        from.pixels.data() + static_cast<size_t>(line) * from.width * 3,
                        static_cast<size_t>(std::min(fromWidth, from.width)) * 3);
        }
    };
    // The first 25 rows of `body`, blank below a shorter one.
    auto firstScreen = [&](const std::vector<uint8_t>& body) {
        std::vector<uint8_t> cells(static_cast<size_t>(SheetTileRows) * ArtRowBytes, 0);
        // Dividing before multiplying drops a partial last row. A body that could not be read has
        // no bytes and gives a blank screen.
        const size_t whole = std::min(cells.size(), body.size() / ArtRowBytes * ArtRowBytes);
        std::copy(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(whole), cells.begin());
        return ArticlePicture(cells, SheetTileRows, font);
    };
    for (int id = 0; face && id < FaceImageCount; ++id) {
        const bool own = faceRecords[id] != -1;
        const std::vector<uint8_t> builtIn(
            BuiltInImages[id].cells,
            BuiltInImages[id].cells + static_cast<size_t>(BuiltInImages[id].rows) * ArtRowBytes);
        const int x = TileGap + id * (FaceTileWidth + TileGap);
        PutScaled(sheet, firstScreen(own ? bodies[static_cast<size_t>(faceRecords[id])] : builtIn),
                  4, x, TileGap, FaceTileWidth, FaceTileHeight);
        std::vector<uint8_t> row;
        // A face tile is 180 pixels wide, so the copy below shows only the first 20 of the label's
        // 40 columns.
        PutLabel(row, std::string(FaceImages[id].key) + (own ? "" : " (built in)"),
                 own ? FixedLabelAttribute : LabelAttribute);
        copy(DrawCells(row.data(), 1, DefaultPictureColours(), font), FaceTileWidth, CellHeight, x,
             TileGap + FaceTileHeight);
    }
    for (int k = 0; k < count; ++k) {
        const ListedRecord& record = listing.records[static_cast<size_t>(k)];
        const int x = TileGap + (k % SheetColumns) * (TileWidth + TileGap);
        const int y = faceTop + TileGap + (k / SheetColumns) * (cellHeight + TileGap);
        PutScaled(sheet, firstScreen(bodies[static_cast<size_t>(k)]), 2, x, y, TileWidth,
                  TileHeight);
        // The label: number and title, then byline and category.
        const bool fixed = IsFixedTitle(record.title);
        char number[8];
        // Three digits and a space take four columns, the same as the byline's indent, so the
        // title and byline line up: 7 becomes "  7 ".
        std::snprintf(number, sizeof number, "%3d ", record.number);
        std::vector<uint8_t> label, row;
        PutLabel(row, number + record.title + (fixed ? " *" : ""),
                 fixed ? FixedLabelAttribute : LabelAttribute);
        // The two rows lie end to end in `label`, so one DrawCells call draws both.
        label.insert(label.end(), row.begin(), row.end());
        PutLabel(row, "    " + record.byline + " (" + CategoryWord(record.category) + ")",
                 LabelAttribute);
        label.insert(label.end(), row.begin(), row.end());
        copy(DrawCells(label.data(), LabelRows, DefaultPictureColours(), font), TileWidth,
             LabelRows * CellHeight, x, y + TileHeight);
    }
    return sheet;
}
