// A recording's file is written under a new name beside its own and moved into place once it
// is whole, so that a failed recording leaves no half file and replaces nothing; and it only
// ever replaces a regular file.
#pragma once

#include <string>

struct OutputFile {
    std::string path;      // the name asked for
    std::string temporary; // the new file beside it, while it is written
    int fd = -1;
};

// Creates the new file for `path`. False with a message when `path` names something other than
// a regular file or nothing can be created beside it.
bool OutputFileCreate(OutputFile& out, const std::string& path, std::string& error);

// Moves the written file into place (the descriptor is closed already). False with a message
// when it cannot be; the new file is then removed.
bool OutputFileCommit(OutputFile& out, std::string& error);

// Removes the new file.
void OutputFileDiscard(OutputFile& out);
