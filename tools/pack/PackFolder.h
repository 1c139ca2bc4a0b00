// The outputs that textzine-pack writes into a folder of files (a site, a face): the rules the
// folder must meet and the files written into it, each new beside its place and renamed over it.
#pragma once

#include "hosts/common/SafeFiles.h"

#include <cstdint>
#include <string>
#include <vector>

struct FolderFile {
    std::string name;
    std::vector<uint8_t> bytes;
};

// Writes `files` into `dir` (made when missing): only into a folder of the user's own that is
// empty, or that `holdsOurs` (given the open folder) tells holds what this command wrote
// before, and only when every name can be written. `kept` is a file that may lie in the folder
// already and counts for nothing there (the issue a site is made of); a file of `files` named
// `keptName` is not written when it is that file. `noun` names the output in messages ("site").
// `replaced` names the files that were there. False with a message.
bool WriteFolderFiles(const std::string& dir, const std::vector<FolderFile>& files,
                      const std::vector<FileIdentity>& inputs, bool (*holdsOurs)(int folder),
                      const std::string& noun, const std::string& kept, const std::string& keptName,
                      std::vector<std::string>& replaced, std::string& error);

// Whether the folder holds `name` as a regular file (not through a link) that begins with
// `preface`: how a command tells a folder it wrote before.
bool FolderFileBeginsWith(int folder, const std::string& name, const std::string& preface);
