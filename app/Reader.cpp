#include "app/Reader.h"

#include "app/ScrollView.h"
#include "app/Sections.h"
#include "app/images/Images.h"
#include "articles/ArticleStore.h"
#include "toolkit/Keyboard.h"
#include "toolkit/Palette.h"
#include "toolkit/RunTime.h"

const char* const ReaderIssueFile = ArticleFileName;

const PipeText FarewellLine = Str(
    "|01So|04me|03whA|01r OvE|04r D|02Ah R|01AiN|06B|03o|05 Yo|01U Wi|03L |13Fi|05ND ZiRKO 5! ");

namespace {

void ProgramBody() {
    InitConsole();
    InitArticleStore();
    exitProc = &ExitHandler;
    StartUp();
    PlayIntro();
    MainMenuLoop();
    Halt(0);
}

} // namespace

void ReaderEntry() {
    RunProgram(&ProgramBody);
}

void StartUp() {
    SavePalette();
    SaveScreen(0);
    LoadArticleIndex();
    FadeOut();
    HideCursor();
    SaveTypematic();
    SetFastTypematic();
}

void PlayIntro() {
    ClearWindow();
    ScrollView(IntroImage, 4, 21, IntroImageRows, true);
    FadeOut();
}

void ExitHandler() {
    // A run that ended before the start-up saved the keyboard's repeat setting leaves it as it
    // found it.
    if (TypematicSaved()) RestoreTypematic();
    RestoreScreen(0);
    FreeArticleIndex();
    ShowCursor();
    ClearWindow();
    DrawImage(FarewellImage, FarewellImageRows);
    DelayMs(1000);
    ReadKey();
    FadeOut();
    ClearWindow();
    WritePipeText(1, 1, FarewellLine);
    FadeIn();
    SetCursorPos(1, 2);
    ShowCursor();
}
