// An issue's face: its own art for the reader's ten screen images and its own texts for what the
// reader writes that belongs to the issue (the banner's writer, the ranked lists' credits, the
// farewell line, the name at the DOS prompt). Each part the issue leaves out stays the reader's
// built-in one. The face lies in ARTICLES.DAT as ordinary records, after the articles, of a
// category no list shows and under titles that begin with a prefix no article title may begin
// with, so that a reader that knows nothing of faces lists, finds and shows the same articles.
// The reader and textzine-pack both include this one header.
#pragma once

#include "articles/ArticleFormat.h"

#include <cstdint>

// Every face record has this category and a title beginning with this prefix (compared with a
// to z taken as A to Z, as every look-up is). The builder refuses article titles that begin so.
inline constexpr uint8_t CategoryFace = 254;
inline constexpr const char* FaceTitlePrefix = "~FACE~";

// A rectangle of screen cells the reader writes over (rows and columns from 1), and what it
// writes there. `textAllowed`: the art may show sample text there (the texts list's short
// names), which the items replace; elsewhere the art is to leave the cells plain.
struct FaceArea {
    uint8_t firstRow, lastRow, firstColumn, lastColumn;
    bool textAllowed;
    const char* what;
};

inline constexpr int MaxFaceAreas = 3;

// One of the ten screen images: its name in the manifest's [face] table and as a file, the
// title of its record, its rows of 80 cells, the screen that draws it and the areas that screen
// writes over. The record's body is exactly the image's rows.
struct FaceImageKind {
    const char* key;   // in the manifest: main_menu
    const char* file;  // as textzine-pack face writes it: main-menu.ans
    const char* title; // of its record: ~FACE~ MAIN MENU
    int rows;
    const char* screen; // for messages: "the main menu"
    int areaCount;
    FaceArea areas[MaxFaceAreas];
};

enum FaceImageId {
    FaceIntro,
    FaceMainMenu,
    FaceBanner,
    FaceTextsMenu,
    FaceArticleHeader,
    FaceViewsMenu,
    FaceGalleryMenu,
    FaceTopTen,
    FaceTopFive,
    FaceFarewell,
    FaceImageCount
};

inline constexpr FaceImageKind FaceImages[FaceImageCount] = {
    {"intro", "intro.ans", "~FACE~ INTRO", 63, "the intro", 0, {}},
    {"main_menu",
     "main-menu.ans",
     "~FACE~ MAIN MENU",
     25,
     "the main menu",
     1,
     {{19, 23, 3, 14, false, "the five menu items"}}},
    {"banner",
     "banner.ans",
     "~FACE~ BANNER",
     8,
     "the banner over the news and the farewell article",
     2,
     {{3, 3, 40, 47, false, "the label (intro, uhmmmmmm)"},
      {4, 4, 43, 56, false, "the writer's handle"}}},
    {"texts_menu",
     "texts-menu.ans",
     "~FACE~ TEXTS MENU",
     24,
     "the texts list",
     2,
     {{9, 20, 3, 12, true, "the text articles' titles, one a row"},
      {22, 22, 3, 7, true, "the exit item (with twelve texts)"}}},
    {"article_header",
     "article-header.ans",
     "~FACE~ ARTICLE HEADER",
     7,
     "the header over a text article",
     2,
     {{7, 7, 14, 43, false, "the article's title"}, {7, 7, 53, 69, false, "its byline"}}},
    {"views_menu",
     "views-menu.ans",
     "~FACE~ VIEWS MENU",
     25,
     "the views list",
     1,
     {{20, 25, 12, 22, false, "the pictures' titles, one a row, and the exit item"}}},
    {"gallery_menu",
     "gallery-menu.ans",
     "~FACE~ GALLERY MENU",
     24,
     "the gallery menu",
     3,
     {{22, 22, 9, 32, false, "the ten-entry list's item"},
      {22, 22, 34, 55, false, "the five-entry list's item"},
      {22, 22, 57, 57, false, "the exit item"}}},
    {"top_ten",
     "top-ten.ans",
     "~FACE~ TOP TEN",
     23,
     "the ten-entry list",
     2,
     {{10, 19, 61, 76, false, "the ten credit labels, place 1 lowest"},
      {20, 20, 61, 64, false, "the exit item"}}},
    {"top_five",
     "top-five.ans",
     "~FACE~ TOP FIVE",
     23,
     "the five-entry list",
     2,
     {{15, 19, 61, 76, false, "the five credit labels, place 1 lowest"},
      {20, 20, 61, 65, false, "the exit item"}}},
    {"farewell", "farewell.ans", "~FACE~ FAREWELL", 17, "the farewell screen", 0, {}},
};

// The face's texts: one record whose body is one 160-byte row a text, in this order, each row
// a length byte and then the characters (the rest of the row zeros). A length of 0 leaves that
// text the built-in one.
inline constexpr const char* FaceTextsTitle = "~FACE~ TEXTS";

inline constexpr int FaceWriter = 0; // the writer's handle on the banner, row 4 column 43
inline constexpr int FaceTopTenCredit =
    1; // place p of the ten-entry list: FaceTopTenCredit + p - 1
inline constexpr int FaceTopFiveCredit = 11; // place p of the five-entry list
inline constexpr int FaceFarewellLine = 16;  // the colour-coded line left on the screen at the end
inline constexpr int FaceDosName = 17;       // the name at the DOS prompt it starts from
inline constexpr int FaceTextCount = 18;

inline constexpr int32_t FaceTextsBodyLength = FaceTextCount * RowBytes;

// The most characters each text may hold: the handle reaches column 80 at most, a credit label
// too, the farewell line stays within the first two rows, the name is a DOS file name.
inline constexpr int FaceWriterLimit = 38;
inline constexpr int FaceCreditLimit = 20;
inline constexpr int FaceFarewellLimit = RowBytes - 1;
inline constexpr int FaceDosNameLimit = 8;

inline constexpr int FaceTextLimit(int slot) {
    return slot == FaceWriter         ? FaceWriterLimit
           : slot == FaceFarewellLine ? FaceFarewellLimit
           : slot == FaceDosName      ? FaceDosNameLimit
                                      : FaceCreditLimit;
}

// Where the art leaves room for them: the banner's plate ends at column 56 (14 characters from
// column 43), a label ends by column 76 (16 characters from column 61).
inline constexpr int FaceWriterRoom = 14;
inline constexpr int FaceCreditRoom = 16;
