// Reading and writing the picture files that artists and writers produce: ANSI art (.ans),
// BinaryText (.bin, 160 bytes a row), XBin (.xb) and plain text (.txt, .asc, .nfo, .diz), each
// with its optional SAUCE record, into rows of 80 character and attribute cells as the reader
// shows them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr int ArtColumns = 80;
inline constexpr int ArtRowBytes = 160;
// No picture this reader could show comes near this; it bounds what a damaged file can ask for.
inline constexpr int MaxArtRows = 10000;
inline constexpr uint8_t BlankCharacter = 0x20;
inline constexpr uint8_t BlankAttribute = 0x07;

// SAUCE data types and file types used here.
inline constexpr uint8_t SauceDataCharacter = 1;
inline constexpr uint8_t SauceFileAnsi = 1;
inline constexpr uint8_t SauceDataBinaryText = 5;
inline constexpr uint8_t SauceFlagIceColours = 0x01;

// The 128-byte record at the end of a file (and its comment lines before it). Strings are
// kept without their padding.
struct SauceRecord {
    bool present = false;
    std::string title, author, group, date;
    uint8_t dataType = 0, fileType = 0;
    uint16_t tInfo1 = 0, tInfo2 = 0, tInfo3 = 0, tInfo4 = 0;
    uint8_t flags = 0;
    std::vector<std::string> comments;
    std::string fontName;    // TInfoS, the font the art was drawn in ("IBM VGA" and so on)
    bool iceColours = false; // flags bit 0: bit 7 of an attribute means a bright background
    uint32_t fileSize = 0;
};

struct AnsiArt {
    std::vector<uint8_t>
        cells; // rows x 160 bytes: for each column the character, then the attribute
    int rows = 0;
    SauceRecord sauce;
    bool usesBlinkBit = false; // some cell has attribute bit 7 set
    std::vector<std::string> warnings;
    // What the publisher may want to hear about (ANSI art and plain text).
    int drawnRows = 0;    // rows the content itself reaches, before the SAUCE height
    int screenClears = 0; // ESC[2J over rows already drawn or cleared
    int clearedRows = 0;  // the rows those clears took away, screen after screen
};

// How the bytes of ANSI art and text are read: `Guess` takes a file for UTF-8 when it begins
// with a byte order mark, or when all its bytes are well-formed UTF-8 and some lie beyond
// ASCII (unless its SAUCE record names one of the PC's code page 437 fonts); otherwise, and
// with `Cp437`, every byte is a character of code page 437. UTF-8 characters are put back
// into code page 437, those it lacks as "?".
enum class TextEncoding { Guess, Cp437, Utf8 };

// How ReadAnsiArt takes art that clears the screen over what it drew (an animation, several
// screens in one file): by default as the screen shows it, what the last clear left; with
// `everyScreen`, each screen below the one before it, so that the body holds them all.
struct AnsiOptions {
    bool everyScreen = false;
    TextEncoding encoding = TextEncoding::Guess;
};

// Finds the SAUCE record (and its comments) at the end of `file`. Returns whether one is
// there; `contentSize` is the number of bytes before it and before the EOF mark (1Ah) that
// precedes it, or the whole file when there is none.
bool ReadSauce(const std::vector<uint8_t>& file, SauceRecord& sauce, size_t& contentSize);

// Interprets ANSI art the way the art editors do. False with a message when the file cannot
// be taken (a SAUCE width above 80, a picture past MaxArtRows).
bool ReadAnsiArt(const std::vector<uint8_t>& file, AnsiArt& art, std::string& error,
                 const AnsiOptions& options = {});

// BinaryText: character and attribute pairs, 160 bytes a row; the SAUCE record is stripped.
bool ReadBinaryText(const std::vector<uint8_t>& file, AnsiArt& art, std::string& error);

// XBin (.xb): its header, optional palette and font, and its image, plain or compressed, of
// 80 columns or fewer (narrower art is padded with blanks). A palette other than the PC's is
// shown through the nearest of the PC's colours, a font of its own is not used; both with a
// warning. False with a message for a damaged or over-wide file.
bool ReadXBin(const std::vector<uint8_t>& file, AnsiArt& art, std::string& error);

// Plain text (.txt, .asc, .nfo, .diz), code page 437 or UTF-8 as `encoding` says, every line a
// row in `attribute`.
bool ReadPlainText(const std::vector<uint8_t>& file, uint8_t attribute, AnsiArt& art,
                   std::string& error, TextEncoding encoding = TextEncoding::Guess);

// An .ans file with the SAUCE record of `art` (width 80, its rows as the number of lines) that
// reads back through ReadAnsiArt to the same cells. The characters 09h, 0Ah, 0Dh, 1Ah and 1Bh
// cannot stand in ANSI art as themselves; they are written as spaces, with a warning in
// `warnings` when it is given.
std::vector<uint8_t> WriteAnsiArt(const AnsiArt& art, std::vector<std::string>* warnings = nullptr);

// The cells as they are, 160 bytes a row, no SAUCE record.
std::vector<uint8_t> WriteBinaryText(const AnsiArt& art);

// The attribute an ANSI colour state gives on the PC: colours 0-7 in ANSI order (black, red,
// green, yellow, blue, magenta, cyan, white), bold brightens the foreground, blink sets bit 7.
uint8_t PcAttribute(int ansiForeground, int ansiBackground, bool bold, bool blink, bool reverse);
