#include "app/Face.h"
#include "app/IssueCredits.h"
#include "app/Sections.h"
#include "articles/ArticleStore.h"
#include "articles/IssueLayout.h"
#include "menu/Menu.h"
#include "toolkit/Console.h"
#include "toolkit/Palette.h"

#include <cstring>

bool galleryVisited;

namespace {

constexpr uint8_t GalleryRow = 22;
constexpr uint8_t GalleryHighlight = 0x50; // black on magenta
constexpr uint8_t GalleryNormal = 0x05;    // magenta on black

struct GalleryItem {
    const char* text;
    uint8_t column;
};

constexpr GalleryItem GalleryItems[3] = {
    {" Top 10 Logos and Fonts ", 9},
    {" Top 05 Pics and Shit ", 34},
    {"x", 57},
};

// What tells the two ranked lists apart. Place p is found by `titles[p - 1]`; its credit label
// is drawn at column 61 of row 20 - p, the first place lowest.
struct RankedList {
    FaceImageId backdrop;
    uint8_t places;
    const char* const* titles;
    const char* const* credits; // built in, place 1 first
    int firstCreditText;        // the face's text of place 1
    const char* exitText;
};

constexpr RankedList TopTen = {FaceTopTen,    TopTenPlaces,     TopTenTitles,
                               TopTenCredits, FaceTopTenCredit, "Exit"};
constexpr RankedList TopFive = {FaceTopFive,    TopFivePlaces,     TopFiveTitles,
                                TopFiveCredits, FaceTopFiveCredit, "Exitz"};

constexpr uint8_t ListColumn = 61;
constexpr uint8_t ExitRow = 20;
constexpr uint8_t CreditHighlight = 0x1A; // light green on blue
constexpr uint8_t CreditNormal = 0x1F;    // white on blue
constexpr uint8_t ExitHighlight = 0x10;   // black on blue
constexpr uint8_t ExitNormal = 0x13;      // cyan on blue

uint8_t RankedMenu(const RankedList& list, uint8_t& remembered) {
    std::memset(&articleMap, 0, sizeof articleMap);
    ClearWindow();
    DrawFaceImage(list.backdrop);
    FadeIn();
    NewMenu(static_cast<uint8_t>(list.places + 1));
    // The pictures found, in place order, with no gap for a title that is missing.
    for (uint8_t p = 1; p <= list.places; ++p) {
        const int16_t record = FindArticle(Str(list.titles[p - 1]));
        if (record != -1) AppendChar(articleMap, static_cast<uint8_t>(record));
    }
    for (uint8_t p = 1; p <= list.places; ++p) {
        AddMenuItem(FaceText(list.firstCreditText + p - 1, Str(list.credits[p - 1])),
                    CreditHighlight, CreditNormal, ListColumn, static_cast<uint8_t>(ExitRow - p));
    }
    AddMenuItem(Str(list.exitText), ExitHighlight, ExitNormal, ListColumn, ExitRow);
    // The first showing of a visit opens on the topmost entry.
    if (!galleryVisited) remembered = list.places;
    const uint8_t choice = RunMenuReversed(remembered);
    FreeMenu();
    FadeOut();
    galleryVisited = true;
    return choice;
}

void RankedListLoop(const RankedList& list) {
    uint8_t remembered = 1;
    for (;;) {
        const uint8_t choice = RankedMenu(list, remembered);
        remembered = choice;
        if (choice > list.places) break;
        // An entry beyond the titles found shows the index's first record; with an empty
        // index there is no such record, and the entry does nothing.
        if (choice > articleMap.length && articleIndex.count == 0) continue;
        ShowView(articleMap.chars[choice - 1]);
    }
}

} // namespace

void GallerySection() {
    uint8_t remembered = 1;
    for (;;) {
        const uint8_t choice = GalleryMenu(remembered);
        remembered = choice;
        if (choice == 1) {
            TopTenList();
        } else if (choice == 2) {
            TopFiveList();
        } else {
            break;
        }
    }
}

uint8_t GalleryMenu(uint8_t start) {
    galleryVisited = false;
    ClearWindow();
    DrawFaceImage(FaceGalleryMenu);
    FadeIn();
    NewMenu(3);
    for (const GalleryItem& item : GalleryItems) {
        AddMenuItem(Str(item.text), GalleryHighlight, GalleryNormal, item.column, GalleryRow);
    }
    const uint8_t choice = RunMenu(start);
    FreeMenu();
    FadeOut();
    return choice;
}

void TopTenList() {
    RankedListLoop(TopTen);
}
void TopFiveList() {
    RankedListLoop(TopFive);
}
uint8_t TopTenMenu(uint8_t& remembered) {
    return RankedMenu(TopTen, remembered);
}
uint8_t TopFiveMenu(uint8_t& remembered) {
    return RankedMenu(TopFive, remembered);
}
