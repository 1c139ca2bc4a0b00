// The command line of textzine-window.
#include "hosts/window/WindowOptions.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// The options parsed from `line`, its words split at spaces.
bool ParseLine(const std::string& line, WindowOptions& options, std::string& error) {
    // Owns the characters that `arguments` points to, so it must live until the parse returns.
    std::vector<std::string> words;
    std::istringstream in(line);
    // An empty line gives no words at all, and runs of spaces count as one, so an empty argument
    // cannot be written in these tables.
    for (std::string word; in >> word;) words.push_back(word);
    std::vector<const char*> arguments;
    // Taken only once `words` is complete: growing the vector moves the strings, and pointers into
    // them would dangle. No program name goes in front; the first word is argument 0.
    for (const std::string& w : words) arguments.push_back(w.c_str());
    return ParseWindowOptions(static_cast<int>(arguments.size()), arguments.data(), options, error);
}

TEST(WindowOptionsTest, CommandLine) {
    struct Accepted {
        const char* line;
        const char* font;
        int scale;
        bool fullscreen, monitorShape, vsync, help;
        const char* issue = "";
    };
    // The first row fixes the defaults: scale 0, vsync on, the rest off or empty. An issue may
    // stand between options, and after "--" even "--scale" is taken as an issue.
    const Accepted accepted[] = {
        {"", "", 0, false, false, true, false},
        {"--scale 3 --fullscreen", "", 3, true, false, true, false},
        {"--aspect 4:3 --font f.psf --no-vsync", "f.psf", 0, false, true, false, false},
        {"--aspect 1:1", "", 0, false, false, true, false},
        {"--help", "", 0, false, false, true, true},
        {"zines/ARTICLES.DAT", "", 0, false, false, true, false, "zines/ARTICLES.DAT"},
        {"--scale 2 zines --fullscreen", "", 2, true, false, true, false, "zines"},
        {"-- --scale", "", 0, false, false, true, false, "--scale"},
    };
    for (const Accepted& c : accepted) {
        // Fresh for each row, so that what a row does not name is checked against its default and
        // not against the row before.
        WindowOptions options;
        std::string error;
        EXPECT_TRUE(ParseLine(c.line, options, error)) << c.line;
        EXPECT_EQ(error, "") << c.line;
        EXPECT_EQ(options.scale, c.scale) << c.line;
        EXPECT_EQ(options.fullscreen, c.fullscreen) << c.line;
        EXPECT_EQ(options.monitorShape, c.monitorShape) << c.line;
        EXPECT_EQ(options.vsync, c.vsync) << c.line;
        EXPECT_EQ(options.help, c.help) << c.line;
        EXPECT_EQ(options.font, c.font) << c.line;
        EXPECT_EQ(options.issue, c.issue) << c.line;
    }
    struct Refused {
        const char* line;
        const char* error;
    };
    // 0 and 17 lie just outside the range on either side, and 2x shows that a number with
    // something after it is refused whole. The messages are compared to the letter, with the
    // offending word as typed.
    const Refused refused[] = {
        {"--scale", "--scale needs a value"},
        {"--scale 0", "--scale takes a whole number from 1 to 16, not 0"},
        {"--scale 2x", "--scale takes a whole number from 1 to 16, not 2x"},
        {"--scale 17", "--scale takes a whole number from 1 to 16, not 17"},
        {"--aspect 16:9", "--aspect takes 4:3 or 1:1, not 16:9"},
        {"--articles", "unknown option --articles"},
        {"a/ARTICLES.DAT b", "one issue at a time: a/ARTICLES.DAT and b"},
    };
    for (const Refused& c : refused) {
        WindowOptions options;
        std::string error;
        EXPECT_FALSE(ParseLine(c.line, options, error)) << c.line;
        EXPECT_EQ(error, c.error) << c.line;
    }
}

// Never larger than the display's usable area: the largest whole scale that fits at most, and a
// display too small for one scale gets the picture shrunk in its shape.
TEST(WindowOptionsTest, TheWindowOpensNoLargerThanTheDisplay) {
    // The scale asked for, the display's usable area, and the window expected.
    struct Case {
        int scale;
        bool monitorShape;
        int usableWidth, usableHeight;
        int width, height;
    };
    // One scale is 720x400, or 720x540 in the monitor's shape. Scale 0 takes the largest that
    // fits: 1920x1080 holds 1440x800, as a third step would be 2160 wide. A scale of 2 on
    // 1280x1024 falls back to 1, since 1440 is too wide. Below one scale the tighter side decides
    // and fractions are dropped: 640 wide gives 640 * 400 / 720 = 355, and 399 high gives 399 *
    // 720 / 400 = 718.
    const Case cases[] = {
        {0, false, 1920, 1080, 1440, 800}, {2, false, 1280, 1024, 720, 400},
        {2, false, 1600, 1200, 1440, 800}, {3, true, 2560, 1700, 2160, 1620},
        {0, true, 1920, 1080, 1440, 1080}, {1, false, 640, 480, 640, 355},
        {0, true, 640, 480, 640, 480},     {1, false, 720, 399, 718, 399},
    };
    for (const Case& c : cases) {
        const WindowSize size = OpeningSize(c.scale, c.monitorShape, c.usableWidth, c.usableHeight);
        EXPECT_EQ(size.width, c.width)
            << c.scale << " on " << c.usableWidth << "x" << c.usableHeight;
        EXPECT_EQ(size.height, c.height)
            << c.scale << " on " << c.usableWidth << "x" << c.usableHeight;
    }
}

} // namespace
