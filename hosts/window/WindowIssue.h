// Where the window finds the issue it reads: the reader opens its issue file by name in the
// current folder, so an issue given on the command line or dropped on the window (the file, or
// the folder that holds it) becomes the current folder. The reader itself takes no arguments.
#pragma once

#include <string>

// Changes to the folder of the issue at `path`: a folder, or a file named `issueFile` in any
// case. False, with why not in `why`, when `path` is neither or the folder cannot be entered
// (the current folder stays as it was), or when that folder holds no issue.
bool ChangeToIssue(const std::string& path, const char* issueFile, std::string& why);

// Whether the current folder holds the issue, as the reader will open it: its DOS open of
// `issueFile` (in any case, a regular file) succeeds. False with why not in `why`.
bool IssueHere(const char* issueFile, std::string& why);

// `text` (UTF-8, as file names come) in code page 437 for the PC's screen: characters the code
// page has not, and controls, as "?".
std::string ForThePcScreen(const std::string& text);
