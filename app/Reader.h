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

// The issue's file, which the reader opens by this name in the current directory.
extern const char* const ReaderIssueFile;
