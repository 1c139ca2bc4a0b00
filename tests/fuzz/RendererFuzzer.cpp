// The terminal renderer against a terminal emulator (libvterm): frames and palettes made from
// the input, in every colour mode, with and without REP, scroll regions and synchronized
// output, with and without background colour erase, in a terminal of the PC's size or a
// larger one. After each frame the emulator shows what the PC shows (characters, colours, the
// border in colour 0, the cursor), and the same frame drawn again writes nothing; without
// background colour erase no frame erases; and every row is drawn in the bytes its plan counted.
#include "hosts/common/Cp437.h"
#include "hosts/terminal/TerminalRenderer.h"
#include "tests/terminal/VtermColours.h"
#include "tests/terminal/VtermScreen.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Turns each input into a starting screen, a set of terminal features and a series of changes,
// then holds the renderer's output against what the emulator shows. The entry point reads the
// setup through Input and then repeats one round: render, feed the emulator, compare cell by cell,
// render again expecting silence, change the PC's state by one step. The view and the emulator
// live through all frames of a run, so a wrong memory of the screen can surface in a later frame.
// Reads past the input's end give 0, so a step cut short still completes.
struct Input {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool More() const { return at < size; }
    uint8_t Byte() { return at < size ? data[at++] : 0; }
};

// Failures that belong to a whole frame pass the frame's number as the row, with column 0.
[[noreturn]] void Fail(const char* what, int row, int column) {
    std::fprintf(stderr, "renderer: %s at row %d column %d\n", what, row, column);
    std::abort();
}

// Whether `out` erases (ED, EL, ECH), which a terminal without background colour erase would
// do in its default colour.
bool Erases(const std::string& out) {
    // Parameters are digits and semicolons, so ESC[1;5H stops at H and does not count, while
    // ESC[0K stops at K and does. A private sequence such as ESC[?25l stops at its question mark.
    for (size_t at = out.find("\x1b["); at != std::string::npos; at = out.find("\x1b[", at + 1)) {
        size_t end = at + 2;
        while (end < out.size() && ((out[end] >= '0' && out[end] <= '9') || out[end] == ';')) ++end;
        if (end < out.size() && (out[end] == 'J' || out[end] == 'K' || out[end] == 'X'))
            return true;
    }
    return false;
}

// The PC's screen is expected in the middle of the terminal, halves rounded down: 80 by 25 within
// 91 by 28 gives left 5 and top 1, and the odd column and row fall to the right and the bottom.
void Check(const VtermScreen& term, const DisplayState& pc, TerminalColourMode mode) {
    const int top = (term.rows - TerminalRows) / 2, left = (term.columns - TerminalColumns) / 2;
    for (int tr = 0; tr < term.rows; ++tr) {
        for (int tc = 0; tc < term.columns; ++tc) {
            const VTermScreenCell cell = term.Cell(tr, tc);
            // libvterm gives 0 for a cell that holds no character, which looks the same as a
            // written space.
            const uint32_t shown = cell.chars[0] == 0 ? ' ' : cell.chars[0];
            const int r = tr - top, c = tc - left;
            if (r < 0 || r >= TerminalRows || c < 0 || c >= TerminalColumns) {
                if (shown != ' ' || !ColourMatches(term, cell.bg, pc, mode, 0))
                    Fail("the border is not blank in colour 0", tr, tc);
                continue;
            }
            uint8_t glyph = pc.text[(r * TerminalColumns + c) * 2];
            const uint8_t attribute = pc.text[(r * TerminalColumns + c) * 2 + 1];
            // With blinking enabled, bit 7 of the attribute is not part of the background: 0x9E
            // has background 9 without blinking and 1 with it, and its glyph gives way to a space
            // while the phase is off.
            int background = attribute >> 4;
            if (pc.blinkEnabled) {
                background &= 7;
                if ((attribute & 0x80) && !pc.blinkOn) glyph = ' ';
            }
            const int foreground = attribute & 15;
            if (cell.width != 1 || cell.chars[1] != 0) Fail("a cell of two characters", r, c);
            // Blinking and bright colours have to come from the cells as drawn; a terminal
            // attribute could change a colour or blink at the terminal's own pace.
            if (cell.attrs.bold || cell.attrs.underline || cell.attrs.italic || cell.attrs.blink ||
                cell.attrs.reverse || cell.attrs.strike)
                Fail("an attribute", r, c);
            const bool ok = ShowsGlyph(term, cell, pc, mode, glyph, foreground, background);
            if (!ok) Fail("a cell differs from the PC's", r, c);
        }
    }
    // A start greater than the end, or a place outside the screen, hides the cursor whatever
    // cursorVisible says.
    const bool cursor = pc.cursorVisible && pc.cursorStart <= pc.cursorEnd &&
                        pc.cursorRow < TerminalRows && pc.cursorColumn < TerminalColumns;
    if (term.cursorVisible != cursor) Fail("the cursor's visibility", pc.cursorRow, 0);
    if (cursor) {
        const VTermPos pos = term.CursorPosition();
        if (pos.row != pc.cursorRow + top || pos.col != pc.cursorColumn + left)
            Fail("the cursor's place", pos.row, pos.col);
    }
    if (!term.unparsedOsc.empty()) Fail("a palette entry libvterm could not read", 0, 0);
}

// Checks no bounds: callers keep row and column within the screen.
void SetCell(DisplayState& pc, int row, int column, uint8_t glyph, uint8_t attribute) {
    pc.text[(row * TerminalColumns + column) * 2] = glyph;
    pc.text[(row * TerminalColumns + column) * 2 + 1] = attribute;
}

// Glyphs art uses most, and any other.
uint8_t Glyph(uint8_t choice) {
    static const uint8_t common[] = {' ',  0xB0, 0xB1, 0xB2, 0xDB, 0xDC, 0xDD, 0xDE,
                                     0xDF, 0xC4, 0xCD, 'A',  '.',  0x00, 0xFF, ' '};
    // The lower half of the byte's range folds onto the table, so 3 and 19 both give 0xB2; from
    // 128 up the byte is the glyph itself.
    return choice < 128 ? common[choice & 15] : choice;
}

// The remainder by 9 picks the change, and single bits of the same byte are its flags: 1 scrolls
// up, while 136, also remainder 1 but with bit 7 set, scrolls down.
void Step(Input& in, DisplayState& pc, TerminalView& view) {
    const uint8_t op = in.Byte();
    switch (op % 9) {
    case 0: { // cells
        const int count = 1 + in.Byte() % 16;
        for (int i = 0; i < count; ++i) {
            const int row = in.Byte() % TerminalRows, column = in.Byte() % TerminalColumns;
            const uint8_t glyph = Glyph(in.Byte());
            SetCell(pc, row, column, glyph, in.Byte());
        }
        break;
    }
    case 1: { // a window scrolled, its new rows filled
        // The window has at least two rows and ends within the screen, and at least one of its
        // rows is kept. With top 2, bottom 10 and amount 3, rows 5 to 10 move to 2 to 7 and rows 8
        // to 10 are filled.
        const int top = in.Byte() % (TerminalRows - 1);
        const int bottom = top + 1 + in.Byte() % (TerminalRows - 1 - top);
        const int span = bottom - top;
        int amount = 1 + in.Byte() % span;
        if (op & 0x80) amount = -amount;
        const int count = amount > 0 ? amount : -amount;
        const int rowBytes = TerminalColumns * 2;
        const int kept = span + 1 - count;
        uint8_t* text = pc.text;
        // The old and new places overlap when more rows are kept than scrolled away, hence
        // memmove.
        if (amount > 0) {
            std::memmove(text + top * rowBytes, text + (top + count) * rowBytes,
                         static_cast<size_t>(kept * rowBytes));
        } else {
            std::memmove(text + (top + count) * rowBytes, text + top * rowBytes,
                         static_cast<size_t>(kept * rowBytes));
        }
        const int first = amount > 0 ? bottom - count + 1 : top;
        const uint8_t attribute = in.Byte(), glyph = Glyph(in.Byte());
        for (int r = first; r < first + count; ++r)
            for (int c = 0; c < TerminalColumns; ++c)
                SetCell(pc, r, c, c % 7 == 0 ? Glyph(in.Byte()) : glyph, attribute);
        break;
    }
    case 2: { // palette entries, as a fade step changes them
        const uint16_t entries = static_cast<uint16_t>(in.Byte() | (in.Byte() << 8));
        const int delta = (op & 0x80) ? -1 : 1;
        for (int i = 0; i < 16; ++i) {
            if (!(entries & (1u << i))) continue;
            // Components have 6 bits and wrap: 63 steps up to 0, and 0 steps down to 63.
            for (int k = 0; k < 3; ++k)
                pc.colours[i][k] = static_cast<uint8_t>((pc.colours[i][k] + delta) & 63);
        }
        break;
    }
    case 3: // blink
        pc.blinkOn = op & 0x10;
        if (op & 0x20) pc.blinkEnabled = !pc.blinkEnabled;
        break;
    case 4: // cursor
        pc.cursorVisible = op & 0x10;
        pc.cursorStart = in.Byte() % 16;
        pc.cursorEnd = in.Byte() % 16;
        // These remainders reach past an 80 by 25 screen, so places where the cursor must vanish
        // come up too.
        pc.cursorRow = in.Byte() % 27;
        pc.cursorColumn = in.Byte() % 82;
        break;
    case 5: { // a run of one cell
        const int row = in.Byte() % TerminalRows, from = in.Byte() % TerminalColumns;
        // The remainder is over the columns left, so the run has at least one cell and stops by
        // the last column.
        const int to = from + in.Byte() % (TerminalColumns - from);
        const uint8_t glyph = Glyph(in.Byte()), attribute = in.Byte();
        for (int c = from; c <= to; ++c) SetCell(pc, row, c, glyph, attribute);
        break;
    }
    case 6: { // the end of a row blanked
        const int row = in.Byte() % TerminalRows, from = in.Byte() % TerminalColumns;
        const uint8_t attribute = in.Byte();
        for (int c = from; c < TerminalColumns; ++c) SetCell(pc, row, c, ' ', attribute);
        break;
    }
    case 7: // any colour
        // C++17 evaluates the right side first, so the level is read before the entry and the
        // component.
        pc.colours[in.Byte() % 16][in.Byte() % 3] = in.Byte() % 64;
        break;
    default: // the view lost (a notice, a resize)
        // The PC's picture stays while the view forgets it, so the next frame must put the
        // terminal right without that memory. An op of 71 does this; 8 picks the same case but
        // changes nothing.
        if (op & 0x40) ResetTerminalView(view);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in{data, size};
    const uint8_t setup = in.Byte(), form = in.Byte();
    // The mode is the whole byte's remainder, yet each mix of flags can go with all three modes:
    // the two lowest bits are no flags, and their four values cover the remainders by 3.
    TerminalFeatures features{static_cast<TerminalColourMode>(setup % 3), (setup & 0x04) != 0,
                              (setup & 0x08) != 0, (setup & 0x10) == 0};
    static const uint8_t pairs[] = {0, 7, 1, 3};
    features.palettePairs = pairs[form & 3];
    features.paletteRgbForm = form & 4;
    features.backgroundErase = (form & 8) == 0;
    const bool large = setup & 0x20;
    VtermScreen term(large ? 28 : TerminalRows, large ? 91 : TerminalColumns);
    auto view = std::make_unique<TerminalView>();
    ResetTerminalView(*view);
    SetTerminalViewSize(*view, term.columns, term.rows);

    DisplayState pc;
    std::memset(&pc, 0, sizeof pc);
    // Cells the input does not reach stay 0 from the memset, and such an input gets one frame and
    // no steps. The attribute wraps at 256: cell 37, with setup's top two bits clear, gets 259 -
    // 256 = 3.
    for (int i = 0; i < TerminalCells; ++i) {
        pc.text[i * 2] = Glyph(in.Byte());
        pc.text[i * 2 + 1] = static_cast<uint8_t>(i * 7 + (setup >> 6));
        if (!in.More()) break;
    }
    // The sixteen entries start out all different, so that mixing up two of them can show.
    for (int i = 0; i < 16; ++i)
        for (int k = 0; k < 3; ++k) pc.colours[i][k] = static_cast<uint8_t>((i * 5 + k * 21) & 63);
    pc.blinkEnabled = true;
    pc.blinkOn = true;

    std::string out;
    for (int frame = 0; frame < 64; ++frame) {
        out.clear();
        TerminalPlanCheck check{};
        RenderFrame(pc, features, *view, out, &check);
        term.Feed(out);
        if (check.disagreements > 0) Fail("a row drawn in other bytes than planned", frame, 0);
        if (!features.backgroundErase && Erases(out)) Fail("an erase without bce", frame, 0);
        Check(term, pc, features.colourMode);
        // The buffer must be empty again here, or the first drawing's bytes would count as the
        // second's.
        out.clear();
        RenderFrame(pc, features, *view, out);
        if (!out.empty()) Fail("an unchanged frame wrote bytes", frame, 0);
        if (!in.More()) break;
        Step(in, pc, *view);
    }
    return 0;
}
