// The menu engine: one on-screen menu of text items at their own positions and attributes,
// moved through with the arrow keys (wrapping at both ends), chosen with Enter, left with Esc
// (which chooses the last item).
#pragma once

#include "toolkit/ShortString.h"

#include <cstdint>

struct MenuItem {
    ShortStringOf<70> text;
    uint8_t highlightAttr;
    uint8_t normalAttr;
    uint8_t column;
    uint8_t row;
};

struct Menu {
    MenuItem* items; // heap array of `capacity` items, item 1 first
    uint8_t capacity;
    uint8_t added;
};

extern Menu menu;

void NewMenu(uint8_t capacity);
void AddMenuItem(const ShortString& text, uint8_t highlightAttr, uint8_t normalAttr, uint8_t column,
                 uint8_t row);
uint8_t RunMenu(uint8_t start);
uint8_t RunMenuReversed(uint8_t start);
void FreeMenu();
