// The main menu and the sections it leads to: the news and the farewell article, the lists of
// texts and pictures built from the article index, and the art gallery with its two ranked
// lists. Every screen is drawn on a black palette, faded in, and faded out before the next.
#pragma once

#include "toolkit/ShortString.h"

#include <cstdint>

// Which record each list item shows: character k (from 1) holds the record number of item k.
// Its length is the number of articles listed; the exit item follows them.
using ArticleMap = ShortString;

// The map of the list on screen, rebuilt (cleared first) before every showing of a list.
extern ArticleMap articleMap;

// False while the gallery menu was shown last; a ranked list then opens on its topmost entry.
extern bool galleryVisited;

// --- the main menu and the fixed articles

// Runs the main menu until the user leaves, then shows the farewell article.
void MainMenuLoop();
// The main menu with `start` highlighted; returns the item chosen, 1 to 5.
uint8_t MainMenu(uint8_t start);
void ShowNews();
void ShowLeaving();

// --- the texts and views lists

void TextsSection();
void ViewsSection();
uint8_t TextsMenu(uint8_t start);
uint8_t ViewsMenu(uint8_t start);
// A text article under the header with its title and byline, in rows 9 to 25.
void ShowText(uint8_t record);
// A picture on the whole screen.
void ShowView(uint8_t record);

// --- the art gallery

void GallerySection();
// The gallery menu with `start` highlighted; returns the item chosen, 1 to 3.
uint8_t GalleryMenu(uint8_t start);
void TopTenList();
void TopFiveList();
// The ranked lists: `remembered` is the list's remembered item, replaced by the topmost entry
// on the first showing of a visit. Return the item chosen.
uint8_t TopTenMenu(uint8_t& remembered);
uint8_t TopFiveMenu(uint8_t& remembered);
