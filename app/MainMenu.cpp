#include "app/Face.h"
#include "app/IssueCredits.h"
#include "app/ScrollView.h"
#include "app/Sections.h"
#include "articles/ArticleStore.h"
#include "articles/IssueLayout.h"
#include "menu/Menu.h"
#include "toolkit/Console.h"
#include "toolkit/Keyboard.h"
#include "toolkit/Palette.h"

namespace {

constexpr uint8_t MainMenuItems = 5;
constexpr uint8_t MainMenuColumn = 3;
constexpr uint8_t MainMenuFirstRow = 19;
constexpr uint8_t MainMenuHighlight = 0x4F; // white on red
constexpr uint8_t MainMenuNormal = 0x04;    // red on black

constexpr const char* MainMenuTexts[MainMenuItems] = {
    " The News   ", " The Texts  ", " The Views  ", " The ANSi!  ", " The End.   ",
};

constexpr uint8_t BannerAttr = 0x6E; // yellow on brown

// What tells the news screen from the farewell screen.
struct FixedArticle {
    const char* title;
    const char* label; // written on the banner at column 40 of row 3
};

constexpr FixedArticle News = {NewsTitle, "intro"};
constexpr FixedArticle Leaving = {LeavingTitle, "uhmmmmmm"};

// The article found by its title under the banner, or the error line when the index holds no
// such title. The viewer's window starts at row 9 so that the banner and its two labels stay
// in view above it.
void ShowFixedArticle(const FixedArticle& article) {
    ClearWindow();
    const int16_t record = FindArticle(Str(article.title));
    if (record == -1) {
        // The mode set clears the screen and brings the default colours back, so the line
        // shows at once, without a fade.
        SetTextMode();
        HideCursor();
        WritePipeText(1, 1,
                      Concat(Concat(Str("|07-- |15error!  unable to find article titled \""),
                                    Str(article.title)),
                             Str("\", press a key")));
        ReadKey();
        return;
    }
    const uint8_t number = static_cast<uint8_t>(record);
    DrawFaceImage(FaceBanner);
    LoadArticleBody(number);
    WriteAt(40, 3, Str(article.label), BannerAttr);
    WriteAt(43, 4, FaceText(FaceWriter, Str(WriterHandle)), BannerAttr);
    const uint16_t rows = static_cast<uint16_t>(articleIndex.records[number].bodyLength / RowBytes);
    ScrollView(articleBody, 9, 25, rows, true);
    FreeArticleBody(number);
}

} // namespace

void MainMenuLoop() {
    uint8_t remembered = 1;
    for (;;) {
        const uint8_t choice = MainMenu(remembered);
        remembered = choice;
        if (choice == 1) {
            ShowNews();
        } else if (choice == 2) {
            TextsSection();
        } else if (choice == 3) {
            ViewsSection();
        } else if (choice == 4) {
            GallerySection();
        } else {
            break;
        }
    }
    ShowLeaving();
}

uint8_t MainMenu(uint8_t start) {
    ClearWindow();
    DrawFaceImage(FaceMainMenu);
    FadeIn();
    NewMenu(MainMenuItems);
    for (uint8_t k = 0; k < MainMenuItems; ++k) {
        AddMenuItem(Str(MainMenuTexts[k]), MainMenuHighlight, MainMenuNormal, MainMenuColumn,
                    static_cast<uint8_t>(MainMenuFirstRow + k));
    }
    const uint8_t choice = RunMenu(start);
    FreeMenu();
    FadeOut();
    return choice;
}

void ShowNews() {
    ShowFixedArticle(News);
    FadeOut();
}

// No fade-out at the end: the exit handler's screens follow at once.
void ShowLeaving() {
    ShowFixedArticle(Leaving);
}
