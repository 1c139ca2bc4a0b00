// Loads an arbitrary ARTICLES.DAT through the article store, as the reader would: the index,
// look-ups, the issue's face (its images and texts, the name at the prompt), and the body of
// every record. Every input must end in order (an exit code, no
// crash, no sanitizer report), give back every heap block, and agree with the builder's
// listing on how many records the index holds.
//
// The store opens ARTICLES.DAT in the current directory. Each run makes a folder of its own,
// works in it and removes it again, and the fuzzer's own directory is current again before any
// check: nothing is left behind, and libFuzzer's relative paths (the corpus, the inputs its
// fork mode hands its processes) mean what they meant. The artifact path is made absolute at
// start-up, for a sanitizer report in the middle of a run.
#include "app/Face.h"
#include "app/Reader.h"
#include "articles/ArticleStore.h"
#include "hosts/virtual/VirtualHost.h"
#include "toolkit/RunTime.h"
#include "tools/pack/Pack.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

void Check(bool holds) {
    if (!holds) std::abort();
}

int loadedRecord = -1;
bool indexLoaded = false;
int indexCount = 0;

void ReleaseStore() {
    if (articleBody && loadedRecord >= 0) FreeArticleBody(static_cast<uint8_t>(loadedRecord));
    FreeArticleIndex();
}

void StoreProgram() {
    exitProc = &ReleaseStore;
    LoadArticleIndex();
    indexLoaded = true;
    indexCount = articleIndex.count;
    for (int k = 0; k < articleIndex.count; ++k) {
        ShortString title;
        Assign(title, articleIndex.records[k].title);
        const int16_t found = FindArticle(title);
        Check(found >= 0 && found <= k); // its own title finds it, or an earlier one
    }
    FindArticle(Str("NEWS"));
    FindArticle(Str("#10 LOGO"));
    // Whatever the face's records hold, they never stop the program: each image is the
    // issue's whole image or the built-in one, each text within its row.
    LoadFace();
    for (int id = 0; id < FaceImageCount; ++id) {
        const uint8_t* image = TakeFaceImage(static_cast<FaceImageId>(id));
        volatile uint8_t sum = 0;
        for (int i = 0; i < FaceImages[id].rows * RowBytes; ++i)
            sum = static_cast<uint8_t>(sum + image[i]);
        ReleaseFaceImage(static_cast<FaceImageId>(id), image);
    }
    for (int slot = 0; slot < FaceTextCount; ++slot)
        Check(FaceText(slot, Str("")).length <= FaceTextLimit(slot));
    Check(IssueDosName().length <= FaceDosNameLimit);
    for (int k = 0; k < articleIndex.count; ++k) {
        loadedRecord = k;
        LoadArticleBody(static_cast<uint8_t>(k));
        const int32_t length = articleIndex.records[k].bodyLength;
        volatile uint8_t sum = 0;
        for (int32_t i = 0; i < length; ++i) sum = static_cast<uint8_t>(sum + articleBody[i]);
        FreeArticleBody(static_cast<uint8_t>(k));
        loadedRecord = -1;
    }
    Halt(0);
}

// A folder of this run's own holding ARTICLES.DAT with the input, made current.
struct RunFolder {
    std::string path;
    std::string file;
};

int home = -1; // the fuzzer's own current directory

// TMPDIR, or else memory rather than a disk, where making and removing a folder a run costs
// far less.
std::string TemporaryBase() {
    const char* tmp = std::getenv("TMPDIR");
    if (tmp && *tmp) return tmp;
    struct stat info;
    if (stat("/dev/shm", &info) == 0 && S_ISDIR(info.st_mode) && access("/dev/shm", W_OK) == 0) {
        return "/dev/shm";
    }
    return "/tmp";
}

RunFolder EnterRunFolder(const uint8_t* data, size_t size) {
    if (home < 0) home = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    Check(home >= 0);
    std::string pattern = TemporaryBase() + "/textzine-fuzz-store-XXXXXX";
    Check(mkdtemp(pattern.data()) != nullptr);
    RunFolder folder{pattern, pattern + "/ARTICLES.DAT"};
    const int fd = open(folder.file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    Check(fd >= 0);
    for (size_t done = 0; done < size;) {
        const ssize_t wrote = write(fd, data + done, size - done);
        Check(wrote > 0);
        done += static_cast<size_t>(wrote);
    }
    Check(close(fd) == 0);
    Check(chdir(folder.path.c_str()) == 0);
    return folder;
}

void LeaveRunFolder(const RunFolder& folder) {
    Check(fchdir(home) == 0);
    Check(unlink(folder.file.c_str()) == 0);
    Check(rmdir(folder.path.c_str()) == 0);
}

// libFuzzer's arguments, with the artifact paths absolute.
std::vector<std::string> arguments;
std::vector<char*> argumentPointers;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    char here[4096];
    if (!getcwd(here, sizeof here)) return 0;
    bool prefixGiven = false;
    for (int i = 0; i < *argc; ++i) {
        std::string arg = (*argv)[i];
        for (const char* flag : {"-artifact_prefix=", "-exact_artifact_path="}) {
            const size_t length = std::strlen(flag);
            if (arg.compare(0, length, flag) != 0) continue;
            prefixGiven = true;
            if (arg.size() > length && arg[length] != '/') {
                arg = flag + std::string(here) + "/" + arg.substr(length);
            }
        }
        arguments.push_back(arg);
    }
    if (!prefixGiven) arguments.push_back("-artifact_prefix=" + std::string(here) + "/");
    for (std::string& arg : arguments) argumentPointers.push_back(arg.data());
    argumentPointers.push_back(nullptr);
    *argc = static_cast<int>(arguments.size());
    *argv = argumentPointers.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const RunFolder folder = EnterRunFolder(data, size);
    VirtualHostStart();
    InitArticleStore();
    loadedRecord = -1;
    indexLoaded = false;
    indexCount = 0;
    int exitCode = -1;
    try {
        RunProgram(&StoreProgram);
    } catch (const MachineStop& stop) {
        exitCode = stop.exitCode;
    }
    LeaveRunFolder(folder);
    // Only the failed reads of a short index or of a body outside the file or the format end
    // a run early.
    Check(exitCode == 0 || exitCode == 100);
    Check(HeapInUse() == 0);
    articleIndex.records = nullptr;
    articleBody = nullptr;

    const IssueListing listing = ListIssue(std::vector<uint8_t>(data, data + size));
    // The store stops at start-up just when the record after the run (at most the 256th) is
    // cut short by the end of the file.
    const size_t left = size - RecordSize * static_cast<size_t>(listing.taggedRecords);
    const bool shortIndex = listing.taggedRecords <= MaxRecords && left > 0 && left < RecordSize;
    Check(indexLoaded != shortIndex);
    Check(!indexLoaded || indexCount == static_cast<int>(listing.records.size()));
    return 0;
}
