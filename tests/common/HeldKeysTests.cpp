// The keys a host holds down for the PC: their bytes, the repeats and stray releases that are
// not the PC's, the order they all go up in, and Break, which the BIOS takes only with Ctrl.
#include "hosts/common/HeldKeys.h"
#include "toolkit/machine/MachineHost.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Takes only the first count bytes, so whatever the array holds past them never enters a
// comparison.
std::vector<uint8_t> Bytes(const KeyBytes& bytes) {
    return std::vector<uint8_t>(bytes.bytes, bytes.bytes + bytes.count);
}

// RightCtrl has the scan code of PcLeftCtrl, 1Dh, and RightAlt that of LeftAlt, 38h: within each
// pair only the prefix flag tells the keys apart.
constexpr PcKey KeyA{0x1E, false}, RightCtrl{0x1D, true}, Up{0x48, true}, LeftAlt{0x38, false},
    RightAlt{0x38, true};

TEST(HeldKeys, MakeAndBreakBytesCarryThePrefix) {
    struct Case {
        PcKey key;
        std::vector<uint8_t> make, release;
    };
    // A release is the make code with bit 7 set, 48h + 80h = C8h, and an extended key has E0h
    // ahead of both its make and its release.
    const Case cases[] = {
        {KeyA, {0x1E}, {0x9E}},
        {PcLeftCtrl, {0x1D}, {0x9D}},
        {RightCtrl, {0xE0, 0x1D}, {0xE0, 0x9D}},
        {Up, {0xE0, 0x48}, {0xE0, 0xC8}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Bytes(MakeBytes(c.key)), c.make) << int(c.key.scan) << " " << c.key.extended;
        EXPECT_EQ(Bytes(BreakBytes(c.key)), c.release) << int(c.key.scan) << " " << c.key.extended;
    }
}

TEST(HeldKeys, RepeatsAndStrayReleasesAreTold) {
    HeldKeys keys;
    HeldKeysReset(keys);
    EXPECT_FALSE(HeldKeysRelease(keys, KeyA)) << "never pressed";
    EXPECT_TRUE(HeldKeysPress(keys, KeyA));
    EXPECT_FALSE(HeldKeysPress(keys, KeyA)) << "a repeat";
    // The refused repeat leaves the key down and does not count as a second press: the single
    // release below lets it go.
    EXPECT_TRUE(HeldKeysIsDown(keys, KeyA));
    EXPECT_FALSE(HeldKeysIsDown(keys, PcKey{0x1E, true})) << "the prefix makes another key";
    EXPECT_TRUE(HeldKeysRelease(keys, KeyA));
    EXPECT_FALSE(HeldKeysRelease(keys, KeyA)) << "let go already";
    EXPECT_FALSE(HeldKeysIsDown(keys, KeyA));
}

TEST(HeldKeys, CtrlAndAltOnEitherSide) {
    struct Case {
        PcKey key;
        bool ctrl, alt;
    };
    const Case cases[] = {
        {PcLeftCtrl, true, false}, {RightCtrl, true, false}, {LeftAlt, false, true},
        {RightAlt, false, true},   {KeyA, false, false},
    };
    for (const Case& c : cases) {
        HeldKeys keys;
        HeldKeysReset(keys);
        HeldKeysPress(keys, c.key);
        EXPECT_EQ(HeldKeysCtrl(keys), c.ctrl) << int(c.key.scan) << " " << c.key.extended;
        EXPECT_EQ(HeldKeysAlt(keys), c.alt) << int(c.key.scan) << " " << c.key.extended;
    }
}

// The keys are pressed in another order than the one expected, so the list cannot simply follow
// the presses: 1Dh and 1Eh without the prefix come first, then 1Dh and 48h with it.
TEST(HeldKeys, AllGoUpOrdinaryKeysFirstByMakeCode) {
    HeldKeys keys;
    HeldKeysReset(keys);
    for (PcKey key : {Up, KeyA, RightCtrl, PcLeftCtrl}) HeldKeysPress(keys, key);
    PcKey list[HeldKeysCapacity];
    const int count = HeldKeysList(keys, list, HeldKeysCapacity);
    // Stops the test on a wrong count, since the loop below would read past the four entries of
    // order if there were more.
    ASSERT_EQ(count, 4);
    const PcKey order[] = {PcLeftCtrl, KeyA, RightCtrl, Up};
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(list[i].scan, order[i].scan) << i;
        EXPECT_EQ(list[i].extended, order[i].extended) << i;
    }
    EXPECT_TRUE(HeldKeysIsDown(keys, Up)) << "listing lets none go";
    EXPECT_EQ(HeldKeysList(keys, list, 2), 2) << "no more than the room";
}

TEST(HeldKeys, BreakReachesTheBiosWithOrWithoutCtrlHeld) {
    struct Case {
        const char* name;
        std::vector<PcKey> held;
        std::vector<uint8_t> bytes;
    };
    // Break itself is E0 46 E0 C6. With no Ctrl held it is wrapped in a left Ctrl press and
    // release, 1D and 9D; with either Ctrl held nothing is added, so the key the user still holds
    // is not released for the PC.
    const Case cases[] = {
        {"no Ctrl", {}, {0x1D, 0xE0, 0x46, 0xE0, 0xC6, 0x9D}},
        {"left Ctrl", {PcLeftCtrl}, {0xE0, 0x46, 0xE0, 0xC6}},
        {"right Ctrl", {RightCtrl}, {0xE0, 0x46, 0xE0, 0xC6}},
    };
    for (const Case& c : cases) {
        HeldKeys keys;
        HeldKeysReset(keys);
        // The machine outlives a case, so it starts afresh together with the set of keys.
        MachineReset();
        for (PcKey key : c.held) {
            HeldKeysPress(keys, key);
            // The held key goes to the machine as well as into the set: the bytes for Break leave
            // Ctrl out when the set has it, which works only if the BIOS has seen that Ctrl go
            // down.
            const KeyBytes make = MakeBytes(key);
            for (int i = 0; i < make.count; ++i) MachineKeyboardByte(make.bytes[i]);
        }
        const KeyBytes bytes = HeldKeysBreakBytes(keys);
        EXPECT_EQ(Bytes(bytes), c.bytes) << c.name;
        for (int i = 0; i < bytes.count; ++i) MachineKeyboardByte(bytes.bytes[i]);
        EXPECT_TRUE(MachineBreakPending()) << c.name;
    }
}

} // namespace
