#include "menu/Menu.h"

#include "toolkit/Console.h"
#include "toolkit/Keyboard.h"
#include "toolkit/RunTime.h"
#include "toolkit/machine/KeyboardLayout.h"

Menu menu;

namespace {

void DrawItem(uint8_t number, bool highlighted) {
    const MenuItem& item = menu.items[number - 1];
    ShortString text;
    Assign(text, item.text);
    WriteAt(item.column, item.row, text, highlighted ? item.highlightAttr : item.normalAttr);
}

uint8_t Run(uint8_t start, bool reversed) {
    FlushKeyBuffer();
    // No caller runs an empty menu or starts outside it; if one did, nothing is drawn from
    // outside the array.
    if (menu.capacity == 0 || !menu.items) return 0;
    if (start < 1 || start > menu.capacity) start = 1;
    for (uint8_t k = 1; k <= menu.capacity && k != 0; ++k) DrawItem(k, false);
    uint8_t current = start;
    uint8_t key;
    do {
        DrawItem(current, true);
        key = ReadKey();
        if (key == 0) {
            key = ReadKey();
            int direction = 0;
            if (key == ScanUp || key == ScanLeft) direction = -1;
            if (key == ScanRight || key == ScanDown) direction = 1;
            if (reversed) direction = -direction;
            if (direction != 0) {
                DrawItem(current, false);
                if (direction < 0) {
                    current = current - 1 == 0 ? menu.capacity : static_cast<uint8_t>(current - 1);
                } else {
                    current = current == menu.capacity ? 1 : static_cast<uint8_t>(current + 1);
                }
            }
        }
    } while (key != 13 && key != 27);
    const uint8_t result = key == 13 ? current : menu.capacity;
    FlushKeyBuffer();
    return result;
}

} // namespace

void NewMenu(uint8_t capacity) {
    menu.items = static_cast<MenuItem*>(GetMem(static_cast<uint32_t>(capacity) * sizeof(MenuItem)));
    menu.capacity = capacity;
    menu.added = 0;
}

void AddMenuItem(const ShortString& text, uint8_t highlightAttr, uint8_t normalAttr, uint8_t column,
                 uint8_t row) {
    // Calls beyond the capacity are ignored. The count stops at 255 instead of wrapping to 0,
    // so that a 256th call can never land on item 1 again.
    if (menu.added >= menu.capacity) {
        if (menu.added < 255) ++menu.added;
        return;
    }
    ++menu.added;
    MenuItem& item = menu.items[menu.added - 1];
    Assign(item.text, text);
    item.highlightAttr = highlightAttr;
    item.normalAttr = normalAttr;
    item.column = column;
    item.row = row;
}

uint8_t RunMenu(uint8_t start) {
    return Run(start, false);
}
uint8_t RunMenuReversed(uint8_t start) {
    return Run(start, true);
}

void FreeMenu() {
    if (!menu.items) return; // nothing held (capacity 0, or released already)
    FreeMem(menu.items, static_cast<uint32_t>(menu.capacity) * sizeof(MenuItem));
    menu.items = nullptr;
}
