// The reader's entry and the two sequences that frame it: the start-up, which saves the user's
// palette, screen and keyboard repeat and loads the article index, and the exit handler, the
// program's single way out, which puts them back and leaves the farewell line.
#pragma once

#include "toolkit/Console.h"

// The program entry, as the operating system starts it. Never returns: the program ends
// through the run time.
[[noreturn]] void ReaderEntry();

void StartUp();
void PlayIntro();
void ExitHandler();

extern const PipeText FarewellLine;

// The issue's name at the DOS prompt the reader is started from (its folder and its program):
// the face's, from ARTICLES.DAT in the current directory, or the built-in one. For the hosts,
// which draw that prompt before the program starts; it reads through the PC's DOS services
// and never stops the program.
ShortString IssueDosName();

// The issue's file, which the reader opens by this name in the current directory.
extern const char* const ReaderIssueFile;
