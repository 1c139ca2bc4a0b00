/*
 * Looks keys up by linear search in both directions: from a character to the UsLayout entry that
 * types it, and between script names and scan codes. An index into UsLayout is itself the scan
 * code. Word names come from one fixed table, which both name functions search first; letters and
 * digits are taken from the layout, so they follow it if it changes.
 */
#include "hosts/common/ScanCodes.h"

#include <cstring>

bool UsLayoutKeyFor(char ch, uint8_t& scan, bool& shift) {
    // An entry holding 0 must never match, so NUL is refused before the search.
    if (ch == 0) return false;
    for (int key = 0; key < UsLayoutKeys; ++key) {
        if (UsLayout[key].plain == ch || UsLayout[key].shifted == ch) {
            scan = static_cast<uint8_t>(key);
            // A key with the same character in both positions counts as unshifted.
            shift = UsLayout[key].plain != ch;
            return true;
        }
    }
    return false;
}

namespace {

struct KeyName {
    const char* name;
    uint8_t scan;
    bool extended;
};

constexpr KeyName KeyNames[] = {
    {"Up", ScanUp, true},        {"Down", ScanDown, true},    {"Left", ScanLeft, true},
    {"Right", ScanRight, true},  {"PgUp", ScanPgUp, true},    {"PgDn", ScanPgDn, true},
    {"Home", ScanHome, true},    {"End", ScanEnd, true},      {"Ins", ScanInsert, true},
    {"Del", ScanDelete, true},   {"Enter", ScanEnter, false}, {"Esc", ScanEsc, false},
    {"Space", ScanSpace, false}, {"Tab", ScanTab, false},     {"Backspace", ScanBackspace, false},
    {"F1", ScanF1, false},       {"F2", ScanF1 + 1, false},   {"F3", ScanF1 + 2, false},
    {"F4", ScanF1 + 3, false},   {"F5", ScanF1 + 4, false},   {"F6", ScanF1 + 5, false},
    {"F7", ScanF1 + 6, false},   {"F8", ScanF1 + 7, false},   {"F9", ScanF1 + 8, false},
    {"F10", ScanF10, false},     {"F11", ScanF11, false},     {"F12", ScanF12, false},
};

// "A".."Z" and "0".."9": the keys named by what they type.
struct SingleKeyNames {
    char names[UsLayoutKeys][2];
    constexpr SingleKeyNames() : names() {
        for (int key = 0; key < UsLayoutKeys; ++key) {
            const char plain = UsLayout[key].plain;
            // The key that types 'a' gets the name "A"; entries left alone stay empty strings.
            if (plain >= 'a' && plain <= 'z') names[key][0] = UsLayout[key].shifted;
            if (plain >= '0' && plain <= '9') names[key][0] = plain;
        }
    }
};
constexpr SingleKeyNames SingleNames;

} // namespace

bool ScanCodeByName(const char* name, uint8_t& scan, bool& extended) {
    extended = false;
    for (const KeyName& k : KeyNames) {
        if (std::strcmp(name, k.name) == 0) {
            scan = k.scan;
            extended = k.extended;
            return true;
        }
    }
    // A single letter or digit names the key that types it.
    const char ch = name[0];
    // The empty name is caught first, so name[1] is read only when name[0] is not the terminator.
    if (ch == 0 || name[1] != 0) return false;
    if (!((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9'))) return false;
    bool shift = false;
    // "A" is looked up as 'a', the character the key types without Shift.
    return UsLayoutKeyFor(ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch, scan,
                          shift);
}

const char* ScanCodeName(uint8_t scan, bool extended) {
    for (const KeyName& k : KeyNames) {
        if (k.scan == scan && k.extended == extended) return k.name;
    }
    if (extended || scan >= UsLayoutKeys) return nullptr;
    return SingleNames.names[scan][0] ? SingleNames.names[scan] : nullptr;
}
