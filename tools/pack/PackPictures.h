// Looking at an issue without the reader: an article as a picture or as text, and a contact
// sheet of every record.
#pragma once

#include "hosts/common/CellDrawing.h"
#include "tools/pack/Pack.h"

#include <cstdint>
#include <string>
#include <vector>

// The contact sheet: tiles of a record's first 25 rows at half size, four to a row, each with
// two label rows of 40 full-size cells under it.
inline constexpr int SheetColumns = 4;
inline constexpr int SheetTileRows = 25;
inline constexpr int TileWidth = 80 * CellWidth / 2;
inline constexpr int TileHeight = SheetTileRows * CellHeight / 2;
inline constexpr int LabelRows = 2;
inline constexpr int LabelColumns = 40;
inline constexpr int TileGap = 8;
inline constexpr uint8_t LabelAttribute = 0x07;
inline constexpr uint8_t FixedLabelAttribute = 0x1E; // the titles the reader looks for
// An issue with a face: its ten screen images first, in one row, their first 25 rows at a
// quarter of their size, each with its name under it (the issue's own marked as the fixed
// titles are; "(built in)" after the others).
inline constexpr int FaceTileWidth = 80 * CellWidth / 4;
inline constexpr int FaceTileHeight = SheetTileRows * CellHeight / 4;

// The rows as UTF-8 text, one line a row: each character as the PC draws it, trailing blanks
// (spaces, 00h, FFh) trimmed.
std::string ArticleText(const std::vector<uint8_t>& cells, int rows);

// The rows as the VGA shows them in text mode after a mode set: 9x16 cells, the standard
// colours, blinking characters shown.
ScreenPicture ArticlePicture(const std::vector<uint8_t>& cells, int rows, const ScreenFont& font);

// Whether the reader looks this title up, a to z taken as A to Z.
bool IsFixedTitle(const std::string& title);

// The contact sheet of `listing`'s records in index order, after the face's row when the issue
// has a face; `bodies[k]` holds at least the first 25 rows of record k's body (fewer when the
// body is shorter, none when it cannot be read).
ScreenPicture ContactSheet(const IssueListing& listing,
                           const std::vector<std::vector<uint8_t>>& bodies, const ScreenFont& font);
