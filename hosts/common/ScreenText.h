// What the text screen says to a reader who does not see it: each row as text, and the menu
// item that is highlighted, for a host that hands them to assistive technology (the page).
#pragma once

#include <cstdint>
#include <string>

inline constexpr int ScreenTextColumns = 80;
inline constexpr int ScreenTextRows = 25;

// The words of one screen.
struct ScreenWords {
    // Each row as UTF-8: code page 437 through the one glyph table, the line, block and shade
    // characters (and the dots that art draws with) left out, three or more of one
    // punctuation mark in a row left out, spaces run together, no space at either end.
    std::string rows[ScreenTextRows];
    // The text of the menu item shown highlighted, empty when the screen shows none.
    std::string highlight;
};

// Where a highlight was seen, and the screen it was seen on; all zero (none) at first.
struct ScreenReading {
    uint8_t cells[ScreenTextColumns * ScreenTextRows * 2];
    bool any;
    int highlightRow;    // from 0; -1 when there is none
    int highlightColumn; // the item's cells, from 0: [highlightColumn, highlightEnd)
    int highlightEnd;
};

// Starts a reading afresh (no screen seen).
void ScreenReadingReset(ScreenReading& reading);

// Reads the text memory `cells` (80 x 25 character and attribute bytes) into `words`. False,
// with `words` untouched, when the cells are those read last. The highlighted item is found
// two ways: a run of one attribute, holding a letter or digit, that differs from the runs of
// one other attribute that share its column on the rows around it (a list: at least two of
// them, rows at most two apart) or share its row two spaces or more apart (a bar); or, from
// the screen read last, the one such run whose cells changed only their attribute, to the
// attribute of the item highlighted there, while that item changed only its attribute too
// (the highlight moved).
bool ReadScreen(ScreenReading& reading, const uint8_t* cells, ScreenWords& words);

// The text of a row of 80 cells as `ScreenWords::rows` gives it.
std::string ScreenRowText(const uint8_t* rowCells);
