#include "app/ScrollView.h"
#include "app/Sections.h"
#include "app/images/Images.h"
#include "articles/ArticleStore.h"
#include "menu/Menu.h"
#include "toolkit/Console.h"
#include "toolkit/Palette.h"
#include "toolkit/TextHelpers.h"

#include <cstring>

ArticleMap articleMap;

namespace {

// What tells the texts list from the views list.
struct ListScreen {
    const uint8_t* backdrop;
    int backdropRows;
    uint8_t category;
    bool padTitles;     // titles cut or padded to 10 characters, for bars of one width
    uint8_t column;     // of every item
    uint8_t firstRow;   // of the first article
    bool gapBeforeExit; // one empty row between the last article and the exit item
    const char* exitText;
    uint8_t highlightAttr;
    uint8_t normalAttr;
};

constexpr ListScreen TextsList = {
    TextsMenuImage, TextsMenuImageRows, CategoryText, true, 3, 9, true, "Exit ", 0x0F, 0x07};
constexpr ListScreen ViewsList = {
    ViewsMenuImage, ViewsMenuImageRows, CategoryPicture, false, 12, 20, false, "SexIT", 0x06, 0x08};

constexpr uint8_t LastScreenRow = 25;

// How many articles fit above the exit item, which must stay on the screen.
uint8_t ListRoom(const ListScreen& list) {
    return static_cast<uint8_t>(LastScreenRow - list.firstRow + 1 - (list.gapBeforeExit ? 2 : 1));
}

uint8_t ListMenu(const ListScreen& list, uint8_t start) {
    std::memset(&articleMap, 0, sizeof articleMap);
    ClearWindow();
    DrawImage(list.backdrop, list.backdropRows);
    FadeIn();
    // An issue with more articles of the category than the screen holds lists those that
    // fit, in index order, so that the exit item stays on the screen.
    const uint8_t room = ListRoom(list);
    uint8_t listed = 0;
    for (int k = 0; k < articleIndex.count; ++k) {
        if (articleIndex.records[k].category == list.category && listed < room) ++listed;
    }
    NewMenu(static_cast<uint8_t>(listed + 1));
    uint8_t row = list.firstRow;
    for (int k = 0; k < articleIndex.count && articleMap.length < listed; ++k) {
        const ArticleRecord& record = articleIndex.records[k];
        if (record.category != list.category) continue;
        ShortString title;
        Assign(title, record.title);
        if (list.padTitles) title = PadRight(title, 10);
        AddMenuItem(title, list.highlightAttr, list.normalAttr, list.column, row);
        AppendChar(articleMap, static_cast<uint8_t>(k));
        ++row;
    }
    if (list.gapBeforeExit) ++row;
    AddMenuItem(Str(list.exitText), list.highlightAttr, list.normalAttr, list.column, row);
    const uint8_t choice = RunMenu(start);
    FreeMenu();
    FadeOut();
    return choice;
}

uint16_t BodyRows(uint8_t record) {
    return static_cast<uint16_t>(articleIndex.records[record].bodyLength / 160);
}

} // namespace

void TextsSection() {
    uint8_t remembered = 1;
    for (;;) {
        const uint8_t choice = TextsMenu(remembered);
        remembered = choice;
        if (choice > articleMap.length) break;
        ShowText(articleMap.chars[choice - 1]);
    }
}

void ViewsSection() {
    uint8_t remembered = 1;
    for (;;) {
        const uint8_t choice = ViewsMenu(remembered);
        remembered = choice;
        if (choice > articleMap.length) break;
        ShowView(articleMap.chars[choice - 1]);
    }
}

uint8_t TextsMenu(uint8_t start) {
    return ListMenu(TextsList, start);
}
uint8_t ViewsMenu(uint8_t start) {
    return ListMenu(ViewsList, start);
}

void ShowText(uint8_t record) {
    LoadArticleBody(record);
    // The list has faded out already; this keeps the screen black a while longer.
    FadeOut();
    ClearWindow();
    DrawImage(ArticleHeaderImage, ArticleHeaderImageRows);
    const ArticleRecord& r = articleIndex.records[record];
    ShortString text;
    Assign(text, r.title);
    WriteAt(14, 7, text, 7);
    Assign(text, r.byline);
    WriteAt(53, 7, text, 7);
    ScrollView(articleBody, 9, 25, BodyRows(record), true);
    FreeArticleBody(record);
    FadeOut();
}

void ShowView(uint8_t record) {
    LoadArticleBody(record);
    FadeOut();
    ClearWindow();
    DrawImage(ArticleHeaderImage, ArticleHeaderImageRows);
    // The picture fills the screen: the viewer's first frame covers the header before the
    // palette is lit.
    ScrollView(articleBody, 1, 25, BodyRows(record), true);
    FreeArticleBody(record);
    FadeOut();
}
