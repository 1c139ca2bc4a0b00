// What the reader's screens take from an issue beyond the file format: the titles it looks up
// and how many articles its lists hold. The reader is built on these, and the issue builder
// checks an issue against them, so both include this one header.
#pragma once

// The titles the reader looks up (a to z taken as A to Z, the first match in index order), in
// one table: the news, the farewell article, then the gallery's two ranked lists. Place p (from
// 1) of a list is the title "#p", followed by " LOGO" in the five-entry list.
inline constexpr int TopTenPlaces = 10;
inline constexpr int TopFivePlaces = 5;
inline constexpr int FirstTopTenTitle = 2;
inline constexpr int FirstTopFiveTitle = FirstTopTenTitle + TopTenPlaces;
inline constexpr int FixedTitleCount = FirstTopFiveTitle + TopFivePlaces;

inline constexpr const char* FixedTitles[FixedTitleCount] = {
    "NEWS", "LEAVING", "#1",  "#2",      "#3",      "#4",      "#5",      "#6",      "#7",
    "#8",   "#9",      "#10", "#1 LOGO", "#2 LOGO", "#3 LOGO", "#4 LOGO", "#5 LOGO",
};

inline constexpr const char* NewsTitle = FixedTitles[0];    // behind the main menu's news
inline constexpr const char* LeavingTitle = FixedTitles[1]; // shown when the reader is left
inline constexpr const char* const* TopTenTitles = FixedTitles + FirstTopTenTitle;
inline constexpr const char* const* TopFiveTitles = FixedTitles + FirstTopFiveTitle;

// The texts list: one title a row from screen row 9, one blank row, then the exit item, which
// stays on the 25-row screen; its backdrop frames 12 titles. The views list: one title a row
// from screen row 20 and the exit item right after them. Articles beyond these are not listed.
inline constexpr int TextsListFirstRow = 9;
inline constexpr int MaxListedTexts = 15;
inline constexpr int TextsListArtRows = 12;
inline constexpr int ViewsListFirstRow = 20;
inline constexpr int MaxListedPictures = 5;

static_assert(TextsListFirstRow + MaxListedTexts + 1 == 25, "the exit item on the last row");
static_assert(ViewsListFirstRow + MaxListedPictures == 25, "the exit item on the last row");
