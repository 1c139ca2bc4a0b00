/*
 * Runs the reader from its entry to its end. ProgramBody installs the exit handler, lets StartUp
 * save the user's settings and load the issue, then plays the intro and stays in the main menu
 * until the user leaves. The exit handler restores what StartUp saved and shows the farewell.
 */
#include "app/Reader.h"

#include "app/Face.h"
#include "app/IssueCredits.h"
#include "app/ScrollView.h"
#include "app/Sections.h"
#include "app/images/Images.h"
#include "articles/ArticleStore.h"
#include "toolkit/Keyboard.h"
#include "toolkit/Palette.h"
#include "toolkit/RunTime.h"

const char* const ReaderIssueFile = ArticleFileName;

const PipeText FarewellLine = Str(FarewellText);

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
    // Needs the index loaded just before, since it finds the face's records there by title.
    LoadFace();
    FadeOut();
    HideCursor();
    SaveTypematic();
    SetFastTypematic();
}

void PlayIntro() {
    ClearWindow();
    const uint8_t* intro = TakeFaceImage(FaceIntro);
    ScrollView(intro, 4, 21, IntroImageRows, true);
    ReleaseFaceImage(FaceIntro, intro);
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
    // The issue's art can still be read: its offset was kept apart from the index just released.
    DrawFaceImage(FaceFarewell);
    DelayMs(1000);
    ReadKey();
    FadeOut();
    ClearWindow();
    WritePipeText(1, 1, FaceText(FaceFarewellLine, FarewellLine));
    FadeIn();
    SetCursorPos(1, 2);
    ShowCursor();
}
