#include "app/Face.h"
#include "app/ScrollView.h"
#include "app/Sections.h"
#include "articles/ArticleStore.h"
#include "articles/IssueLayout.h"
#include "menu/Menu.h"
#include "toolkit/Console.h"
#include "toolkit/Palette.h"
#include "toolkit/TextHelpers.h"

#include <cstring>

ArticleMap articleMap;

namespace {

// What tells the texts list from the views list.
struct ListScreen {
    FaceImageId backdrop;
    uint8_t category;
    bool padTitles;     // titles cut or padded to 10 characters, for bars of one width
    uint8_t column;     // of every item
    uint8_t firstRow;   // of the first article
    uint8_t room;       // articles listed at most, so that the exit item stays on the screen
    bool gapBeforeExit; // one empty row between the last article and the exit item
    const char* exitText;
    uint8_t highlightAttr;
    uint8_t normalAttr;
};

constexpr ListScreen TextsList = {.backdrop = FaceTextsMenu,
                                  .category = CategoryText,
                                  .padTitles = true,
                                  .column = 3,
                                  .firstRow = TextsListFirstRow,
                                  .room = MaxListedTexts,
                                  .gapBeforeExit = true,
                                  .exitText = "Exit ",
                                  .highlightAttr = 0x0F,
                                  .normalAttr = 0x07};
constexpr ListScreen ViewsList = {.backdrop = FaceViewsMenu,
                                  .category = CategoryPicture,
                                  .padTitles = false,
                                  .column = 12,
                                  .firstRow = ViewsListFirstRow,
                                  .room = MaxListedPictures,
                                  .gapBeforeExit = false,
                                  .exitText = "SexIT",
                                  .highlightAttr = 0x06,
                                  .normalAttr = 0x08};

uint8_t ListMenu(const ListScreen& list, uint8_t start) {
    std::memset(&articleMap, 0, sizeof articleMap);
    ClearWindow();
    DrawFaceImage(list.backdrop);
    FadeIn();
    // An issue with more articles of the category than the screen holds lists those that
    // fit, in index order, so that the exit item stays on the screen.
    uint8_t listed = 0;
    for (int k = 0; k < articleIndex.count; ++k) {
        if (articleIndex.records[k].category == list.category && listed < list.room) ++listed;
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
    return static_cast<uint16_t>(articleIndex.records[record].bodyLength / RowBytes);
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
    DrawFaceImage(FaceArticleHeader);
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
    DrawFaceImage(FaceArticleHeader);
    // The picture fills the screen: the viewer's first frame covers the header before the
    // palette is lit.
    ScrollView(articleBody, 1, 25, BodyRows(record), true);
    FreeArticleBody(record);
    FadeOut();
}
