// textzine-embed-images as the build runs it: the list's row counts are checked against the art,
// and nothing is written unless every image is right.
#include "tests/support/ScratchDir.h"
#include "tests/support/SimRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs the tool through the shell once per case and compares its exit status, its error output and
// the presence of both output files with the table. The cases share one scratch folder, so each
// starts by removing what the one before may have left. When a run succeeds, the generated header
// is also searched for a row count and a table entry.
TEST(EmbedImages, TheListsRowCountsMustMatchTheArt) {
    const ScratchDir scratch("textzine-embed");
    const std::filesystem::path& dir = scratch.path;
    const std::string farewell = TEXTZINE_IMAGES "/FarewellImage.ans";
    const std::string banner = TEXTZINE_IMAGES "/FixedArticleBannerImage.ans";
    struct Case {
        const char* name;
        std::string images;
        int status;
        const char* message; // in the tool's error output
    };
    // Status 1 stands for art that is missing or has another row count, 2 for an argument without
    // its count. In the second case a correct Banner comes first, and still neither file may
    // appear.
    const Case cases[] = {
        {"right counts", "FarewellImage=" + farewell + ":17 Banner=" + banner + ":8", 0, ""},
        {"one count short", "Banner=" + banner + ":8 FarewellImage=" + farewell + ":16", 1,
         "17 rows, FarewellImage must have 16"},
        {"one count over", "FarewellImage=" + farewell + ":18", 1,
         "17 rows, FarewellImage must have 18"},
        {"no such art", "Missing=" + dir.string() + "/none.ans:3", 1, "cannot read"},
        {"no count", "FarewellImage=" + farewell, 2, "expected NAME=FILE:ROWS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir / "Images.cpp");
        std::filesystem::remove(dir / "Images.h");
        // The image list goes in unquoted so that the shell splits it into arguments at its
        // spaces; a space within an art path would split that too.
        const std::string command = "'" TEXTZINE_EMBED "' '" + (dir / "Images.cpp").string() +
                                    "' '" + (dir / "Images.h").string() + "' " + c.images +
                                    " 2> '" + (dir / "err.txt").string() + "'";
        const int raw = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(raw));
        EXPECT_EQ(WEXITSTATUS(raw), c.status);
        // An empty message is found at position 0, so the successful case asks nothing of the
        // error output.
        EXPECT_NE(ReadAll(dir / "err.txt").find(c.message), std::string::npos)
            << ReadAll(dir / "err.txt");
        EXPECT_EQ(std::filesystem::exists(dir / "Images.h"), c.status == 0);
        EXPECT_EQ(std::filesystem::exists(dir / "Images.cpp"), c.status == 0);
        if (c.status == 0) {
            const std::string header = ReadAll(dir / "Images.h");
            EXPECT_NE(header.find("inline constexpr int FarewellImageRows = 17;"),
                      std::string::npos)
                << header;
            EXPECT_NE(header.find("{\"Banner\", Banner, BannerRows},"), std::string::npos)
                << header;
        }
    }
}

} // namespace
