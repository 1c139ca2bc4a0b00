// The ANSI art reader follows what the art editors do, since artists check their work in them:
// the cursor wraps as soon as the last column is written (no pending wrap), LF starts the next
// row at column 1, CR alone moves nothing, 1Ah ends the content, and sequences it does not
// interpret are skipped whole.
#include "tools/ansi/AnsiArt.h"

#include "hosts/common/Cp437.h"
#include "hosts/common/PcColours.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

constexpr size_t SauceSize = 128;
constexpr size_t CommentSize = 64;
constexpr uint8_t EofMark = 0x1A;
constexpr uint8_t Escape = 0x1B;
// ANSI colour order (black, red, green, yellow, blue, magenta, cyan, white) to the PC's
// (black, blue, green, cyan, red, magenta, brown, light grey); the mapping is its own inverse.
constexpr uint8_t AnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
// Parameter values beyond this mean nothing more on an 80-column canvas of MaxArtRows rows.
constexpr int MaxParameter = 1000000;

uint16_t Word16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t Word32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// A fixed-width SAUCE string: up to the first NUL, trailing spaces dropped.
std::string SauceString(const uint8_t* p, size_t width) {
    size_t length = 0;
    while (length < width && p[length] != 0) ++length;
    while (length > 0 && p[length - 1] == ' ') --length;
    return std::string(reinterpret_cast<const char*>(p), length);
}

void PutSauceString(std::vector<uint8_t>& out, const std::string& text, size_t width) {
    for (size_t i = 0; i < width; ++i)
        out.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : ' ');
}

void PutWord16(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void PutWord32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>((value >> (8 * i)) & 0xFF));
}

bool ScanBlinkBit(const std::vector<uint8_t>& cells) {
    for (size_t i = 1; i < cells.size(); i += 2) {
        if (cells[i] & 0x80) return true;
    }
    return false;
}

std::string RowLimitMessage() {
    return "the picture runs past " + std::to_string(MaxArtRows) + " rows";
}

// The canvas that ANSI art is drawn onto: 80 columns, as many rows as are written or cleared.
// Clearing many rows at once (ESC[J, ESC[1J, ESC[2J) only marks them, in a tree over the rows
// whose marks are handed down when a row is next touched, so that every byte of the art costs
// the same whatever the size of the canvas: art that moves far down and clears the screen over
// and over reads in time linear in its size.
struct Canvas {
    static constexpr int Leaves = 16384; // a power of two, at least MaxArtRows
    static_assert(Leaves >= MaxArtRows);
    static constexpr int16_t NoMark = -1;

    std::vector<uint8_t> cells;
    int usedRows = 0;       // rows up to the lowest one written or cleared
    int screenRows = 0;     // the same since the screen was last cleared whole (ESC[2J)
    int width = ArtColumns; // the columns a clear reaches
    bool overflow = false;
    // marks[1] covers every row, marks[n] has the halves 2n and 2n+1, leaves from Leaves on.
    // A mark is the attribute that every row below it was cleared with after what it holds.
    std::vector<int16_t> marks;

    void HandDown(size_t node) {
        if (marks[node] == NoMark) return;
        marks[2 * node] = marks[2 * node + 1] = marks[node];
        marks[node] = NoMark;
    }

    // Carries out the clear marked for `row`, if there is one.
    void Settle(int row) {
        if (marks.empty()) return;
        size_t node = 1;
        for (int span = Leaves / 2; span >= 1; span /= 2) {
            HandDown(node);
            node = 2 * node + ((row & span) != 0 ? 1 : 0);
        }
        if (marks[node] == NoMark) return;
        uint8_t* cells = this->cells.data() + static_cast<size_t>(row) * ArtRowBytes;
        for (int c = 0; c < width; ++c) {
            cells[c * 2] = BlankCharacter;
            cells[c * 2 + 1] = static_cast<uint8_t>(marks[node]);
        }
        marks[node] = NoMark;
    }

    void Mark(size_t node, int low, int high, int from, int to, uint8_t attribute) {
        if (to < low || high < from) return;
        if (from <= low && high <= to) {
            marks[node] = attribute;
            return;
        }
        HandDown(node);
        const int middle = low + (high - low) / 2;
        Mark(2 * node, low, middle, from, to, attribute);
        Mark(2 * node + 1, middle + 1, high, from, to, attribute);
    }

    uint8_t* Row(int row) {
        if (row >= MaxArtRows) {
            overflow = true;
            return nullptr;
        }
        if (row >= usedRows) {
            const size_t needed = static_cast<size_t>(row + 1) * ArtRowBytes;
            if (cells.size() < needed) {
                for (size_t i = cells.size(); i < needed; i += 2) {
                    cells.push_back(BlankCharacter);
                    cells.push_back(BlankAttribute);
                }
            }
            usedRows = row + 1;
        } else {
            Settle(row);
        }
        screenRows = std::max(screenRows, row + 1);
        return cells.data() + static_cast<size_t>(row) * ArtRowBytes;
    }

    void Clear(int row, int fromColumn, int toColumn, uint8_t attribute) {
        uint8_t* cells = Row(row);
        if (!cells) return;
        for (int c = fromColumn; c <= toColumn; ++c) {
            cells[c * 2] = BlankCharacter;
            cells[c * 2 + 1] = attribute;
        }
    }

    // Clears whole rows from `from` to `to` of those that exist; no row is added.
    void ClearRows(int from, int to, uint8_t attribute) {
        to = std::min(to, usedRows - 1);
        if (from > to) return;
        if (marks.empty()) marks.assign(2 * Leaves, NoMark);
        Mark(1, 0, Leaves - 1, from, to, attribute);
    }

    // Every marked clear carried out: the cells as the art leaves them.
    std::vector<uint8_t> Finish() {
        for (int r = 0; r < usedRows && !marks.empty(); ++r) Settle(r);
        return std::move(cells);
    }
};

// What the SGR codes a reader does not honour are, for the warning that names them.
const char* RenditionName(int code) {
    switch (code) {
    case 2:
        return "faint";
    case 3:
        return "italic";
    case 4:
        return "underline";
    case 8:
        return "concealed";
    case 9:
        return "crossed out";
    case 21:
        return "double underline";
    case 26:
        return "proportional spacing";
    case 51:
        return "framed";
    case 52:
        return "encircled";
    case 53:
        return "overlined";
    case 58:
        return "underline colour";
    case 73:
        return "superscript";
    case 74:
        return "subscript";
    default:
        break;
    }
    if (code >= 11 && code <= 20) return "another font";
    return nullptr;
}

// Codes that only undo what this reader never does (italic off, underline off, the first
// font...): taking them changes nothing, so they need no word.
bool UndoesNothingHere(int code) {
    return code == 10 || code == 23 || code == 24 || code == 28 || code == 29 || code == 50 ||
           code == 54 || code == 55 || code == 59 || code == 75;
}

struct AnsiState {
    int row = 0, column = 0;
    int savedRow = 0, savedColumn = 0;
    // ANSI colour numbers: 0-7 the ordinary colours, 8-15 their bright forms.
    int foreground = 7, background = 0;
    bool bold = false, blink = false, reverse = false;
    bool iceColours = false; // attribute bit 7 means a bright background
    int width = ArtColumns;
    int top = 0; // the first row of the screen being drawn: 0, or below the screens kept
    bool everyScreen = false;
    int screenClears = 0, clearedRows = 0;
    int mappedColours = 0;     // 38/48 colours turned into the nearest PC colour
    int ignoredColours = 0;    // ESC[...t colours beside the ordinary ones
    int dimmedBackgrounds = 0; // bright backgrounds without iCE colours
    int droppedRenditions = 0;
    std::vector<int> droppedCodes; // each code once, in the order met

    uint8_t Attribute() const {
        const int fg = reverse ? background : foreground;
        int bg = reverse ? foreground : background;
        // Without iCE colours bit 7 blinks, so a bright background shows in its normal colour.
        if (!iceColours) bg &= 7;
        return static_cast<uint8_t>(AnsiToPc[fg & 7] | (bold || fg >= 8 ? 0x08 : 0) |
                                    (AnsiToPc[bg & 7] << 4) | (blink || bg >= 8 ? 0x80 : 0));
    }

    void Drop(int code) {
        ++droppedRenditions;
        if (std::find(droppedCodes.begin(), droppedCodes.end(), code) == droppedCodes.end())
            droppedCodes.push_back(code);
    }
};

// The ANSI colour number (0-15) nearest to an 8-bit colour; `count` 8 keeps to the ordinary
// eight.
int NearestAnsiColour(int red, int green, int blue, int count) {
    const int pc = NearestPcColour(red, green, blue, count);
    return AnsiToPc[pc & 7] | (pc & 8); // the colour order's mapping is its own inverse
}

// The colour of a 256-colour index as 8-bit components: the xterm cube and grey ramp.
void IndexedColour(int index, int rgb[3]) {
    if (index >= 232) {
        rgb[0] = rgb[1] = rgb[2] = 8 + 10 * (index - 232);
        return;
    }
    static const int levels[6] = {0, 95, 135, 175, 215, 255};
    const int cube = index - 16;
    rgb[0] = levels[cube / 36];
    rgb[1] = levels[(cube / 6) % 6];
    rgb[2] = levels[cube % 6];
}

// 38 (foreground) or 48 (background) with 5;n or 2;r;g;b from `parameters[i]` on. Returns the
// number of values it used after the 38 or 48, and sets the colour when they make one.
size_t ExtendedColour(AnsiState& s, const std::vector<int>& parameters, size_t i) {
    const bool background = parameters[i] == 48;
    const size_t left = parameters.size() - i - 1;
    int colour = -1;
    size_t used = 0;
    if (left >= 2 && parameters[i + 1] == 5) {
        used = 2;
        const int index = parameters[i + 2];
        if (index < 16) {
            // The sixteen first indexes are the ordinary and bright colours themselves.
            colour = index;
            if (background && index >= 8 && !s.iceColours) ++s.dimmedBackgrounds;
        } else if (index < 256) {
            int rgb[3];
            IndexedColour(index, rgb);
            colour =
                NearestAnsiColour(rgb[0], rgb[1], rgb[2], background && !s.iceColours ? 8 : 16);
            ++s.mappedColours;
        }
    } else if (left >= 4 && parameters[i + 1] == 2) {
        used = 4;
        const int r = parameters[i + 2], g = parameters[i + 3], b = parameters[i + 4];
        if (r <= 255 && g <= 255 && b <= 255) {
            colour = NearestAnsiColour(r, g, b, background && !s.iceColours ? 8 : 16);
            ++s.mappedColours;
        }
    } else {
        // Cut short or of a kind no editor writes: the rest of the sequence is its values.
        used = left;
    }
    if (colour < 0) {
        s.Drop(parameters[i]);
    } else if (background) {
        s.background = colour;
    } else {
        s.foreground = colour;
    }
    return used;
}

void SelectGraphicRendition(AnsiState& s, const std::vector<int>& parameters) {
    for (size_t i = 0; i < parameters.size(); ++i) {
        const int p = parameters[i];
        if (p == 38 || p == 48) {
            i += ExtendedColour(s, parameters, i);
        } else if (p == 58) {
            // Underline colour: its values are no renditions of their own.
            s.Drop(p);
            if (i + 1 < parameters.size())
                i += parameters[i + 1] == 5 ? 2 : parameters[i + 1] == 2 ? 4 : 0;
        } else if (p == 0) {
            s.foreground = 7;
            s.background = 0;
            s.bold = s.blink = s.reverse = false;
        } else if (p == 1) {
            s.bold = true;
        } else if (p == 5 || p == 6) {
            s.blink = true; // the PC blinks at one rate
        } else if (p == 7) {
            s.reverse = true;
        } else if (p == 22) {
            s.bold = false;
        } else if (p == 25) {
            s.blink = false;
        } else if (p == 27) {
            s.reverse = false;
        } else if (p >= 30 && p <= 37) {
            s.foreground = p - 30;
        } else if (p == 39) {
            s.foreground = 7;
        } else if (p >= 40 && p <= 47) {
            s.background = p - 40;
        } else if (p == 49) {
            s.background = 0;
        } else if (p >= 90 && p <= 97) {
            s.foreground = p - 90 + 8;
        } else if (p >= 100 && p <= 107) {
            s.background = p - 100 + 8;
            if (!s.iceColours) ++s.dimmedBackgrounds;
        } else if (!UndoesNothingHere(p)) {
            s.Drop(p);
        }
    }
}

int Count(const std::vector<int>& parameters) {
    return parameters.empty() || parameters[0] == 0 ? 1 : parameters[0];
}

// Carries out one control sequence without private markers or intermediates. Returns false
// when it is not one this reader interprets.
bool ControlSequence(AnsiState& s, Canvas& canvas, uint8_t final,
                     const std::vector<int>& parameters) {
    const int mode = parameters.empty() ? 0 : parameters[0];
    switch (final) {
    case 'H':
    case 'f': {
        const int row = parameters.size() > 0 && parameters[0] > 0 ? parameters[0] : 1;
        const int column = parameters.size() > 1 && parameters[1] > 0 ? parameters[1] : 1;
        s.row = std::min(s.top + row - 1, MaxArtRows);
        s.column = std::min(column - 1, s.width - 1);
        return true;
    }
    case 'A':
        s.row = std::max(s.row - Count(parameters), s.top);
        return true;
    case 'B':
        s.row = std::min(s.row + Count(parameters), MaxArtRows);
        return true;
    case 'C':
        s.column = std::min(s.column + Count(parameters), s.width - 1);
        return true;
    case 'D':
        s.column = std::max(s.column - Count(parameters), 0);
        return true;
    case 's':
        s.savedRow = s.row;
        s.savedColumn = s.column;
        return true;
    case 'u':
        s.row = s.savedRow;
        s.column = s.savedColumn;
        return true;
    case 'm':
        // No value at all means 0: ESC[m resets like ESC[0m.
        SelectGraphicRendition(s, parameters.empty() ? std::vector<int>{0} : parameters);
        return true;
    case 'J': {
        const uint8_t attribute = s.Attribute();
        if (mode == 0) {
            canvas.Clear(s.row, s.column, s.width - 1, attribute);
            canvas.ClearRows(s.row + 1, canvas.usedRows - 1, attribute);
        } else if (mode == 1) {
            // The rows above the cursor exist from here on, cleared.
            if (!canvas.Row(s.row)) return true;
            canvas.ClearRows(s.top, s.row - 1, attribute);
            canvas.Clear(s.row, 0, s.column, attribute);
        } else if (mode == 2) {
            // As on the PC's console: the whole screen so far, and the cursor goes home. The
            // screens kept one below the other start a new one instead.
            // Only what this screen drew is lost: the rows an earlier clear took away are
            // blank already, however far down that screen reached.
            if (canvas.screenRows > s.top) {
                ++s.screenClears;
                s.clearedRows += canvas.screenRows - s.top;
            }
            if (s.everyScreen) {
                s.top = canvas.usedRows;
            } else {
                canvas.ClearRows(0, canvas.usedRows - 1, attribute);
            }
            canvas.screenRows = s.top;
            s.row = s.top;
            s.column = 0;
        } else {
            return false;
        }
        return true;
    }
    case 'K': {
        const uint8_t attribute = s.Attribute();
        if (mode == 0) {
            canvas.Clear(s.row, s.column, s.width - 1, attribute);
        } else if (mode == 1) {
            canvas.Clear(s.row, 0, s.column, attribute);
        } else if (mode == 2) {
            canvas.Clear(s.row, 0, s.width - 1, attribute);
        } else {
            return false;
        }
        return true;
    }
    case 't':
        // 24-bit colour for the foreground (1;r;g;b) or background (0;r;g;b), as some editors
        // write it beside the ordinary colours: nothing the PC can show.
        if (parameters.size() == 4 && parameters[0] <= 1) {
            ++s.ignoredColours;
            return true;
        }
        return false;
    default:
        return false;
    }
}

std::string Printable(const uint8_t* bytes, size_t length) {
    std::string text;
    for (size_t i = 0; i < length && i < 24; ++i) {
        const uint8_t b = bytes[i];
        if (b == Escape) {
            text += "ESC";
        } else if (b >= 0x20 && b < 0x7F) {
            text += static_cast<char>(b);
        } else {
            static const char hex[] = "0123456789ABCDEF";
            text += "<";
            text += hex[b >> 4];
            text += hex[b & 15];
            text += ">";
        }
    }
    if (length > 24) text += "...";
    return text;
}

void FinishArt(AnsiArt& art, std::vector<uint8_t> cells, int rows) {
    cells.resize(static_cast<size_t>(rows) * ArtRowBytes);
    art.cells = std::move(cells);
    art.rows = rows;
    art.usesBlinkBit = ScanBlinkBit(art.cells);
}

// The length of the well-formed UTF-8 sequence at `at` (1 for a byte below 80h), or 0.
size_t Utf8Length(const std::vector<uint8_t>& bytes, size_t at, size_t end) {
    uint32_t code = 0;
    return DecodeUtf8(bytes.data(), end, at, code);
}

// How the bytes of a text or ANSI file are taken: code page 437 byte for byte, or UTF-8 with
// each character put back into code page 437.
struct TextDecoding {
    bool utf8 = false;
    bool guessed = false;   // chosen by looking at the bytes, not asked for
    bool byteOrder = false; // the file begins with a byte order mark, left out
    size_t start = 0;       // where the content begins, after the mark
    int beyondAscii = 0;    // UTF-8 characters above U+007F
    int unmapped = 0;       // characters code page 437 lacks, or broken sequences, as "?"
    size_t firstUnmapped = 0;
};

// Whether a SAUCE font name is one of the PC's own code page 437 fonts ("IBM VGA", "IBM EGA",
// "IBM VGA50", ...; one with another code page names it: "IBM VGA 850").
bool NamesCp437Font(const std::string& font) {
    if (font.rfind("IBM ", 0) != 0) return false;
    const size_t space = font.find(' ', 4);
    return space == std::string::npos || font.compare(space + 1, std::string::npos, "437") == 0;
}

TextDecoding ChooseDecoding(const std::vector<uint8_t>& file, size_t size, TextEncoding asked,
                            const SauceRecord& sauce) {
    TextDecoding d;
    const bool mark = size >= 3 && file[0] == 0xEF && file[1] == 0xBB && file[2] == 0xBF;
    if (asked == TextEncoding::Cp437) return d;
    if (mark) {
        d.byteOrder = true;
        d.start = 3;
    }
    int beyond = 0;
    bool valid = true;
    for (size_t i = d.start; i < size && valid;) {
        const size_t length = Utf8Length(file, i, size);
        valid = length > 0;
        beyond += length > 1;
        i += std::max<size_t>(length, 1);
    }
    d.beyondAscii = beyond;
    if (asked == TextEncoding::Utf8 || mark) {
        d.utf8 = true;
    } else {
        // Art saved for the PC's own font says so in its SAUCE record; otherwise bytes that
        // are all well-formed UTF-8, some of them beyond ASCII, are taken as UTF-8.
        d.utf8 = valid && beyond > 0 && !(sauce.present && NamesCp437Font(sauce.fontName));
        d.guessed = d.utf8;
    }
    return d;
}

// The character at `i`: its code page 437 byte, and whether it stands for itself as a glyph
// (a UTF-8 character put back into code page 437) rather than for the byte as it is, which may
// be a control. `length` is how many bytes it took.
struct Character {
    uint8_t byte;
    bool glyph;
    size_t length;
};
Character NextCharacter(const std::vector<uint8_t>& file, size_t i, size_t size, TextDecoding& d) {
    const uint8_t b = file[i];
    if (!d.utf8 || b < 0x80) return {b, false, 1};
    uint32_t code = 0;
    const size_t length = DecodeUtf8(file.data(), size, i, code);
    if (length == 0) {
        if (d.unmapped++ == 0) d.firstUnmapped = i;
        return {'?', true, 1};
    }
    const int mapped = UnicodeToCp437(code);
    if (mapped < 0) {
        if (d.unmapped++ == 0) d.firstUnmapped = i;
        return {'?', true, length};
    }
    return {static_cast<uint8_t>(mapped), true, length};
}

// What a publisher should hear about the reading of the characters.
void DecodingWarnings(const TextDecoding& d, const std::vector<uint8_t>& file,
                      std::vector<std::string>& warnings) {
    if (d.guessed) {
        warnings.push_back("read as UTF-8: all its bytes are well-formed UTF-8, " +
                           std::to_string(d.beyondAscii) +
                           " character(s) beyond ASCII; encoding = \"cp437\" reads its bytes as "
                           "code page 437");
    }
    if (d.unmapped > 0) {
        const long line =
            1 + std::count(file.begin(),
                           file.begin() + static_cast<std::ptrdiff_t>(d.firstUnmapped),
                           static_cast<uint8_t>('\n'));
        warnings.push_back(std::to_string(d.unmapped) +
                           " character(s) have no place in code page 437 and became \"?\", the "
                           "first on line " +
                           std::to_string(line));
    }
}

} // namespace

uint8_t PcAttribute(int ansiForeground, int ansiBackground, bool bold, bool blink, bool reverse) {
    const int fg = reverse ? ansiBackground : ansiForeground;
    const int bg = reverse ? ansiForeground : ansiBackground;
    return static_cast<uint8_t>(AnsiToPc[fg & 7] | (bold ? 0x08 : 0) | (AnsiToPc[bg & 7] << 4) |
                                (blink ? 0x80 : 0));
}

bool ReadSauce(const std::vector<uint8_t>& file, SauceRecord& sauce, size_t& contentSize) {
    sauce = SauceRecord{};
    contentSize = file.size();
    if (file.size() < SauceSize) return false;
    const size_t at = file.size() - SauceSize;
    const uint8_t* p = file.data() + at;
    if (std::memcmp(p, "SAUCE", 5) != 0) return false;
    sauce.present = true;
    sauce.title = SauceString(p + 7, 35);
    sauce.author = SauceString(p + 42, 20);
    sauce.group = SauceString(p + 62, 20);
    sauce.date = SauceString(p + 82, 8);
    sauce.fileSize = Word32(p + 90);
    sauce.dataType = p[94];
    sauce.fileType = p[95];
    sauce.tInfo1 = Word16(p + 96);
    sauce.tInfo2 = Word16(p + 98);
    sauce.tInfo3 = Word16(p + 100);
    sauce.tInfo4 = Word16(p + 102);
    sauce.fontName = SauceString(p + 106, 22);
    const size_t commentLines = p[104];
    sauce.flags = p[105];
    sauce.iceColours = (sauce.flags & SauceFlagIceColours) != 0;
    size_t end = at;
    const size_t commentBlock = 5 + commentLines * CommentSize;
    if (commentLines > 0 && at >= commentBlock &&
        std::memcmp(file.data() + at - commentBlock, "COMNT", 5) == 0) {
        end = at - commentBlock;
        for (size_t line = 0; line < commentLines; ++line) {
            sauce.comments.push_back(
                SauceString(file.data() + end + 5 + line * CommentSize, CommentSize));
        }
    }
    if (end > 0 && file[end - 1] == EofMark) --end;
    contentSize = end;
    return true;
}

bool ReadAnsiArt(const std::vector<uint8_t>& file, AnsiArt& art, std::string& error,
                 const AnsiOptions& options) {
    art = AnsiArt{};
    size_t size = 0;
    ReadSauce(file, art.sauce, size);
    AnsiState s;
    s.everyScreen = options.everyScreen;
    s.iceColours = art.sauce.present && art.sauce.iceColours;
    TextDecoding decoding = ChooseDecoding(file, size, options.encoding, art.sauce);
    int sauceRows = 0;
    if (art.sauce.present && art.sauce.dataType == SauceDataCharacter) {
        if (art.sauce.tInfo1 > ArtColumns) {
            error = "the SAUCE record gives a width of " + std::to_string(art.sauce.tInfo1) +
                    " columns; the screen has " + std::to_string(ArtColumns);
            return false;
        }
        if (art.sauce.tInfo1 > 0) s.width = art.sauce.tInfo1;
        sauceRows = art.sauce.tInfo2;
        if (sauceRows > MaxArtRows) {
            error = "the SAUCE record gives " + std::to_string(sauceRows) + " lines; " +
                    RowLimitMessage() + " allowed";
            return false;
        }
    }
    Canvas canvas;
    canvas.width = s.width;
    const uint8_t* data = file.data();
    int skipped = 0;
    std::string firstSkipped;
    auto skip = [&](size_t from, size_t to) {
        if (skipped++ == 0) firstSkipped = Printable(data + from, to - from);
    };
    // A sequence that the byte at `to` breaks off: that byte is named, as it is then taken
    // on its own (a lone ESC before a high byte would otherwise read as "ESC" alone).
    auto skipBrokenOff = [&](size_t from, size_t to) {
        const bool first = skipped == 0;
        skip(from, to);
        if (first) firstSkipped += ", broken off by " + Printable(data + to, 1);
    };
    int strings = 0;
    std::string firstString;
    size_t unendedString = 0; // the bytes a string without its end took, to the end
    size_t i = decoding.start;
    while (i < size && !canvas.overflow) {
        const uint8_t b = data[i];
        if (b == EofMark) break;
        if (b == '\n') {
            s.row = std::min(s.row + 1, MaxArtRows);
            s.column = 0;
            ++i;
        } else if (b == '\r') {
            ++i;
        } else if (b == '\t') {
            s.column = std::min((s.column / 8 + 1) * 8, s.width - 1);
            ++i;
        } else if (b == Escape) {
            if (i + 1 >= size) break;
            const uint8_t next = data[i + 1];
            if (next == ']' || next == 'P' || next == '_' || next == '^' || next == 'X') {
                // A control string (OSC, DCS, APC, PM, SOS: links, titles, fonts, pictures)
                // is nothing to draw: it runs to its end, BEL, ST (ESC \ or 9Ch) or CAN, and
                // SUB or another ESC breaks it off.
                size_t j = i + 2;
                size_t end = size;
                while (j < size) {
                    const uint8_t c = data[j];
                    if (c == 0x07 || c == 0x18) {
                        end = j + 1;
                        break;
                    }
                    if (c == EofMark) {
                        end = j;
                        break;
                    }
                    if (c == Escape) {
                        end = j + 1 < size && data[j + 1] == '\\' ? j + 2 : j;
                        break;
                    }
                    // ST itself: the byte 9Ch, or its UTF-8 form C2h 9Ch.
                    if (c == 0x9C && (!decoding.utf8 || (j > i + 2 && data[j - 1] == 0xC2))) {
                        end = j + 1;
                        break;
                    }
                    ++j;
                }
                if (strings++ == 0) firstString = Printable(data + i, end - i);
                if (j >= size) unendedString = size - i;
                i = end;
            } else if (next == '[') {
                // Control sequence: parameter bytes, intermediate bytes, one final byte.
                size_t j = i + 2;
                std::vector<int> parameters;
                bool plain = true; // digits and ';' only
                int value = -1;
                while (j < size && data[j] >= 0x30 && data[j] <= 0x3F) {
                    const uint8_t c = data[j];
                    if (c >= '0' && c <= '9') {
                        value = std::min((value < 0 ? 0 : value) * 10 + (c - '0'), MaxParameter);
                    } else if (c == ';') {
                        parameters.push_back(value < 0 ? 0 : value);
                        value = -1;
                    } else {
                        plain = false;
                    }
                    ++j;
                }
                if (value >= 0 || !parameters.empty()) parameters.push_back(value < 0 ? 0 : value);
                while (j < size && data[j] >= 0x20 && data[j] <= 0x2F) {
                    plain = false;
                    ++j;
                }
                if (j >= size) {
                    skip(i, j);
                    break; // cut off by the end of the content
                }
                if (data[j] < 0x40 || data[j] > 0x7E) {
                    // Broken off by another byte: drop what came so far, then take that byte.
                    skipBrokenOff(i, j);
                    i = j;
                    continue;
                }
                if (!plain || !ControlSequence(s, canvas, data[j], parameters)) skip(i, j + 1);
                i = j + 1;
            } else if (next == '7') {
                s.savedRow = s.row;
                s.savedColumn = s.column;
                i += 2;
            } else if (next == '8') {
                s.row = s.savedRow;
                s.column = s.savedColumn;
                i += 2;
            } else if (next < 0x20) {
                skipBrokenOff(i, i + 1);
                i += 1; // a lone ESC; the control after it counts on its own
            } else {
                // Intermediate bytes and one final byte, 30h-7Eh; any other byte breaks the
                // sequence off and then counts on its own.
                size_t j = i + 1;
                while (j < size && data[j] >= 0x20 && data[j] <= 0x2F) ++j;
                if (j < size && data[j] >= 0x30 && data[j] <= 0x7E) {
                    skip(i, j + 1);
                    i = j + 1;
                } else if (j < size) {
                    skipBrokenOff(i, j);
                    i = j;
                } else {
                    skip(i, j);
                    i = j;
                }
            }
        } else {
            // Every other byte is a character, 00h-1Fh included: the PC shows them as glyphs.
            const Character character = NextCharacter(file, i, size, decoding);
            uint8_t* row = canvas.Row(s.row);
            if (!row) break;
            row[s.column * 2] = character.byte;
            row[s.column * 2 + 1] = s.Attribute();
            if (++s.column >= s.width) {
                s.column = 0;
                s.row = std::min(s.row + 1, MaxArtRows);
            }
            i += character.length;
        }
    }
    if (canvas.overflow) {
        error = RowLimitMessage();
        return false;
    }
    if (skipped > 0) {
        art.warnings.push_back("skipped " + std::to_string(skipped) +
                               " escape sequence(s) that have no meaning here, the first " +
                               firstSkipped);
    }
    if (strings > 0) {
        art.warnings.push_back(
            "skipped " + std::to_string(strings) +
            " control string(s) (OSC, DCS, APC, PM or SOS: links, titles, fonts), each whole to "
            "its end, the first " +
            firstString +
            (unendedString > 0 ? "; the last has no end and took the " +
                                     std::to_string(unendedString) + " bytes to the end of the art"
                               : std::string()));
    }
    if (s.mappedColours > 0) {
        art.warnings.push_back(
            std::to_string(s.mappedColours) +
            " 256-colour or 24-bit colour(s) (SGR 38 and 48) shown as the nearest of the PC's 16 "
            "colours" +
            (s.iceColours ? std::string()
                          : ", backgrounds as the nearest of its 8 (the art does not ask for iCE "
                            "colours)"));
    }
    if (s.dimmedBackgrounds > 0) {
        art.warnings.push_back(
            std::to_string(s.dimmedBackgrounds) +
            " bright background(s) (SGR 100-107, or 48;5 with 8-15) shown in their normal "
            "colour: without iCE colours in its SAUCE record the art has the PC's 8 backgrounds");
    }
    if (s.ignoredColours > 0) {
        art.warnings.push_back(std::to_string(s.ignoredColours) +
                               " 24-bit colour sequence(s) ESC[...t left out: the picture shows "
                               "the ordinary colours written beside them");
    }
    if (s.droppedRenditions > 0) {
        std::string codes;
        constexpr size_t Named = 8;
        for (size_t k = 0; k < s.droppedCodes.size() && k < Named; ++k) {
            const char* what = RenditionName(s.droppedCodes[k]);
            codes += (k == 0 ? "" : ", ") + std::to_string(s.droppedCodes[k]) +
                     (what ? std::string(" (") + what + ")" : std::string());
        }
        if (s.droppedCodes.size() > Named) codes += ", ...";
        art.warnings.push_back(std::to_string(s.droppedRenditions) +
                               " SGR code(s) that the PC's text screen has no form for were left "
                               "out: " +
                               codes);
    }
    DecodingWarnings(decoding, file, art.warnings);
    art.drawnRows = canvas.usedRows;
    art.screenClears = s.screenClears;
    art.clearedRows = s.clearedRows;
    const int rows = std::max(canvas.usedRows, sauceRows);
    std::vector<uint8_t> cells = canvas.Finish();
    while (cells.size() < static_cast<size_t>(rows) * ArtRowBytes) {
        cells.push_back(BlankCharacter);
        cells.push_back(BlankAttribute);
    }
    FinishArt(art, std::move(cells), rows);
    return true;
}

bool ReadBinaryText(const std::vector<uint8_t>& file, AnsiArt& art, std::string& error) {
    art = AnsiArt{};
    size_t size = 0;
    ReadSauce(file, art.sauce, size);
    if (art.sauce.present && art.sauce.dataType == SauceDataBinaryText && art.sauce.fileType != 0 &&
        art.sauce.fileType * 2 != ArtColumns) {
        error = "the SAUCE record gives a BinaryText width of " +
                std::to_string(art.sauce.fileType * 2) + " columns; only " +
                std::to_string(ArtColumns) + " can be shown";
        return false;
    }
    if (size % ArtRowBytes != 0) {
        error = std::to_string(size) + " bytes of cells are not a whole number of " +
                std::to_string(ArtRowBytes) + "-byte rows";
        return false;
    }
    const size_t rows = size / ArtRowBytes;
    if (rows > static_cast<size_t>(MaxArtRows)) {
        error = RowLimitMessage();
        return false;
    }
    FinishArt(art,
              std::vector<uint8_t>(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(size)),
              static_cast<int>(rows));
    return true;
}

bool ReadXBin(const std::vector<uint8_t>& file, AnsiArt& art, std::string& error) {
    art = AnsiArt{};
    size_t size = 0;
    ReadSauce(file, art.sauce, size);
    constexpr size_t HeaderSize = 11;
    constexpr uint8_t FlagPalette = 0x01, FlagFont = 0x02, FlagCompressed = 0x04,
                      FlagNonBlink = 0x08, Flag512Characters = 0x10;
    if (file.size() < HeaderSize || std::memcmp(file.data(), "XBIN\x1A", 5) != 0) {
        error = "not an XBin file: it does not begin with \"XBIN\" and 1Ah";
        return false;
    }
    const int width = Word16(file.data() + 5);
    const int height = Word16(file.data() + 7);
    const int fontHeight = file[9];
    const uint8_t flags = file[10];
    if (width > ArtColumns) {
        error = "the XBin is " + std::to_string(width) + " columns wide; the screen has " +
                std::to_string(ArtColumns);
        return false;
    }
    if (width == 0 && height > 0) {
        error = "the XBin is 0 columns wide but " + std::to_string(height) + " rows high";
        return false;
    }
    if (height > MaxArtRows) {
        error =
            "the XBin has " + std::to_string(height) + " rows; " + RowLimitMessage() + " allowed";
        return false;
    }
    size_t at = HeaderSize;
    uint8_t palette[16][3];
    std::memcpy(palette, StandardPcColours, sizeof palette);
    if (flags & FlagPalette) {
        if (file.size() < at + 48) {
            error = "the XBin's palette is cut short";
            return false;
        }
        for (int c = 0; c < 16; ++c) {
            for (int k = 0; k < 3; ++k) palette[c][k] = file[at + c * 3 + k] & 63;
        }
        at += 48;
    }
    if (flags & FlagFont) {
        if (fontHeight < 1 || fontHeight > 32) {
            error = "the XBin's font is " + std::to_string(fontHeight) +
                    " pixel rows high; 1 to 32 are possible";
            return false;
        }
        const size_t glyphs = (flags & Flag512Characters) ? 512 : 256;
        if (file.size() < at + glyphs * static_cast<size_t>(fontHeight)) {
            error = "the XBin's font is cut short";
            return false;
        }
        at += glyphs * static_cast<size_t>(fontHeight);
        art.warnings.push_back(
            "carries a font of its own (" + std::to_string(glyphs) + " characters, 8x" +
            std::to_string(fontHeight) + "): the reader draws every character with the PC's font" +
            ((flags & Flag512Characters)
                 ? std::string(", and the characters of the second half, chosen by attribute "
                               "bit 3, as those of the first")
                 : std::string()));
    }
    // The cells: whole ones only, from the header's columns into rows of 80.
    const size_t cellCount = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::vector<uint8_t> cells;
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < ArtColumns; ++c) {
            cells.push_back(BlankCharacter);
            cells.push_back(BlankAttribute);
        }
    }
    const size_t end = std::max(size, at); // the image ends where a SAUCE record begins
    size_t done = 0;
    auto put = [&](uint8_t ch, uint8_t attribute) {
        uint8_t* cell = cells.data() + (done / static_cast<size_t>(width)) * ArtRowBytes +
                        (done % static_cast<size_t>(width)) * 2;
        cell[0] = ch;
        cell[1] = attribute;
        ++done;
    };
    auto cutShort = [&]() {
        error = "the XBin's image ends after " + std::to_string(done) + " of its " +
                std::to_string(cellCount) + " cells";
        return false;
    };
    if (flags & FlagCompressed) {
        // Runs of 1 to 64 cells: a byte whose top bits tell what repeats (nothing, the
        // character, the attribute, both) and whose low six the length less one, then the
        // bytes that do not repeat once a cell. A run may go on into the next row.
        while (done < cellCount) {
            if (at >= end) return cutShort();
            const uint8_t run = file[at++];
            const int kind = run >> 6;
            const size_t length = std::min<size_t>((run & 63) + 1, cellCount - done);
            uint8_t ch = 0, attribute = 0;
            if (kind == 1 || kind == 3) {
                if (at >= end) return cutShort();
                ch = file[at++];
            }
            if (kind == 2 || kind == 3) {
                if (at >= end) return cutShort();
                attribute = file[at++];
            }
            for (size_t k = 0; k < length; ++k) {
                const size_t need = (kind == 0 ? 2 : kind == 3 ? 0 : 1);
                if (at + need > end) return cutShort();
                if (kind == 0) {
                    ch = file[at];
                    attribute = file[at + 1];
                } else if (kind == 1) {
                    attribute = file[at];
                } else if (kind == 2) {
                    ch = file[at];
                }
                at += need;
                put(ch, attribute);
            }
        }
    } else {
        while (done < cellCount) {
            if (at + 2 > end) return cutShort();
            put(file[at], file[at + 1]);
            at += 2;
        }
    }
    const bool nonBlink = (flags & FlagNonBlink) != 0;
    if (nonBlink) art.sauce.iceColours = true;
    if (std::memcmp(palette, StandardPcColours, sizeof palette) != 0) {
        // Each colour of the art's own palette as the nearest of the PC's: a foreground among
        // the 16, a background among the 8 (the 16 when bit 7 is a bright background).
        uint8_t foreground[16], background[16];
        int differ = 0;
        for (int c = 0; c < 16; ++c) {
            const int r = Dac6To8(palette[c][0]), g = Dac6To8(palette[c][1]),
                      b = Dac6To8(palette[c][2]);
            foreground[c] = static_cast<uint8_t>(NearestPcColour(r, g, b, 16));
            background[c] = static_cast<uint8_t>(NearestPcColour(r, g, b, nonBlink ? 16 : 8));
            differ += std::memcmp(palette[c], StandardPcColours[c], 3) != 0;
        }
        for (size_t i = 1; i < cells.size(); i += 2) {
            const uint8_t a = cells[i];
            const int bg = nonBlink ? a >> 4 : (a >> 4) & 7;
            cells[i] = static_cast<uint8_t>(foreground[a & 15] | (background[bg] << 4) |
                                            (nonBlink ? 0 : a & 0x80));
        }
        art.warnings.push_back("carries a palette of its own (" + std::to_string(differ) +
                               " of its 16 colours differ from the PC's): each colour is shown "
                               "as the nearest of the PC's 16" +
                               (nonBlink ? std::string() : ", a background of its 8"));
    }
    art.drawnRows = height;
    FinishArt(art, std::move(cells), height);
    return true;
}

bool ReadPlainText(const std::vector<uint8_t>& file, uint8_t attribute, AnsiArt& art,
                   std::string& error, TextEncoding encoding) {
    art = AnsiArt{};
    size_t size = 0;
    ReadSauce(file, art.sauce, size);
    TextDecoding decoding = ChooseDecoding(file, size, encoding, art.sauce);
    std::vector<uint8_t> cells;
    int rows = 0, column = 0, line = 1;
    bool rowOpen = false;
    std::vector<int> wrappedLines; // the source lines wider than a row, each once
    auto openRow = [&]() {
        for (int c = 0; c < ArtColumns; ++c) {
            cells.push_back(BlankCharacter);
            cells.push_back(attribute);
        }
        ++rows;
        column = 0;
        rowOpen = true;
    };
    // Line ends, tabs and the end mark are bytes of the file; a UTF-8 character that code page
    // 437 draws with one of those bytes (a note, a circle, an arrow) is that glyph.
    for (size_t i = decoding.start; i < size && rows <= MaxArtRows;) {
        const Character character = NextCharacter(file, i, size, decoding);
        i += character.length;
        const uint8_t b = character.byte;
        if (!character.glyph) {
            if (b == EofMark) break;
            if (b == '\n') {
                if (!rowOpen) openRow();
                rowOpen = false;
                ++line;
                continue;
            }
            if (b == '\r') continue;
        }
        if (!rowOpen) openRow();
        if (column >= ArtColumns) {
            if (wrappedLines.empty() || wrappedLines.back() != line) wrappedLines.push_back(line);
            openRow();
        }
        if (b == '\t' && !character.glyph) {
            column = std::min((column / 8 + 1) * 8, ArtColumns);
            continue;
        }
        uint8_t* cell = cells.data() + static_cast<size_t>(rows - 1) * ArtRowBytes + column * 2;
        cell[0] = b;
        ++column;
    }
    if (rows > MaxArtRows) {
        error = RowLimitMessage();
        return false;
    }
    DecodingWarnings(decoding, file, art.warnings);
    if (!wrappedLines.empty()) {
        constexpr size_t Named = 10;
        std::string named;
        for (size_t k = 0; k < wrappedLines.size() && k < Named; ++k)
            named += (k == 0 ? "" : ", ") + std::to_string(wrappedLines[k]);
        if (wrappedLines.size() > Named) named += ", ...";
        art.warnings.push_back(std::to_string(wrappedLines.size()) +
                               " source line(s) are wider than " + std::to_string(ArtColumns) +
                               " columns and were wrapped: line " + named);
    }
    art.drawnRows = rows;
    FinishArt(art, std::move(cells), rows);
    return true;
}

std::vector<uint8_t> WriteAnsiArt(const AnsiArt& art, std::vector<std::string>* warnings) {
    std::vector<uint8_t> out;
    auto put = [&out](std::string_view text) { out.insert(out.end(), text.begin(), text.end()); };
    put("\x1B[0m");
    uint8_t current = BlankAttribute;
    int replaced = 0;
    const int rows = std::min<int>(art.rows, static_cast<int>(art.cells.size() / ArtRowBytes));
    for (int r = 0; r < rows; ++r) {
        const uint8_t* row = art.cells.data() + static_cast<size_t>(r) * ArtRowBytes;
        int last = ArtColumns - 1;
        while (last >= 0 && row[last * 2] == BlankCharacter && row[last * 2 + 1] == BlankAttribute)
            --last;
        for (int c = 0; c <= last; ++c) {
            uint8_t ch = row[c * 2];
            const uint8_t attribute = row[c * 2 + 1];
            if (attribute != current) {
                std::string sgr = "\x1B[0;";
                if (attribute & 0x08) sgr += "1;";
                if (attribute & 0x80) sgr += "5;";
                sgr += "3" + std::to_string(AnsiToPc[attribute & 7]) + ";4" +
                       std::to_string(AnsiToPc[(attribute >> 4) & 7]) + "m";
                put(sgr);
                current = attribute;
            }
            if (ch == '\t' || ch == '\n' || ch == '\r' || ch == EofMark || ch == Escape) {
                ch = BlankCharacter;
                ++replaced;
            }
            out.push_back(ch);
        }
        // A full row has wrapped the cursor already; a shorter one needs a line end.
        if (last < ArtColumns - 1) put("\r\n");
    }
    put("\x1B[0m");
    if (replaced > 0 && warnings) {
        warnings->push_back(std::to_string(replaced) +
                            " cell(s) hold 09h, 0Ah, 0Dh, 1Ah or 1Bh, which ANSI art cannot carry; "
                            "they were written as spaces");
    }
    const uint32_t contentSize = static_cast<uint32_t>(out.size());
    out.push_back(EofMark);
    const size_t commentLines = std::min<size_t>(art.sauce.comments.size(), 255);
    if (commentLines > 0) {
        put("COMNT");
        for (size_t i = 0; i < commentLines; ++i)
            PutSauceString(out, art.sauce.comments[i], CommentSize);
    }
    put("SAUCE00");
    PutSauceString(out, art.sauce.title, 35);
    PutSauceString(out, art.sauce.author, 20);
    PutSauceString(out, art.sauce.group, 20);
    PutSauceString(out, art.sauce.date, 8);
    PutWord32(out, contentSize);
    out.push_back(SauceDataCharacter);
    out.push_back(SauceFileAnsi);
    PutWord16(out, ArtColumns);
    PutWord16(out, static_cast<uint16_t>(std::min(rows, 0xFFFF)));
    PutWord16(out, 0);
    PutWord16(out, 0);
    out.push_back(static_cast<uint8_t>(commentLines));
    out.push_back(static_cast<uint8_t>((art.sauce.flags & ~SauceFlagIceColours) |
                                       (art.sauce.iceColours ? SauceFlagIceColours : 0)));
    // The font the cells are drawn in: the PC's own, which also tells a reader that the bytes
    // are code page 437.
    const std::string_view font = "IBM VGA";
    put(font);
    out.insert(out.end(), 22 - font.size(), 0);
    return out;
}

std::vector<uint8_t> WriteBinaryText(const AnsiArt& art) {
    const size_t size = std::min(art.cells.size(), static_cast<size_t>(art.rows) * ArtRowBytes);
    return std::vector<uint8_t>(art.cells.begin(),
                                art.cells.begin() + static_cast<std::ptrdiff_t>(size));
}
