// What the PC makes of the key decoder's scan code bytes, read the way its keyboard BIOS reads
// port 60h: an E0h prefix and the byte after it are one key. Used to check the decoder's
// promises whatever it is fed: the bytes come in the order of their moments, an E0h prefix is
// always followed by its key, and after a release of everything no key is left down.
#pragma once

#include "hosts/terminal/TerminalInput.h"

#include <cstdint>

struct ScanCodeStream {
    bool down[2][128]; // [E0h prefix][scan code without the release bit]
    bool prefix;       // an E0h came and the byte it belongs to has not
    int64_t lastDue;
    bool broken; // an E0h followed by another, or a moment earlier than the one before
};

inline void ScanCodeStreamReset(ScanCodeStream& s) {
    s = ScanCodeStream{};
    s.lastDue = INT64_MIN;
}

inline void ScanCodeStreamTake(ScanCodeStream& s, const TerminalEvent& e) {
    if (e.kind != TerminalEventKind::Scan) return;
    if (e.due < s.lastDue) s.broken = true;
    s.lastDue = e.due;
    if (e.scan == 0xE0) {
        if (s.prefix) s.broken = true;
        s.prefix = true;
        return;
    }
    s.down[s.prefix ? 1 : 0][e.scan & 0x7F] = (e.scan & 0x80) == 0;
    s.prefix = false;
}

inline int ScanCodeStreamKeysDown(const ScanCodeStream& s) {
    int count = 0;
    for (const auto& half : s.down) {
        for (bool d : half) count += d ? 1 : 0;
    }
    return count;
}

// Whole and settled: nothing broken, no prefix waiting for its key, no key down.
inline bool ScanCodeStreamSettled(const ScanCodeStream& s) {
    return !s.broken && !s.prefix && ScanCodeStreamKeysDown(s) == 0;
}
