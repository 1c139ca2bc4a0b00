// The menu engine on the virtual PC: keys come from a script through the BIOS keyboard and
// DOS, as they do for the reader, and the checks read text memory.
#include "hosts/virtual/VirtualHost.h"
#include "menu/Menu.h"
#include "toolkit/Console.h"
#include "toolkit/RunTime.h"
#include "toolkit/machine/Machine.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

struct Item {
    std::string text;
    uint8_t highlight;
    uint8_t normal;
    uint8_t column;
    uint8_t row;
};

// Three items in a column, each with its own pair of attributes.
const std::vector<Item> ThreeItems = {
    {"First ", 0x4F, 0x04, 3, 10},
    {"Second", 0x1A, 0x1F, 3, 11},
    {"Third ", 0x70, 0x07, 3, 12},
};

// A script that taps each key in turn, two frames apart.
std::string Taps(const std::string& keys) {
    std::istringstream words(keys);
    std::string key, script;
    while (words >> key) script += "tap " + key + "\nframes 2\n";
    return script;
}

void PowerOn(const std::string& script) {
    VirtualHostStart();
    InitConsole();
    ClearWindow();
    std::string error;
    ASSERT_TRUE(VirtualHostLoadScript(script, error)) << error;
}

void Build(uint8_t capacity, const std::vector<Item>& items) {
    NewMenu(capacity);
    for (const Item& item : items) {
        AddMenuItem(Str(item.text), item.highlight, item.normal, item.column, item.row);
    }
}

// Runs the built menu and releases it; -1 when the script ran out before the menu ended.
int RunBuilt(bool reversed, uint8_t start) {
    int result = -1;
    try {
        result = reversed ? RunMenuReversed(start) : RunMenu(start);
    } catch (const SimulationEnd&) {
    }
    FreeMenu();
    return result;
}

uint8_t CharAt(int column, int row) {
    return textMemory[(row - 1) * 160 + (column - 1) * 2];
}
uint8_t AttrAt(int column, int row) {
    return textMemory[(row - 1) * 160 + (column - 1) * 2 + 1];
}

std::string TextAt(int column, int row, int length) {
    std::string s;
    for (int k = 0; k < length; ++k) s += static_cast<char>(CharAt(column + k, row));
    return s;
}

// The attribute every cell of the item's text has, or -1 when they differ or the text is not
// there.
int ItemAttr(const Item& item) {
    if (TextAt(item.column, item.row, static_cast<int>(item.text.size())) != item.text) return -1;
    const int attr = AttrAt(item.column, item.row);
    for (size_t k = 1; k < item.text.size(); ++k) {
        if (AttrAt(item.column + static_cast<int>(k), item.row) != attr) return -1;
    }
    return attr;
}

// Alt held around a key: the BIOS stores character 0 with the key's scan code, which DOS
// delivers as the extended pair 0, scan code.
void ScheduleAltKey(int64_t frame, uint8_t scan) {
    const int64_t t = FrameStart(frame) + 7000;
    VirtualHostScheduleByte(t, 0x38);
    VirtualHostScheduleByte(t + 1, scan);
    VirtualHostScheduleByte(t + 2, static_cast<uint8_t>(scan | 0x80));
    VirtualHostScheduleByte(t + 3, 0xB8);
}

struct NavigationCase {
    const char* name;
    bool reversed;
    uint8_t start;
    const char* keys;
    int result;
};

void PrintTo(const NavigationCase& c, std::ostream* os) {
    *os << c.name;
}

class MenuNavigation : public testing::TestWithParam<NavigationCase> {};

TEST_P(MenuNavigation, ChoosesTheItemTheKeysLeadTo) {
    const NavigationCase& c = GetParam();
    PowerOn(Taps(c.keys));
    Build(3, ThreeItems);
    EXPECT_EQ(RunBuilt(c.reversed, c.start), c.result);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, MenuNavigation,
    testing::Values(NavigationCase{"EnterChoosesTheStart", false, 2, "Enter", 2},
                    NavigationCase{"UpFromFirstWrapsToLast", false, 1, "Up Enter", 3},
                    NavigationCase{"LeftFromFirstWrapsToLast", false, 1, "Left Enter", 3},
                    NavigationCase{"DownFromLastWrapsToFirst", false, 3, "Down Enter", 1},
                    NavigationCase{"RightGoesToTheNext", false, 1, "Right Enter", 2},
                    NavigationCase{"DownTwiceFromFirst", false, 1, "Down Down Enter", 3},
                    NavigationCase{"ReversedUpGoesToTheNext", true, 1, "Up Enter", 2},
                    NavigationCase{"ReversedLeftGoesToTheNext", true, 1, "Left Enter", 2},
                    NavigationCase{"ReversedDownFromFirstWrapsToLast", true, 1, "Down Enter", 3},
                    NavigationCase{"ReversedRightFromFirstWrapsToLast", true, 1, "Right Enter", 3},
                    NavigationCase{"ReversedUpFromLastWrapsToFirst", true, 3, "Up Enter", 1},
                    NavigationCase{"EscChoosesTheLastItem", false, 1, "Esc", 3},
                    NavigationCase{"EscAfterMovingStillChoosesTheLast", true, 2, "Down Esc", 3},
                    NavigationCase{
                        "KeysOutsideTheTableDoNothing", false, 2,
                        "A Z 5 Space Tab Backspace F1 F10 Home End PgUp PgDn Ins Del Enter", 2}),
    [](const testing::TestParamInfo<NavigationCase>& info) { return info.param.name; });

TEST(MenuDrawing, ItemsInTheirNormalAttrAndTheCurrentHighlighted) {
    PowerOn(Taps("Down"));
    Build(3, ThreeItems);
    EXPECT_EQ(RunBuilt(false, 1), -1); // the script ends while the menu waits
    EXPECT_EQ(ItemAttr(ThreeItems[0]), ThreeItems[0].normal);
    EXPECT_EQ(ItemAttr(ThreeItems[1]), ThreeItems[1].highlight);
    EXPECT_EQ(ItemAttr(ThreeItems[2]), ThreeItems[2].normal);
}

TEST(MenuDrawing, EscLeavesTheCurrentItemHighlighted) {
    PowerOn(Taps("Down Esc"));
    Build(3, ThreeItems);
    EXPECT_EQ(RunBuilt(false, 1), 3);
    EXPECT_EQ(ItemAttr(ThreeItems[0]), ThreeItems[0].normal);
    EXPECT_EQ(ItemAttr(ThreeItems[1]), ThreeItems[1].highlight);
    EXPECT_EQ(ItemAttr(ThreeItems[2]), ThreeItems[2].normal);
}

TEST(MenuDrawing, CapacityOneStaysOnItsItem) {
    for (const char* last : {"Enter", "Esc"}) {
        PowerOn(Taps(std::string("Up Down Left Right ") + last));
        Build(1, {ThreeItems[1]});
        EXPECT_EQ(RunBuilt(false, 1), 1) << last;
        EXPECT_EQ(ItemAttr(ThreeItems[1]), ThreeItems[1].highlight) << last;
        PowerOn(Taps(std::string("Up Down ") + last));
        Build(1, {ThreeItems[1]});
        EXPECT_EQ(RunBuilt(true, 1), 1) << last;
    }
}

TEST(MenuDrawing, AddingBeyondTheCapacityIsIgnored) {
    // The third item would sit on its own row; the menu holds two, so Up from item 1 wraps to
    // item 2 and nothing is drawn on row 12.
    PowerOn(Taps("Up Enter"));
    Build(2, ThreeItems);
    EXPECT_EQ(RunBuilt(false, 1), 2);
    EXPECT_EQ(ItemAttr(ThreeItems[1]), ThreeItems[1].highlight);
    EXPECT_EQ(TextAt(1, 12, 80), std::string(80, '\0'));
}

TEST(MenuDrawing, ManyCallsBeyondTheCapacityNeverOverwriteTheFirstItem) {
    PowerOn(Taps("Enter"));
    NewMenu(2);
    AddMenuItem(Str("one"), 0x70, 0x07, 1, 5);
    AddMenuItem(Str("two"), 0x70, 0x07, 1, 6);
    for (int k = 0; k < 300; ++k) AddMenuItem(Str("bad"), 0x70, 0x07, 1, 7);
    EXPECT_EQ(RunBuilt(false, 1), 1);
    EXPECT_EQ(TextAt(1, 5, 3), "one");
    EXPECT_EQ(TextAt(1, 7, 3), std::string(3, '\0'));
}

TEST(MenuDrawing, ATextOf75CharactersIsDrawnAsItsFirst70) {
    std::string text;
    for (int k = 0; k < 75; ++k) text += static_cast<char>('A' + k % 26);
    PowerOn(Taps("Enter"));
    Build(1, {{text, 0x1F, 0x07, 5, 8}});
    EXPECT_EQ(RunBuilt(false, 1), 1);
    EXPECT_EQ(TextAt(5, 8, 70), text.substr(0, 70));
    EXPECT_EQ(AttrAt(74, 8), 0x1F);
    EXPECT_EQ(CharAt(75, 8), 0); // column 5 + 70 stays as ClearWindow left it
    EXPECT_EQ(AttrAt(75, 8), 7);
}

TEST(MenuKeys, KeysTypedBeforeTheMenuRunsAreDropped) {
    PowerOn(Taps("Down Enter"));
    // An Enter and an Esc already waiting in the key buffer.
    for (uint8_t code : {0x1C, 0x9C, 0x01, 0x81}) MachineKeyboardByte(code);
    ASSERT_NE(BiosWord(BiosKeyHead), BiosWord(BiosKeyTail));
    Build(3, ThreeItems);
    EXPECT_EQ(RunBuilt(false, 1), 2);
}

TEST(MenuKeys, KeysAfterTheChoiceAreDropped) {
    PowerOn("");
    // Enter and Down arrive together: Enter ends the menu and Down must not reach the next
    // screen.
    const int64_t t = FrameStart(3) + 7000;
    for (uint8_t code : {0x1C, 0x9C, 0xE0, 0x50, 0xE0, 0xD0}) VirtualHostScheduleByte(t, code);
    Build(3, ThreeItems);
    EXPECT_EQ(RunBuilt(false, 1), 1);
    EXPECT_EQ(BiosWord(BiosKeyHead), BiosWord(BiosKeyTail));
}

struct ExtendedCase {
    const char* name;
    uint8_t scan; // with Alt: the pair 0, scan
    int result;   // -1: the menu goes on
};

void PrintTo(const ExtendedCase& c, std::ostream* os) {
    *os << c.name;
}

class MenuExtendedKeys : public testing::TestWithParam<ExtendedCase> {};

TEST_P(MenuExtendedKeys, EndsOnlyOnCodes13And27) {
    const ExtendedCase& c = GetParam();
    PowerOn(Taps("Down"));
    ScheduleAltKey(10, c.scan);
    Build(4, {ThreeItems[0], ThreeItems[1], ThreeItems[2], {"Fourth", 0x70, 0x07, 3, 13}});
    EXPECT_EQ(RunBuilt(false, 1), c.result);
    EXPECT_EQ(ItemAttr(ThreeItems[1]), ThreeItems[1].highlight);
}

INSTANTIATE_TEST_SUITE_P(AltKeys, MenuExtendedKeys,
                         testing::Values(ExtendedCase{"Code13ChoosesTheCurrent", 0x0D, 2},
                                         ExtendedCase{"Code27ChoosesTheLast", 0x1B, 4},
                                         ExtendedCase{"OtherCodesDoNothing", 0x1E, -1}),
                         [](const testing::TestParamInfo<ExtendedCase>& info) {
                             return info.param.name;
                         });

TEST(MenuHeap, FreeMenuReleasesTheItems) {
    PowerOn(Taps("Enter"));
    const uint32_t before = HeapInUse();
    Build(3, ThreeItems);
    EXPECT_GT(HeapInUse(), before);
    EXPECT_EQ(RunBuilt(false, 1), 1);
    EXPECT_EQ(HeapInUse(), before);
}

} // namespace
