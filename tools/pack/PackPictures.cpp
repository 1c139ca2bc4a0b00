#include "tools/pack/PackPictures.h"

#include "articles/IssueLayout.h"
#include "hosts/common/Cp437.h"

#include <algorithm>
#include <cstring>

namespace {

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
        row[static_cast<size_t>(c) * 2 + 1] = c < LabelColumns ? attribute : 0;
    }
    for (size_t c = 0; c < text.size() && c < static_cast<size_t>(LabelColumns); ++c)
        row[c * 2] = static_cast<uint8_t>(text[c]);
}

} // namespace

std::string ArticleText(const std::vector<uint8_t>& cells, int rows) {
    std::string text;
    rows = std::min(rows, static_cast<int>(cells.size() / ArtRowBytes));
    for (int r = 0; r < rows; ++r) {
        const uint8_t* row = cells.data() + static_cast<size_t>(r) * ArtRowBytes;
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
    rows = std::min(rows, static_cast<int>(cells.size() / ArtRowBytes));
    return DrawCells(cells.data(), rows, DefaultPictureColours(), font);
}

bool IsFixedTitle(const std::string& title) {
    const std::string key = LookupKey(title);
    return std::any_of(std::begin(FixedTitles), std::end(FixedTitles),
                       [&](const char* fixed) { return key == fixed; });
}

ScreenPicture ContactSheet(const IssueListing& listing,
                           const std::vector<std::vector<uint8_t>>& bodies,
                           const ScreenFont& font) {
    const int count = static_cast<int>(listing.records.size());
    const int sheetRows = (count + SheetColumns - 1) / SheetColumns;
    const int cellHeight = TileHeight + LabelRows * CellHeight;
    ScreenPicture sheet;
    sheet.width = SheetColumns * TileWidth + (SheetColumns + 1) * TileGap;
    sheet.height = sheetRows * cellHeight + (sheetRows + 1) * TileGap;
    sheet.pixels.assign(static_cast<size_t>(sheet.width) * static_cast<size_t>(sheet.height) * 3,
                        0x30);
    auto copy = [&](const ScreenPicture& from, int fromWidth, int fromHeight, int x, int y) {
        for (int line = 0; line < fromHeight && line < from.height; ++line) {
            std::memcpy(sheet.pixels.data() + (static_cast<size_t>(y + line) * sheet.width + x) * 3,
                        from.pixels.data() + static_cast<size_t>(line) * from.width * 3,
                        static_cast<size_t>(std::min(fromWidth, from.width)) * 3);
        }
    };
    for (int k = 0; k < count; ++k) {
        const ListedRecord& record = listing.records[static_cast<size_t>(k)];
        const int x = TileGap + (k % SheetColumns) * (TileWidth + TileGap);
        const int y = TileGap + (k / SheetColumns) * (cellHeight + TileGap);
        // The first 25 rows, blank below a shorter body, each 2x2 block of pixels averaged.
        std::vector<uint8_t> cells(static_cast<size_t>(SheetTileRows) * ArtRowBytes, 0);
        const std::vector<uint8_t>& body = bodies[static_cast<size_t>(k)];
        const size_t whole = std::min(cells.size(), body.size() / ArtRowBytes * ArtRowBytes);
        std::copy(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(whole), cells.begin());
        const ScreenPicture full = ArticlePicture(cells, SheetTileRows, font);
        for (int ty = 0; ty < TileHeight; ++ty) {
            for (int tx = 0; tx < TileWidth; ++tx) {
                for (int channel = 0; channel < 3; ++channel) {
                    auto at = [&](int px, int py) {
                        return static_cast<int>(
                            full.pixels[(static_cast<size_t>(py) * full.width + px) * 3 +
                                        static_cast<size_t>(channel)]);
                    };
                    const int sum = at(2 * tx, 2 * ty) + at(2 * tx + 1, 2 * ty) +
                                    at(2 * tx, 2 * ty + 1) + at(2 * tx + 1, 2 * ty + 1);
                    sheet.pixels[(static_cast<size_t>(y + ty) * sheet.width + x + tx) * 3 +
                                 static_cast<size_t>(channel)] =
                        static_cast<uint8_t>((sum + 2) / 4);
                }
            }
        }
        // The label: number and title, then byline and category.
        const bool fixed = IsFixedTitle(record.title);
        char number[8];
        std::snprintf(number, sizeof number, "%3d ", record.number);
        std::vector<uint8_t> label, row;
        PutLabel(row, number + record.title + (fixed ? " *" : ""),
                 fixed ? FixedLabelAttribute : LabelAttribute);
        label.insert(label.end(), row.begin(), row.end());
        PutLabel(row, "    " + record.byline + " (" + CategoryWord(record.category) + ")",
                 LabelAttribute);
        label.insert(label.end(), row.begin(), row.end());
        copy(DrawCells(label.data(), LabelRows, DefaultPictureColours(), font), TileWidth,
             LabelRows * CellHeight, x, y + TileHeight);
    }
    return sheet;
}
