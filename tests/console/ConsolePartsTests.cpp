// The console host's pure parts: the keyboard's raw bytes as the PC is given them, and the
// bytes and tables the console is given for the PC's display.
#include "hosts/common/Cp437.h"
#include "hosts/console/ConsoleKeys.h"
#include "hosts/console/ConsoleScreen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

struct Fed {
    Bytes toPc;
    std::vector<int> switches;
    int pressed = 0, released = 0;
};

Fed Feed(ConsoleKeys& keys, const Bytes& in) {
    Fed fed;
    for (uint8_t b : in) {
        const ConsoleKeyOutput out = ConsoleKeysFeed(keys, b);
        fed.toPc.insert(fed.toPc.end(), out.bytes, out.bytes + out.count);
        if (out.switchTo != 0) fed.switches.push_back(out.switchTo);
        fed.pressed += out.pressed;
        fed.released += out.released;
    }
    return fed;
}

struct KeyCase {
    const char* what;
    Bytes in;
    Bytes toPc;
    std::vector<int> switches;
};

TEST(ConsoleKeys, RawBytesAsThePcIsGivenThem) {
    const KeyCase cases[] = {
        {"a key's make and break", {0x1E, 0x9E}, {0x1E, 0x9E}, {}},
        {"a grey key, after E0h", {0xE0, 0x48, 0xE0, 0xC8}, {0xE0, 0x48, 0xE0, 0xC8}, {}},
        {"the keyboard's own repeats dropped",
         {0xE0, 0x50, 0xE0, 0x50, 0xE0, 0x50, 0xE0, 0xD0},
         {0xE0, 0x50, 0xE0, 0xD0},
         {}},
        {"the break of a key pressed before the run", {0x9C, 0xE0, 0xC8}, {}, {}},
        {"Ctrl-C is the PC's Break, with Ctrl held",
         {0x1D, 0x2E, 0x2E, 0xAE, 0x9D},
         {0x1D, 0xE0, 0x46, 0xE0, 0xC6, 0x9D},
         {}},
        {"right Ctrl-C too",
         {0xE0, 0x1D, 0x2E, 0xAE, 0xE0, 0x9D},
         {0xE0, 0x1D, 0xE0, 0x46, 0xE0, 0xC6, 0xE0, 0x9D},
         {}},
        {"C without Ctrl", {0x2E, 0xAE}, {0x2E, 0xAE}, {}},
        {"Ctrl-Break from the keyboard as it came",
         {0x1D, 0xE0, 0x46, 0xE0, 0xC6, 0x9D},
         {0x1D, 0xE0, 0x46, 0xE0, 0xC6, 0x9D},
         {}},
        {"Pause as it came, without a break",
         {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5, 0x1E},
         {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5, 0x1E},
         {}},
        {"Alt+F2 switches consoles", {0x38, 0x3C, 0xBC, 0xB8}, {0x38, 0xB8}, {2}},
        {"Ctrl+Alt+F12, right Alt",
         {0x1D, 0xE0, 0x38, 0x58, 0xD8, 0xE0, 0xB8, 0x9D},
         {0x1D, 0xE0, 0x38, 0xE0, 0xB8, 0x9D},
         {12}},
        {"F2 without Alt is a key", {0x3C, 0xBC}, {0x3C, 0xBC}, {}},
    };
    for (const KeyCase& c : cases) {
        ConsoleKeys keys;
        ConsoleKeysReset(keys);
        const Fed fed = Feed(keys, c.in);
        EXPECT_EQ(fed.toPc, c.toPc) << c.what;
        EXPECT_EQ(fed.switches, c.switches) << c.what;
    }
}

TEST(ConsoleKeys, PressesAndReleasesForTheHostsRepeats) {
    ConsoleKeys keys;
    ConsoleKeysReset(keys);
    // Down, its repeat, Ctrl-C (the host's own), Down's break.
    const Fed fed = Feed(keys, {0xE0, 0x50, 0xE0, 0x50, 0x1D, 0x2E, 0xAE, 0x9D, 0xE0, 0xD0});
    EXPECT_EQ(fed.pressed, 2);  // Down, Ctrl
    EXPECT_EQ(fed.released, 2); // Ctrl, Down
    ConsoleKeysReset(keys);
    const ConsoleKeyOutput prefix = ConsoleKeysFeed(keys, 0xE0);
    const ConsoleKeyOutput down = ConsoleKeysFeed(keys, 0x48);
    EXPECT_EQ(prefix.count, 0);
    EXPECT_TRUE(down.pressed);
    EXPECT_TRUE(down.extended);
    EXPECT_EQ(down.scan, 0x48);
}

TEST(ConsoleKeys, ReleaseAllLetsEveryHeldKeyGo) {
    ConsoleKeys keys;
    ConsoleKeysReset(keys);
    // Ctrl, Up, A and C (taken as Break) held.
    Feed(keys, {0x1D, 0xE0, 0x48, 0x1E, 0x2E});
    EXPECT_TRUE(ConsoleKeysCtrl(keys));
    uint8_t bytes[16];
    const int count = ConsoleKeysReleaseAll(keys, bytes, 16);
    EXPECT_EQ(Bytes(bytes, bytes + count), (Bytes{0x9D, 0x9E, 0xE0, 0xC8}));
    EXPECT_FALSE(ConsoleKeysCtrl(keys));
    // Nothing is down any more: the keyboard's breaks that come later go nowhere, a make
    // goes in afresh.
    EXPECT_EQ(Feed(keys, {0x9D, 0xAE, 0x2E}).toPc, (Bytes{0x2E}));
    // A key whose break finds no room stays down.
    ConsoleKeysReset(keys);
    Feed(keys, {0xE0, 0x48});
    EXPECT_EQ(ConsoleKeysReleaseAll(keys, bytes, 1), 0);
    EXPECT_EQ(ConsoleKeysReleaseAll(keys, bytes, 2), 2);
    // A prefix cut off by the release counts for nothing.
    ConsoleKeysReset(keys);
    ConsoleKeysFeed(keys, 0xE0);
    ConsoleKeysReleaseAll(keys, bytes, 16);
    EXPECT_EQ(Feed(keys, {0x1E}).toPc, (Bytes{0x1E}));
}

// --- the screen ----------------------------------------------------------------------------------

TEST(ConsoleScreen, ColourNumbersSwapRedAndBlue) {
    const int console[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    for (int c = 0; c < 16; ++c) EXPECT_EQ(ConsoleColourOfPcColour(c), console[c]) << c;
}

TEST(ConsoleScreen, PaletteEntriesAreTheDacsValues) {
    uint8_t colours[16][3] = {};
    colours[1][2] = 42; // the PC's blue is the console's colour 4
    std::string out;
    AppendConsolePalette(out, colours);
    EXPECT_NE(out.find("\x1b]P40000AA"), std::string::npos) << out;
    EXPECT_NE(out.find("\x1b]P0000000"), std::string::npos);
    // The console gives the DAC the top six of its eight bits: every value comes back exact.
    for (int v = 0; v < 64; ++v) {
        uint8_t one[16][3] = {};
        uint8_t shown[16][3] = {};
        one[4][0] = static_cast<uint8_t>(v);
        shown[4][0] = static_cast<uint8_t>(v + 1);
        std::string entry;
        AppendConsolePalette(entry, one, shown);
        ASSERT_EQ(entry.size(), 10u) << v; // the changed entry alone
        EXPECT_EQ(entry.substr(0, 4), "\x1b]P1");
        EXPECT_EQ(std::stoi(entry.substr(4, 2), nullptr, 16) >> 2, v);
    }
    std::string none;
    AppendConsolePalette(none, colours, colours);
    EXPECT_EQ(none, "");
}

TEST(ConsoleScreen, AttributesAsSgr) {
    const struct {
        uint8_t attribute;
        bool blinkEnabled;
        const char* sgr;
    } cases[] = {
        {0x07, true, "\x1b[0;37;40m"},     {0x1F, true, "\x1b[0;1;37;44m"}, // bright white on blue
        {0x4E, true, "\x1b[0;1;33;41m"},                                    // yellow on red
        {0xCE, true, "\x1b[0;1;33;41;5m"}, // blinking: the VGA's own blink
        {0xCE, false, "\x1b[0;1;33;41m"},  // a bright background shows dark
        {0x60, true, "\x1b[0;30;43m"},     // black on brown
    };
    for (const auto& c : cases) {
        std::string out;
        AppendConsoleAttribute(out, c.attribute, c.blinkEnabled);
        EXPECT_EQ(out, c.sgr) << int(c.attribute);
    }
}

DisplayState Blank() {
    DisplayState d{};
    for (int i = 0; i < 2000; ++i) {
        d.text[i * 2] = ' ';
        d.text[i * 2 + 1] = 0x07;
    }
    d.blinkEnabled = true;
    d.cursorVisible = false;
    return d;
}

TEST(ConsoleScreen, FramesDrawWhatChanged) {
    DisplayState before = Blank();
    std::string full;
    RenderConsoleFrame(before, nullptr, ConsolePlace{0, 0}, full);
    EXPECT_NE(full.find("\x1b[0;40m\x1b[2J"), std::string::npos);
    EXPECT_NE(full.find("\x1b]P"), std::string::npos);
    EXPECT_NE(full.find("\x1b[?25l"), std::string::npos);

    DisplayState after = before;
    after.text[(2 * 80 + 5) * 2] = 0xDB;     // row 3, column 6: a full block
    after.text[(2 * 80 + 5) * 2 + 1] = 0x8C; // blinking red
    after.text[(2 * 80 + 6) * 2] = 'x';
    std::string frame;
    RenderConsoleFrame(after, &before, ConsolePlace{10, 6}, frame);
    EXPECT_EQ(frame, std::string("\x1b[9;16H\x1b[0;1;31;40;5m") + Cp437ToUtf8(0xDB) +
                         "\x1b[0;37;40mx\x1b[?25l");

    // The blink phase alone is no change: the VGA blinks by itself.
    DisplayState phase = after;
    phase.blinkOn = !after.blinkOn;
    phase.frame = after.frame + 16;
    std::string nothing;
    RenderConsoleFrame(phase, &after, ConsolePlace{0, 0}, nothing);
    EXPECT_EQ(nothing, "");

    // The cursor, shown: its size and place.
    DisplayState cursor = after;
    cursor.cursorVisible = true;
    cursor.cursorStart = 13;
    cursor.cursorEnd = 14;
    cursor.cursorColumn = 0;
    cursor.cursorRow = 1;
    std::string shown;
    RenderConsoleFrame(cursor, &after, ConsolePlace{0, 0}, shown);
    EXPECT_EQ(shown, "\x1b[?25h\x1b[?2c\x1b[2;1H");
    cursor.cursorStart = 0;
    cursor.cursorEnd = 15;
    std::string block;
    RenderConsoleFrame(cursor, &after, ConsolePlace{0, 0}, block);
    EXPECT_EQ(block, "\x1b[?25h\x1b[?6c\x1b[2;1H");
}

TEST(ConsoleScreen, TheScreenCentredOnALargerConsole) {
    EXPECT_EQ(ConsolePlaceOnScreen(80, 25).column, 0);
    EXPECT_EQ(ConsolePlaceOnScreen(80, 25).row, 0);
    EXPECT_EQ(ConsolePlaceOnScreen(100, 37).column, 10);
    EXPECT_EQ(ConsolePlaceOnScreen(100, 37).row, 6);
}

TEST(ConsoleScreen, LeavingGivesTheUsersColoursBack) {
    uint8_t map[48];
    for (int i = 0; i < 48; ++i) map[i] = static_cast<uint8_t>(i * 5);
    const std::string utf8 = ConsoleLeaveBytes(map, true);
    EXPECT_EQ(utf8[0], '\x18'); // a sequence cut off by a crash is cancelled first
    EXPECT_NE(utf8.find("\x1b]P1"
                        "0F1419"),
              std::string::npos)
        << utf8;
    EXPECT_NE(utf8.find("\x1b[?25h"), std::string::npos);
    EXPECT_EQ(utf8.find("\x1b%@"), std::string::npos);
    EXPECT_NE(ConsoleLeaveBytes(map, false).find("\x1b%@"), std::string::npos);
}

TEST(ConsoleScreen, TheFontAndItsMap) {
    ScreenFont font;
    font.height = 16;
    font.glyphs.resize(256 * 16);
    for (size_t i = 0; i < font.glyphs.size(); ++i) font.glyphs[i] = static_cast<uint8_t>(i);
    std::vector<uint8_t> data;
    ASSERT_TRUE(ConsoleFontData(font, data));
    ASSERT_EQ(data.size(), 256u * 32);
    EXPECT_EQ(0, std::memcmp(&data[0x41 * 32], &font.glyphs[0x41 * 16], 16));
    EXPECT_EQ(data[0x41 * 32 + 16], 0); // the rows past the font's height are empty
    font.height = 20;
    font.glyphs.resize(256 * 20);
    EXPECT_FALSE(ConsoleFontData(font, data));
    font.height = 8;
    font.glyphs.resize(256 * 7);
    EXPECT_FALSE(ConsoleFontData(font, data)); // glyphs missing

    const std::vector<ConsoleUnicodePair> map = ConsoleCp437Map();
    bool block = false, smiley = false;
    for (const ConsoleUnicodePair& p : map) {
        // What the frames write for a character shows that character's glyph.
        EXPECT_TRUE(p.glyph == 0 || Cp437ToCodePoint(static_cast<uint8_t>(p.glyph)) == p.unicode);
        block |= p.unicode == 0x2588 && p.glyph == 0xDB;
        smiley |= p.unicode == 0x263A && p.glyph == 0x01;
    }
    EXPECT_TRUE(block);
    EXPECT_TRUE(smiley);
    for (int ch = 1; ch < 256; ++ch) {
        uint32_t point = 0;
        const char* utf8 = Cp437ToUtf8(static_cast<uint8_t>(ch));
        DecodeUtf8(reinterpret_cast<const uint8_t*>(utf8), std::strlen(utf8), 0, point);
        bool found = false;
        for (const ConsoleUnicodePair& p : map) found |= p.unicode == point && p.glyph == ch;
        EXPECT_TRUE(found) << ch;
    }
}

} // namespace
