// The terminal keyboard decoder, fed the byte sequences that real terminals send: xterm, VTE,
// tmux and the Linux console (legacy), and kitty with flags 1|2|8 pushed.
#include "hosts/terminal/TerminalInput.h"
#include "tests/terminal/ScanCodeStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The 70 Hz frames of the PC's text mode.
int64_t FrameStart(int64_t frame) {
    return frame * 1000000 / 70;
}
int64_t FrameAt(int64_t micros) {
    int64_t frame = micros * 70 / 1000000;
    while (FrameStart(frame + 1) <= micros) ++frame;
    return frame;
}

struct Timed {
    int64_t at;
    TerminalEvent event;
};

void Feed(TerminalInput& in, const std::string& bytes, int64_t now) {
    size_t done = 0;
    while (done < bytes.size()) {
        done += TerminalInputFeed(in, reinterpret_cast<const uint8_t*>(bytes.data()) + done,
                                  bytes.size() - done, now);
    }
}

// Lets the decoder's time run to `until` the way a host does: wake at each deadline, advance,
// take what is due.
std::vector<Timed> RunUntil(TerminalInput& in, int64_t from, int64_t until) {
    std::vector<Timed> out;
    int64_t now = from;
    for (int guard = 0; guard < 100000; ++guard) {
        TerminalInputAdvance(in, now);
        TerminalEvent e;
        while (TerminalInputTake(in, now, e)) out.push_back({now, e});
        const int64_t next = TerminalInputNextDeadline(in);
        if (next > until) break;
        now = std::max(now, next);
    }
    return out;
}

std::string Describe(const std::vector<Timed>& events) {
    std::string text;
    for (const Timed& t : events) {
        char word[16];
        if (t.event.kind == TerminalEventKind::Scan) {
            std::snprintf(word, sizeof word, "%02X", t.event.scan);
        } else if (t.event.kind == TerminalEventKind::CtrlBreak) {
            std::snprintf(word, sizeof word, "BRK");
        } else if (t.event.kind == TerminalEventKind::Suspend) {
            std::snprintf(word, sizeof word, "SUS");
        } else {
            std::snprintf(word, sizeof word, "R%d", static_cast<int>(t.event.reply));
        }
        if (!text.empty()) text += ' ';
        text += word;
    }
    return text;
}

std::string Decode(const std::string& bytes, bool kitty) {
    TerminalInput in;
    TerminalInputReset(in, kitty);
    Feed(in, bytes, 0);
    return Describe(RunUntil(in, 0, 2000000));
}

struct SequenceCase {
    const char* name;
    const char* bytes;
    const char* scans;
};

// Legacy terminals: one press of a key, which the decoder lets go one frame later.
const SequenceCase LegacyCases[] = {
    {"up CSI", "\x1b[A", "E0 48 E0 C8"},
    {"up SS3 (application cursor keys)", "\x1bOA", "E0 48 E0 C8"},
    {"down", "\x1b[B", "E0 50 E0 D0"},
    {"right", "\x1b[C", "E0 4D E0 CD"},
    {"left SS3", "\x1bOD", "E0 4B E0 CB"},
    {"page up", "\x1b[5~", "E0 49 E0 C9"},
    {"page down", "\x1b[6~", "E0 51 E0 D1"},
    {"home CSI H", "\x1b[H", "E0 47 E0 C7"},
    {"end CSI F", "\x1b[F", "E0 4F E0 CF"},
    {"home 1~ (tmux, Linux console)", "\x1b[1~", "E0 47 E0 C7"},
    {"end 4~", "\x1b[4~", "E0 4F E0 CF"},
    {"home 7~ (rxvt)", "\x1b[7~", "E0 47 E0 C7"},
    {"insert", "\x1b[2~", "E0 52 E0 D2"},
    {"delete", "\x1b[3~", "E0 53 E0 D3"},
    {"enter CR", "\r", "1C 9C"},
    {"enter LF", "\n", "1C 9C"},
    {"tab", "\t", "0F 8F"},
    {"shift tab", "\x1b[Z", "2A 0F 8F AA"},
    {"backspace DEL", "\x7f", "0E 8E"},
    {"backspace BS", "\x08", "0E 8E"},
    {"letter", "a", "1E 9E"},
    {"capital letter", "Z", "2A 2C AC AA"},
    {"digit", "5", "06 86"},
    {"zero", "0", "0B 8B"},
    {"space", " ", "39 B9"},
    {"shifted punctuation", "?", "2A 35 B5 AA"},
    {"ctrl letter", "\x01", "1D 1E 9E 9D"},
    {"ctrl up (xterm)", "\x1b[1;5A", "1D E0 48 E0 C8 9D"},
    {"shift down", "\x1b[1;2B", "2A E0 50 E0 D0 AA"},
    {"ctrl page down", "\x1b[6;5~", "1D E0 51 E0 D1 9D"},
    {"alt letter", "\x1bx", "38 2D AD B8"},
    {"F1 SS3", "\x1bOP", "3B BB"},
    {"F4 SS3", "\x1bOS", "3E BE"},
    {"F5", "\x1b[15~", "3F BF"},
    {"F10", "\x1b[21~", "44 C4"},
    {"F12", "\x1b[24~", "58 D8"},
    {"F2 Linux console", "\x1b[[B", "3C BC"},
    {"keypad enter SS3", "\x1bOM", "E0 1C E0 9C"},
    {"keypad 8 SS3", "\x1bOx", "48 C8"},
    {"UTF-8 text is no key", "\xc3\xa9", ""},
    {"an unknown sequence is skipped", "\x1b[99;99z", ""},
};

// Kitty with flags 1|2|8: press, repeat and release of each key.
const SequenceCase KittyCases[] = {
    {"up", "\x1b[A\x1b[1;1:2A\x1b[1;1:3A", "E0 48 E0 48 E0 C8"},
    {"down", "\x1b[B\x1b[1;1:2B\x1b[1;1:3B", "E0 50 E0 50 E0 D0"},
    {"page up", "\x1b[5~\x1b[5;1:2~\x1b[5;1:3~", "E0 49 E0 49 E0 C9"},
    {"page down", "\x1b[6~\x1b[6;1:3~", "E0 51 E0 D1"},
    {"home", "\x1b[H\x1b[1;1:3H", "E0 47 E0 C7"},
    {"end", "\x1b[F\x1b[1;1:3F", "E0 4F E0 CF"},
    {"enter", "\x1b[13u\x1b[13;1:2u\x1b[13;1:3u", "1C 1C 9C"},
    {"escape", "\x1b[27u\x1b[27;1:3u", "01 81"},
    {"tab", "\x1b[9u\x1b[9;1:3u", "0F 8F"},
    {"backspace", "\x1b[127u\x1b[127;1:3u", "0E 8E"},
    {"letter", "\x1b[97u\x1b[97;1:3u", "1E 9E"},
    {"digit", "\x1b[49u\x1b[49;1:3u", "02 82"},
    {"space", "\x1b[32u\x1b[32;1:3u", "39 B9"},
    {"caps lock and num lock bits are masked", "\x1b[97;193u\x1b[97;193:3u", "1E 9E"},
    {"shift key, then a shifted arrow", "\x1b[57441u\x1b[1;2A\x1b[1;2:3A\x1b[57441;2:3u",
     "2A E0 48 E0 C8 AA"},
    {"left ctrl", "\x1b[57442u\x1b[57442;5:3u", "1D 9D"},
    {"right ctrl", "\x1b[57448u\x1b[57448;5:3u", "E0 1D E0 9D"},
    {"keypad up (num lock off)", "\x1b[57419u\x1b[57419;1:3u", "E0 48 E0 C8"},
    {"keypad 8 (num lock on)", "\x1b[57407;129u\x1b[57407;129:3u", "48 C8"},
    {"keypad enter", "\x1b[57414u\x1b[57414;1:3u", "E0 1C E0 9C"},
    {"F1", "\x1b[P\x1b[1;1:3P", "3B BB"},
    {"F3 as 13~", "\x1b[13~\x1b[13;1:3~", "3D BD"},
    {"a release without its press is dropped", "\x1b[1;1:3A", ""},
};

void PrintTo(const SequenceCase& c, std::ostream* os) {
    *os << c.name;
}

class LegacySequences : public testing::TestWithParam<SequenceCase> {};
class KittySequences : public testing::TestWithParam<SequenceCase> {};

TEST_P(LegacySequences, DecodeToScanCodes) {
    EXPECT_EQ(Decode(GetParam().bytes, false), GetParam().scans);
}

TEST_P(KittySequences, DecodeToScanCodes) {
    EXPECT_EQ(Decode(GetParam().bytes, true), GetParam().scans);
}

std::string CaseName(const testing::TestParamInfo<SequenceCase>& info) {
    std::string name;
    for (const char* c = info.param.name; *c; ++c) {
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Terminals, LegacySequences, testing::ValuesIn(LegacyCases), CaseName);
INSTANTIATE_TEST_SUITE_P(Terminals, KittySequences, testing::ValuesIn(KittyCases), CaseName);

TEST(TerminalInputBreak, CtrlCIsCtrlBreakInBothProtocols) {
    EXPECT_EQ(Decode("\x03", false), "BRK");
    EXPECT_EQ(Decode("\x1b[99;5u\x1b[99;5:3u", true), "BRK");
    // With Caps Lock and Num Lock on as well.
    EXPECT_EQ(Decode("\x1b[99;197u\x1b[99;197:3u", true), "BRK");
    // Plain c is a letter.
    EXPECT_EQ(Decode("\x1b[99u\x1b[99;1:3u", true), "2E AE");
    // Ctrl-Pause is Break.
    EXPECT_EQ(Decode("\x1b[57362;5u", true), "BRK");
}

TEST(TerminalInputBreak, CtrlZIsTheSuspendKeyInBothProtocols) {
    EXPECT_EQ(Decode("\x1a", false), "SUS");
    EXPECT_EQ(Decode("\x1b[122;5u\x1b[122;5:3u", true), "SUS");
    // A repeat of a held Ctrl-Z stops nothing more; plain z is a letter.
    EXPECT_EQ(Decode("\x1b[122;5u\x1b[122;5:2u\x1b[122;5:3u", true), "SUS");
    EXPECT_EQ(Decode("\x1b[122u\x1b[122;1:3u", true), "2C AC");
}

TEST(TerminalInputEscape, LoneEscIsTheKeyAfterTheTimeout) {
    TerminalInput in;
    TerminalInputReset(in, false);
    Feed(in, "\x1b", 1000);
    EXPECT_EQ(TerminalInputNextDeadline(in), 1000 + TerminalEscMicros);
    EXPECT_EQ(Describe(RunUntil(in, 1000, 1000 + TerminalEscMicros - 1)), "");
    const std::vector<Timed> events = RunUntil(in, 1000, 1000000);
    ASSERT_EQ(Describe(events), "01 81");
    EXPECT_EQ(events[0].at, 1000 + TerminalEscMicros);
}

TEST(TerminalInputEscape, SequenceSplitAcrossReadsIsNoEsc) {
    TerminalInput in;
    TerminalInputReset(in, false);
    Feed(in, "\x1b", 0);
    Feed(in, "[", 2000);
    Feed(in, "B", 4000);
    EXPECT_EQ(Describe(RunUntil(in, 4000, 1000000)), "E0 50 E0 D0");
}

TEST(TerminalInputEscape, EscEscIsTwoEscKeys) {
    EXPECT_EQ(Decode("\x1b\x1b", false), "01 81 01 81");
    // Esc and, later, a letter: the Esc comes first, on its own.
    TerminalInput in;
    TerminalInputReset(in, false);
    Feed(in, "\x1b", 0);
    Feed(in, "q", 200000);
    EXPECT_EQ(Describe(RunUntil(in, 200000, 2000000)), "01 81 10 90");
}

TEST(TerminalInputReplies, AnswersToTheHostsQueries) {
    struct ReplyCase {
        const char* bytes;
        TerminalReplyKind kind;
        int32_t values[4];
    };
    const ReplyCase cases[] = {
        {"\x1b[?62;22c", TerminalReplyKind::DeviceAttributes, {62, 0, 0, 0}},
        {"\x1b[?1;2c", TerminalReplyKind::DeviceAttributes, {1, 0, 0, 0}},
        {"\x1b[?2026;2$y", TerminalReplyKind::ModeReport, {2026, 2, 0, 0}},
        {"\x1b[?2026;0$y", TerminalReplyKind::ModeReport, {2026, 0, 0, 0}},
        {"\x1b[?0u", TerminalReplyKind::KeyboardFlags, {0, 0, 0, 0}},
        {"\x1b[?11u", TerminalReplyKind::KeyboardFlags, {11, 0, 0, 0}},
        {"\x1b]4;1;rgb:aaaa/0000/0000\x1b\\", TerminalReplyKind::PaletteColour, {1, 170, 0, 0}},
        {"\x1b]4;15;rgb:ff/ff/ff\x07", TerminalReplyKind::PaletteColour, {15, 255, 255, 255}},
        {"\x1bP1$r0;38:2::1:2:3m\x1b\\", TerminalReplyKind::SgrReport, {1, 0, 0, 0}},
        {"\x1bP1$r0;38;5;16m\x1b\\", TerminalReplyKind::SgrReport, {0, 0, 0, 0}},
        {"\x1bP0$r\x1b\\", TerminalReplyKind::SgrReport, {0, 0, 0, 0}},
        // Ended by the 8-bit ST, and by its UTF-8 form from a terminal in UTF-8 mode.
        {"\x1b]4;5;rgb:aa/00/aa\x9c", TerminalReplyKind::PaletteColour, {5, 170, 0, 170}},
        {"\x1b]4;6;rgb:00/aa/aa\xc2\x9c", TerminalReplyKind::PaletteColour, {6, 0, 170, 170}},
        {"\x1bP1$r0;38:2::1:2:3m\x9c", TerminalReplyKind::SgrReport, {1, 0, 0, 0}},
        {"\x1bP1$r0;38:2::1:2:3m\xc2\x9c", TerminalReplyKind::SgrReport, {1, 0, 0, 0}},
        {"\x1b[0;0#Q", TerminalReplyKind::ColourStack, {0, 0, 0, 0}},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        TerminalInput in;
        TerminalInputReset(in, false);
        Feed(in, c.bytes, 0);
        TerminalEvent e;
        ASSERT_TRUE(TerminalInputTake(in, 0, e));
        EXPECT_EQ(e.kind, TerminalEventKind::Reply);
        EXPECT_EQ(e.reply, c.kind);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(e.values[i], c.values[i]) << i;
        EXPECT_FALSE(TerminalInputTake(in, 10000000, e));
    }
}

TEST(TerminalInputReplies, PaletteAnswersEndedByAnEscAloneAsUrxvtSends) {
    TerminalInput in;
    TerminalInputReset(in, false);
    Feed(in, "\x1b]4;2;rgb:0000/cdcd/0000\x1b\x1b]4;3;rgb:cdcd/cdcd/0000\x1b\x1b[?1;2c", 0);
    const int32_t wanted[][4] = {{2, 0, 205, 0}, {3, 205, 205, 0}};
    for (const auto& values : wanted) {
        TerminalEvent e;
        ASSERT_TRUE(TerminalInputTake(in, 0, e));
        EXPECT_EQ(e.reply, TerminalReplyKind::PaletteColour);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(e.values[i], values[i]) << i;
    }
    TerminalEvent e;
    ASSERT_TRUE(TerminalInputTake(in, 0, e));
    EXPECT_EQ(e.reply, TerminalReplyKind::DeviceAttributes);
}

// The terminal's kind and name: DA2's first two parameters, XTVERSION's first 16 bytes.
TEST(TerminalInputReplies, SecondaryAttributesAndName) {
    TerminalInput in;
    TerminalInputReset(in, false);
    Feed(in, "\x1b[>1;115;0c\x1bP>|Konsole 22.12.3 and more\x1b\\\x1bP>|st\x07", 0);
    TerminalEvent e;
    ASSERT_TRUE(TerminalInputTake(in, 0, e));
    EXPECT_EQ(e.reply, TerminalReplyKind::SecondaryAttributes);
    EXPECT_EQ(e.values[0], 1);
    EXPECT_EQ(e.values[1], 115);
    ASSERT_TRUE(TerminalInputTake(in, 0, e));
    EXPECT_EQ(e.reply, TerminalReplyKind::TerminalName);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(e.values), sizeof e.values),
              "Konsole 22.12.3 ");
    ASSERT_TRUE(TerminalInputTake(in, 0, e));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(e.values)), "st");
}

TEST(TerminalInputReplies, CursorReportOnlyWhileAskedFor) {
    TerminalInput in;
    TerminalInputReset(in, false);
    in.cursorReports = true;
    Feed(in, "\x1b[1;5R", 0);
    TerminalEvent e;
    ASSERT_TRUE(TerminalInputTake(in, 0, e));
    EXPECT_EQ(e.reply, TerminalReplyKind::CursorPosition);
    EXPECT_EQ(e.values[0], 1);
    EXPECT_EQ(e.values[1], 5);
    // Otherwise the same bytes are Ctrl-F3 of xterm.
    EXPECT_EQ(Decode("\x1b[1;5R", false), "1D 3D BD 9D");
}

TEST(TerminalInputReplies, RepliesAmongKeysAndOverlongStrings) {
    // A DA2 answer and an XTVERSION string are replies, no keys; a long OSC is skipped whole.
    std::string bytes =
        "\x1b[>41;379;0c\x1bP>|XTerm(379)\x1b\\\x1b]11;" + std::string(2000, 'x') + "\x07" + "j";
    EXPECT_EQ(Decode(bytes, false), "R7 R8 24 A4");
    // A string cut off by a new sequence.
    EXPECT_EQ(Decode("\x1b]4;1;rgb:\x1b[A", false), "E0 48 E0 C8");
    // Keys go on after a string ended by ST in 8 bits or in UTF-8; outside a string those
    // bytes are no keys. Within a string's text a 9Ch that continues a UTF-8 character (U+011C
    // and U+4E1C here) ends nothing.
    EXPECT_EQ(Decode("\x1b]l\x9cj\x1bP>|st\xc2\x9ck", false), "R8 24 A4 25 A5");
    EXPECT_EQ(Decode("\x9cj\xc2\x9ck", false), "24 A4 25 A5");
    EXPECT_EQ(Decode("\x1b]l\xc4\x9cj\xe4\xb8\x9ck\x07l", false), "26 A6");
}

// Windows Terminal's win32-input-mode: each key as the console's key event, with its scan
// code and whether it went down or up, is that key's make or break code (E0h-prefixed for an
// enhanced key), with or without the kitty protocol; a key that goes down again is a repeat.
TEST(TerminalInputWin32, KeyEventsAreMakeAndBreakCodes) {
    const SequenceCase cases[] = {
        {"down: press, repeat, release",
         "\x1b[40;80;0;1;256;1_\x1b[40;80;0;1;256;1_"
         "\x1b[40;80;0;0;256;1_",
         "E0 50 E0 50 E0 D0"},
        {"enter", "\x1b[13;28;13;1;0;1_\x1b[13;28;13;0;0;1_", "1C 9C"},
        {"escape", "\x1b[27;1;27;1;0;1_\x1b[27;1;27;0;0;1_", "01 81"},
        {"shift and a letter, each its own key",
         "\x1b[16;42;0;1;16;1_\x1b[65;30;65;1;16;1_"
         "\x1b[65;30;65;0;16;1_\x1b[16;42;0;0;0;1_",
         "2A 1E 9E AA"},
        {"page down with a repeat count", "\x1b[34;81;0;1;256;3_\x1b[34;81;0;0;256;1_",
         "E0 51 E0 D1"},
        {"a release without its press", "\x1b[40;80;0;0;256;1_", ""},
        {"Ctrl-C is Ctrl-Break",
         "\x1b[17;29;0;1;8;1_\x1b[67;46;3;1;8;1_\x1b[67;46;3;0;8;1_"
         "\x1b[17;29;0;0;0;1_",
         "BRK 1D 9D"}, // a break waits for no key
        {"Ctrl-Z suspends", "\x1b[90;44;26;1;8;1_\x1b[90;44;26;0;8;1_", "SUS"},
        {"Ctrl-Break (VK_CANCEL)", "\x1b[3;70;0;1;12;1_\x1b[3;70;0;0;12;1_", "BRK"},
        {"no scan code: the character, as a legacy key", "\x1b[0;0;97;1;0;1_\x1b[0;0;97;0;0;1_",
         "1E 9E"},
        // Their breaks would read as prefixes: taken as no scan code, and typing nothing.
        {"scan code 60h", "\x1b[;96;;1_\x1b[;96;;0_", ""},
        {"scan code 61h, enhanced", "\x1b[;97;;1;256_\x1b[;97;;0;256_", ""},
    };
    for (const SequenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Decode(c.bytes, false), c.scans);
        EXPECT_EQ(Decode(c.bytes, true), c.scans);
    }
}

// A PC program that reads port 60h once a frame, right after the retrace starts, as the scroll
// viewer does: which frames see a make code of `scan`.
std::vector<int64_t> FramesDown(const std::vector<Timed>& events, uint8_t scan, int64_t lastFrame) {
    std::vector<int64_t> frames;
    size_t next = 0;
    uint8_t port = 0;
    for (int64_t frame = 0; frame <= lastFrame; ++frame) {
        const int64_t read = FrameStart(frame) + 50;
        while (next < events.size() && events[next].event.due <= read) {
            if (events[next].event.kind == TerminalEventKind::Scan) port = events[next].event.scan;
            ++next;
        }
        if (port == scan) frames.push_back(frame);
    }
    return frames;
}

// Feeds arrivals of one sequence at the given times, running the decoder between them.
std::vector<Timed> Arrivals(const std::string& bytes, const std::vector<int64_t>& times, bool kitty,
                            int64_t until) {
    TerminalInput in;
    TerminalInputReset(in, kitty);
    std::vector<Timed> all;
    int64_t now = 0;
    for (int64_t t : times) {
        std::vector<Timed> part = RunUntil(in, now, t);
        all.insert(all.end(), part.begin(), part.end());
        now = std::max(now, t);
        Feed(in, bytes, t);
    }
    std::vector<Timed> part = RunUntil(in, now, until);
    all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(TerminalInputHolding, ATapIsSeenForExactlyOneFrame) {
    // Wherever in the frame the key arrives.
    const int64_t frame = FrameStart(10);
    for (int64_t offset : {int64_t{0}, int64_t{1}, int64_t{49}, int64_t{51}, int64_t{7000},
                           int64_t{14000}, int64_t{14280}, FrameStart(11) - frame - 1}) {
        SCOPED_TRACE(offset);
        const std::vector<Timed> events = Arrivals("\x1b[B", {frame + offset}, false, 2000000);
        EXPECT_EQ(FramesDown(events, 0x50, 140).size(), 1u);
    }
}

TEST(TerminalInputHolding, KittyTapInOneReadIsSeenForOneFrame) {
    // xdotool key: press and release in the same read.
    const std::vector<Timed> events =
        Arrivals("\x1b[B\x1b[1;1:3B", {FrameStart(3) + 9000}, true, 2000000);
    EXPECT_EQ(FramesDown(events, 0x50, 140).size(), 1u);
}

TEST(TerminalInputHolding, TwoTapsAreTwoFrames) {
    const std::vector<Timed> events = Arrivals("\x1b[B", {100000, 300000}, false, 2000000);
    EXPECT_EQ(FramesDown(events, 0x50, 140).size(), 2u);
}

// A terminal's own auto-repeat: the press, the first repeat after `delay`, then one every
// `period`, with `jitter` added to every other one, until `holdFor` has passed.
std::vector<int64_t> Typematic(int64_t start, int64_t delay, int64_t period, int64_t jitter,
                               int64_t holdFor) {
    std::vector<int64_t> times{start};
    int i = 0;
    for (int64_t t = start + delay; t <= start + holdFor; t += period, ++i) {
        times.push_back(t + ((i & 1) ? jitter : 0));
    }
    return times;
}

TEST(TerminalInputHolding, AHeldKeyIsDownEveryFrameAndStopsSoonAfterTheRepeatsStop) {
    struct RepeatCase {
        int64_t delay, period, jitter;
        int stopFrames; // the key is let go within this many frames of the last repeat
    };
    const RepeatCase cases[] = {
        {250000, 33333, 0, 5},    // fast settings
        {500000, 40000, 0, 6},    // X: 25 a second
        {660000, 40000, 6000, 6}, // with jitter
        {600000, 50000, 0, 7},    {400000, 30000, 9000, 6},
        {500000, 100000, 0, 13}, // a slow repeat rate: a slow stop
    };
    for (const RepeatCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.delay << "/" << c.period << "/" << c.jitter);
        const int64_t start = FrameStart(7) + 3000;
        const std::vector<int64_t> times = Typematic(start, c.delay, c.period, c.jitter, 2000000);
        const std::vector<Timed> events = Arrivals("\x1b[B", times, false, 5000000);
        const std::vector<int64_t> down = FramesDown(events, 0x50, 400);
        ASSERT_FALSE(down.empty());
        // From the second repeat on, the key is down in every frame.
        const int64_t steadyFrom = FrameAt(times[2]) + 1;
        const int64_t lastArrival = times.back();
        for (int64_t f = steadyFrom; FrameStart(f) < lastArrival; ++f) {
            EXPECT_TRUE(std::binary_search(down.begin(), down.end(), f)) << "frame " << f;
        }
        // Let go within a few frames of the last repeat.
        const int64_t released = down.back() + 1;
        EXPECT_LE(FrameStart(released) - lastArrival, FrameStart(c.stopFrames)) << released;
        // Before the repeats, the press was a tap.
        EXPECT_EQ(std::count_if(down.begin(), down.end(),
                                [&](int64_t f) { return FrameStart(f) < start + c.delay; }),
                  1);
    }
}

TEST(TerminalInputHolding, TheHoldEndsWithinHalfAnIntervalOfTheMissingRepeat) {
    struct IntervalCase {
        int64_t period;
        int64_t jitter; // added to every other repeat
    };
    const IntervalCase cases[] = {
        {16667, 0}, {25000, 0}, {33333, 0}, {40000, 0}, {50000, 0}, {33333, 8000}, {40000, 12000},
    };
    for (const IntervalCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.period << "/" << c.jitter);
        const int64_t start = FrameStart(9) + 5000;
        std::vector<int64_t> times = Typematic(start, 500000, c.period, c.jitter, 1500000);
        const std::vector<Timed> events = Arrivals("\x1b[B", times, false, 5000000);
        const std::vector<int64_t> down = FramesDown(events, 0x50, 400);
        ASSERT_FALSE(down.empty());
        // The repeat that does not come: from then on, at most two frames see the key down.
        const int64_t missing = times.back() + c.period;
        const auto late = std::count_if(down.begin(), down.end(),
                                        [&](int64_t f) { return FrameStart(f) + 50 > missing; });
        EXPECT_LE(late, 2);
        // And the key is let go within 1.5 intervals of the last repeat (two frames at least).
        int64_t released = 0;
        for (const Timed& t : events) {
            if (t.event.kind == TerminalEventKind::Scan && t.event.scan == 0xD0)
                released = t.event.due;
        }
        EXPECT_LE(released - times.back(),
                  std::max(c.period + c.period / 2 + c.jitter, TerminalHoldMinMicros));
    }
}

// Repeats made 30 (or 25) a second reach the reader each late by its own delay, drawn evenly
// from 0 to `jitter` (a network), in the order they were made; or every other one with the
// next (a multiplexer that hands two over in one read). One decoder takes three holds of 3 s,
// 2 s apart: the first hold learns the jitter, the next ones find it known. What the scroll
// viewer would see: the frames that miss the key while it is held (a stall), and the rows
// read after the moment the next repeat was due (the last arrival and an interval).
TEST(TerminalInputHolding, TheJitterIsLearnedSoThatAHoldDoesNotStall) {
    struct JitterCase {
        const char* name;
        int64_t period, jitter;
        bool pairs;
        int firstMissed; // frames missed in the first hold, at most
        int rowsAfter;   // rows read after the repeat was due, at most (every hold)
    };
    const JitterCase cases[] = {
        {"no jitter, 30 a second", 33333, 0, false, 0, 2},
        {"no jitter, 25 a second", 40000, 0, false, 0, 2},
        {"40 ms of jitter", 33333, 40000, false, 2, 4},
        {"80 ms of jitter", 33333, 80000, false, 3, 6},
        {"80 ms of jitter, 25 a second", 40000, 80000, false, 3, 6},
        {"two at a time, 30 a second", 33333, 0, true, 0, 4},
        {"two at a time, 25 a second", 40000, 0, true, 0, 4},
    };
    constexpr int64_t HoldFor = 3000000, Between = 2000000, Delay = 500000;
    for (const JitterCase& c : cases) {
        for (uint32_t seed = 1; seed <= 8; ++seed) {
            SCOPED_TRACE(testing::Message() << c.name << ", seed " << seed);
            uint32_t random = seed * 2654435761u;
            auto delay = [&] {
                random = random * 1664525u + 1013904223u;
                return c.jitter == 0 ? 0 : static_cast<int64_t>((random >> 8) % (c.jitter + 1));
            };
            std::vector<int64_t> times;
            std::vector<size_t> holdStarts;
            for (int hold = 0; hold < 3; ++hold) {
                const int64_t start = FrameStart(20) + 3000 + hold * (HoldFor + Between);
                holdStarts.push_back(times.size());
                std::vector<int64_t> made = Typematic(start, Delay, c.period, 0, HoldFor);
                int64_t last = 0;
                for (size_t i = 0; i < made.size(); ++i) {
                    int64_t at = made[i] + delay();
                    if (c.pairs && i >= 2 && i % 2 == 0 && i + 1 < made.size()) at = made[i + 1];
                    last = std::max(last, at); // in the order they were made
                    times.push_back(last);
                }
            }
            holdStarts.push_back(times.size());
            const std::vector<Timed> events =
                Arrivals("\x1b[B", times, false, times.back() + 2000000);
            const std::vector<int64_t> down = FramesDown(events, 0x50, FrameAt(times.back()) + 100);
            auto seen = [&](int64_t f) { return std::binary_search(down.begin(), down.end(), f); };
            for (int hold = 0; hold < 3; ++hold) {
                const int64_t steadyFrom = times[holdStarts[hold] + 2];
                const int64_t lastArrival = times[holdStarts[hold + 1] - 1];
                int missed = 0, after = 0;
                for (int64_t f = FrameAt(steadyFrom) + 1; FrameStart(f) + 50 <= lastArrival; ++f)
                    missed += !seen(f);
                for (int64_t f = FrameAt(lastArrival + c.period);
                     FrameStart(f) < lastArrival + TerminalHoldMaxMicros + c.period; ++f) {
                    if (FrameStart(f) + 50 > lastArrival + c.period) after += seen(f);
                }
                EXPECT_LE(missed, hold == 0 ? c.firstMissed : 0) << "hold " << hold;
                EXPECT_LE(after, c.rowsAfter) << "hold " << hold;
            }
        }
    }
}

TEST(TerminalInputHolding, AnotherKeyLetsTheHeldOneGoFirst) {
    TerminalInput in;
    TerminalInputReset(in, false);
    Feed(in, "\x1b[A", 0);
    Feed(in, "\x1b[A", 30000);
    Feed(in, "\x1b[A", 60000);
    Feed(in, "\x1b[B", 70000);
    const std::vector<Timed> events = RunUntil(in, 70000, 2000000);
    // Up tapped, then held by its repeats; its break comes before the make of Down.
    EXPECT_EQ(Describe(events), "E0 48 E0 C8 E0 48 E0 48 E0 C8 E0 50 E0 D0");
    for (size_t i = 1; i < events.size(); ++i) {
        EXPECT_LE(events[i - 1].event.due, events[i].event.due);
    }
}

TEST(TerminalInputHolding, KittyHoldFollowsTheTerminalsEvents) {
    TerminalInput in;
    TerminalInputReset(in, true);
    Feed(in, "\x1b[B", 0);
    // No repeat for half a second: the key stays down all the same.
    EXPECT_EQ(Describe(RunUntil(in, 0, 500000)), "E0 50");
    Feed(in, "\x1b[1;1:2B", 500000);
    Feed(in, "\x1b[1;1:3B", 520000);
    const std::vector<Timed> events = RunUntil(in, 520000, 2000000);
    ASSERT_EQ(Describe(events), "E0 50 E0 D0");
    EXPECT_EQ(events[3].event.due, 520000);
}

TEST(TerminalInputHolding, ReleaseAllLetsEveryKeyGo) {
    TerminalInput in;
    TerminalInputReset(in, true);
    Feed(in, "\x1b[57441u\x1b[A", 0);
    TerminalInputReleaseAll(in, 100000);
    EXPECT_EQ(Describe(RunUntil(in, 0, 2000000)), "2A E0 48 AA E0 C8");
    TerminalInputReset(in, false);
    Feed(in, "\x1b[A", 0);
    Feed(in, "\x1b[A", 30000);
    TerminalInputReleaseAll(in, 40000);
    EXPECT_EQ(Describe(RunUntil(in, 0, 2000000)), "E0 48 E0 C8 E0 48 E0 C8");
}

// Runs the decoder to its end, as a host that takes everything: what the PC saw.
ScanCodeStream Settle(TerminalInput& in, ScanCodeStream stream, int64_t from) {
    for (const Timed& t : RunUntil(in, from, INT64_MAX - 1)) ScanCodeStreamTake(stream, t.event);
    return stream;
}

std::string KittyPress(int code) {
    return "\x1b[" + std::to_string(code) + "u";
}
std::string KittyRelease(int code) {
    return "\x1b[" + std::to_string(code) + ";1:3u";
}

TEST(TerminalInputHolding, EveryKittyKeyHeldAtOnceIsLetGo) {
    // Twenty letters held together, more than a keyboard's usual rollover.
    std::string presses, releases;
    for (int c = 'a'; c < 'a' + 20; ++c) {
        presses += KittyPress(c);
        releases += KittyRelease(c);
    }
    for (bool releaseAll : {false, true}) {
        SCOPED_TRACE(releaseAll ? "release-all" : "their own releases");
        TerminalInput in;
        TerminalInputReset(in, true);
        ScanCodeStream pc;
        ScanCodeStreamReset(pc);
        Feed(in, presses, 0);
        for (const Timed& t : RunUntil(in, 0, 100000)) ScanCodeStreamTake(pc, t.event);
        EXPECT_EQ(ScanCodeStreamKeysDown(pc), 20);
        if (releaseAll) {
            TerminalInputReleaseAll(in, 100000);
        } else {
            Feed(in, releases, 100000);
        }
        EXPECT_TRUE(ScanCodeStreamSettled(Settle(in, pc, 100000)));
    }
}

TEST(TerminalInputHolding, KeyPressedBeforeCtrlIsLetGoWithCtrlHeld) {
    // c, then Ctrl, then c let go and Ctrl: no Break, and nothing stays down.
    EXPECT_EQ(Decode(KittyPress('c') + KittyPress(57442) + "\x1b[99;5:3u\x1b[57442;5:3u", true),
              "2E 1D AE 9D");
}

TEST(TerminalInputLimits, ReleaseAllIntoANearlyFullQueueLetsEveryKeyGo) {
    // Extended keys held (two bytes each to let go), then repeats of one of them until the
    // decoder takes no more: the host has not taken anything yet.
    const char* held[] = {"\x1b[A",      "\x1b[B",      "\x1b[C",      "\x1b[D",
                          "\x1b[H",      "\x1b[F",      "\x1b[5~",     "\x1b[6~",
                          "\x1b[2~",     "\x1b[3~",     "\x1b[57414u", "\x1b[57448u",
                          "\x1b[57449u", "\x1b[57444u", "\x1b[57450u"};
    for (bool kitty : {true, false}) {
        SCOPED_TRACE(kitty ? "kitty" : "legacy");
        TerminalInput in;
        TerminalInputReset(in, kitty);
        std::string bytes;
        if (kitty) {
            for (const char* key : held) bytes += key;
            // A pasted character too, held the inferred way with Shift.
            bytes += "Q";
        }
        for (int i = 0; i < 400; ++i) bytes += kitty ? "\x1b[1;1:2A" : "\x1b[1;8A";
        const size_t taken = TerminalInputFeed(in, reinterpret_cast<const uint8_t*>(bytes.data()),
                                               bytes.size(), 1000);
        ASSERT_LT(taken, bytes.size());
        TerminalInputReleaseAll(in, 2000);
        ScanCodeStream pc;
        ScanCodeStreamReset(pc);
        pc = Settle(in, pc, 2000);
        EXPECT_FALSE(pc.broken);
        EXPECT_FALSE(pc.prefix);
        EXPECT_EQ(ScanCodeStreamKeysDown(pc), 0);
    }
}

TEST(TerminalInputEscape, KittySequenceSplitAfterAPauseIsStillTheKey) {
    // Down held, and its release arrives in two reads some time apart.
    struct SplitCase {
        const char* first;
        const char* rest;
        int64_t pause;
    };
    const SplitCase cases[] = {
        {"\x1b", "[1;1:3B", TerminalEscMicros + 10000},
        {"\x1b", "[1;1:3B", 3 * TerminalStaleMicros},
        {"\x1b[1;1", ":3B", 3 * TerminalStaleMicros},
        {"\x1b[", "1;1:3B", TerminalEscMicros + 10000},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << testing::PrintToString(std::string(c.first)) << " " << c.pause);
        TerminalInput in;
        TerminalInputReset(in, true);
        Feed(in, "\x1b[B", 0);
        std::vector<Timed> events = RunUntil(in, 0, 100000);
        Feed(in, c.first, 100000);
        std::vector<Timed> part = RunUntil(in, 100000, 100000 + c.pause);
        events.insert(events.end(), part.begin(), part.end());
        Feed(in, c.rest, 100000 + c.pause);
        part = RunUntil(in, 100000 + c.pause, 100000 + c.pause + 2 * TerminalStaleMicros);
        events.insert(events.end(), part.begin(), part.end());
        EXPECT_EQ(Describe(events), "E0 50 E0 D0");
    }
}

TEST(TerminalInputReplies, AnOverlongStringCutOffByAKeyLetsTheKeyThrough) {
    // An unterminated DCS longer than the decoder keeps, then a key right after it.
    const std::string bytes = "\x1bP" + std::string(TerminalSequenceCapacity + 50, 'x');
    EXPECT_EQ(Decode(bytes + "\x1b[A", false), "E0 48 E0 C8");
    EXPECT_EQ(Decode(bytes + "\x1b[A\x1b[1;1:3A", true), "E0 48 E0 C8");
}

TEST(TerminalInputLimits, AFloodIsTakenInPartsWithNothingLost) {
    TerminalInput in;
    TerminalInputReset(in, false);
    const std::string flood(20000, 'a');
    size_t done = 0;
    int makes = 0, breaks = 0, rounds = 0;
    while (done < flood.size()) {
        const size_t taken = TerminalInputFeed(
            in, reinterpret_cast<const uint8_t*>(flood.data()) + done, flood.size() - done, 0);
        ASSERT_GT(taken, 0u);
        done += taken;
        ++rounds;
        TerminalEvent e;
        while (TerminalInputTake(in, 0, e)) makes += e.scan == 0x1E;
    }
    for (const Timed& t : RunUntil(in, 0, 2000000)) {
        makes += t.event.scan == 0x1E;
        breaks += t.event.scan == 0x9E;
    }
    EXPECT_GT(rounds, 1);
    EXPECT_EQ(makes, 20000);
    EXPECT_EQ(breaks, 1);
}

TEST(TerminalInputLimits, ArbitraryBytesGiveWellFormedScanCodes) {
    for (bool kitty : {false, true}) {
        TerminalInput in;
        TerminalInputReset(in, kitty);
        uint32_t seed = 12345;
        int64_t now = 0;
        bool prefix = false;
        for (int round = 0; round < 2000; ++round) {
            uint8_t chunk[64];
            const int length = static_cast<int>(seed % 64) + 1;
            for (int i = 0; i < length; ++i) {
                seed = seed * 1103515245u + 12345u;
                // Mostly the bytes of escape sequences, to reach deep into the parser.
                const char alphabet[] = "\x1b[;:?$#~uABPO0123456789\x07\\]\x03\r";
                chunk[i] = (seed >> 24) < 200 ? static_cast<uint8_t>(alphabet[(seed >> 8) % 29])
                                              : static_cast<uint8_t>(seed >> 16);
            }
            now += (seed >> 4) % 30000;
            size_t done = 0;
            while (done < static_cast<size_t>(length)) {
                const size_t taken =
                    TerminalInputFeed(in, chunk + done, static_cast<size_t>(length) - done, now);
                done += taken;
                // A full queue drains as its events come due.
                if (taken == 0) now = std::max(now, TerminalInputNextDeadline(in));
                TerminalEvent e;
                int64_t lastDue = INT64_MIN;
                while (TerminalInputTake(in, now, e)) {
                    if (e.kind != TerminalEventKind::Scan) continue;
                    EXPECT_GE(e.due, lastDue);
                    lastDue = e.due;
                    // An E0h prefix is followed by a key, never by another prefix.
                    if (prefix) {
                        EXPECT_NE(e.scan, 0xE0);
                    }
                    prefix = e.scan == 0xE0;
                }
            }
        }
        // In the end every key is let go.
        TerminalInputReleaseAll(in, now);
        RunUntil(in, now, now + 10000000);
        EXPECT_EQ(TerminalInputNextDeadline(in), INT64_MAX);
    }
}

// Typed text without two equal characters in a row, so that each is a key of its own.
std::string Typed(size_t length) {
    const std::string letters = "abcdefghijklmnopqrstuvwxyz";
    std::string text;
    while (text.size() < length) text += letters;
    text.resize(length);
    return text;
}

TEST(TerminalInputLimits, KeysBeyondThePcsBufferAreDroppedAndCtrlCIsNotHeldBack) {
    struct FloodCase {
        const char* name;
        bool kitty;
        std::string keys;
    };
    std::string kittyTaps;
    for (int i = 0; i < 200; ++i) {
        const int c = 'a' + i % 26;
        kittyTaps += KittyPress(c) + KittyRelease(c);
    }
    const FloodCase cases[] = {
        {"legacy, 8000 bytes typed at once", false, Typed(8000)},
        {"legacy, arrow keys", false,
         [] {
             std::string keys;
             for (int i = 0; i < 500; ++i) keys += i % 2 ? "\x1b[A" : "\x1b[B";
             return keys;
         }()},
        {"kitty, 200 taps in one read", true, kittyTaps},
    };
    for (const FloodCase& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalInput in;
        TerminalInputReset(in, c.kitty);
        const std::string bytes = c.keys + "\x03";
        // All of it is taken in one go, and the break is there at once.
        EXPECT_EQ(TerminalInputFeed(in, reinterpret_cast<const uint8_t*>(bytes.data()),
                                    bytes.size(), 1000),
                  bytes.size());
        TerminalEvent e;
        ASSERT_TRUE(TerminalInputTake(in, 1000, e));
        EXPECT_EQ(e.kind, TerminalEventKind::CtrlBreak);
        // The keys: as many as the PC's buffer holds, each let go again.
        ScanCodeStream pc;
        ScanCodeStreamReset(pc);
        int presses = 0;
        for (const Timed& t : RunUntil(in, 1000, 10000000)) {
            ScanCodeStreamTake(pc, t.event);
            presses += t.event.kind == TerminalEventKind::Scan && t.event.scan < 0x80 &&
                       t.event.scan != 0x2A;
        }
        EXPECT_EQ(presses, TerminalKeysAhead);
        EXPECT_TRUE(ScanCodeStreamSettled(pc));
    }
}

TEST(TerminalInputPaste, ABracketedPasteIsDroppedWhole) {
    const std::string begin = "\x1b[200~", end = "\x1b[201~";
    struct PasteCase {
        const char* name;
        bool kitty;
        std::vector<std::string> reads; // 10 ms apart
        const char* keys;
    };
    const PasteCase cases[] = {
        {"text, keys and controls",
         false,
         {begin + "hello\r\x1b[B\x1bOA\x03\x1a\x1b" + end + "j"},
         "24 A4"},
        {"in pieces, split inside its markers",
         false,
         {"\x1b[20", "0~" + Typed(3000), Typed(3000) + "\x1b[2", "01~j"},
         "24 A4"},
        {"from a kitty terminal", true, {begin + "\x1b[13u" + Typed(50) + end}, ""},
        {"a key held before it is let go within it",
         true,
         {"\x1b[1;1B", begin + "x\x1b[1;1:3B" + end},
         "E0 50 E0 D0"},
        {"never ended: over once the terminal is quiet",
         false,
         {begin + "abc", "", "", "", "", "", "", "", "", "", "", "", "", "j"},
         ""},
    };
    for (const PasteCase& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalInput in;
        TerminalInputReset(in, c.kitty);
        std::vector<Timed> events;
        int64_t now = 7000000; // well into the run
        for (const std::string& read : c.reads) {
            // Each read is taken whole: a paste fills no queue.
            ASSERT_EQ(TerminalInputFeed(in, reinterpret_cast<const uint8_t*>(read.data()),
                                        read.size(), now),
                      read.size());
            const std::vector<Timed> part = RunUntil(in, now, now + 10000);
            events.insert(events.end(), part.begin(), part.end());
            now += 10000;
        }
        const std::vector<Timed> rest = RunUntil(in, now, now + 2000000);
        events.insert(events.end(), rest.begin(), rest.end());
        EXPECT_EQ(Describe(events), c.keys);
    }
    // A paste left unended takes the keys typed a second after its last byte.
    TerminalInput in;
    TerminalInputReset(in, false);
    Feed(in, begin + "abc", 0);
    Feed(in, "j", TerminalPasteStaleMicros + 1);
    EXPECT_EQ(Describe(RunUntil(in, TerminalPasteStaleMicros + 1, 5000000)), "24 A4");
}

} // namespace
