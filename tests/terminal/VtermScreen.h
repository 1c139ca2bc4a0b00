// A terminal emulator (libvterm) that follows the bytes a test feeds it, with the palette
// changes (OSC 4) applied, and the cursor's visibility and shape kept, for checking what a
// real terminal would show.
#pragma once

#include <vterm.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

struct VtermScreen {
    VTerm* vt = nullptr;
    VTermScreen* screen = nullptr;
    VTermState* state = nullptr;
    int rows = 0;
    int columns = 0;
    bool cursorVisible = true;
    bool cursorBlink = true;
    int cursorShape = VTERM_PROP_CURSORSHAPE_BLOCK;
    int paletteSequences = 0; // OSC 4 sequences seen
    int paletteEntries = 0;   // palette entries they set
    int scrolls = 0;          // rectangles of the screen moved (scrolls of a region)
    std::string unparsedOsc;  // OSC 4 entries that could not be parsed
    std::string pending;      // the end of what was fed that is not yet a whole character

    VtermScreen(int rowCount = 25, int columnCount = 80) : rows(rowCount), columns(columnCount) {
        vt = vterm_new(rows, columns);
        vterm_set_utf8(vt, 1);
        screen = vterm_obtain_screen(vt);
        state = vterm_obtain_state(vt);
        static const VTermScreenCallbacks screenCallbacks = {nullptr, &VtermScreen::MoveRect,
                                                             nullptr, &VtermScreen::SetTermProp,
                                                             nullptr, nullptr,
                                                             nullptr, nullptr};
        vterm_screen_set_callbacks(screen, &screenCallbacks, this);
        static const VTermParserCallbacks fallbacks = {nullptr,           nullptr, nullptr, nullptr,
                                                       &VtermScreen::Osc, nullptr, nullptr};
        vterm_state_set_unrecognised_fallbacks(state, &fallbacks, this);
        vterm_screen_reset(screen, 1);
    }
    ~VtermScreen() { vterm_free(vt); }
    VtermScreen(const VtermScreen&) = delete;
    VtermScreen& operator=(const VtermScreen&) = delete;

    // Follows `bytes`, which may end in the middle of a character or a sequence (a pty hands
    // over a large write in pieces, split wherever the reader caught up). libvterm itself
    // does not carry a character across writes reliably: a UTF-8 character split after other
    // text of the same write becomes one to three U+FFFD cells (and a REP after it repeats
    // them), shifting the rest of the row; an OSC whose ST is split reaches the fallback with
    // a length of -1. So only whole characters and sequences go in; the rest waits for the
    // next piece, as a terminal's own parser keeps it.
    void Feed(const std::string& bytes) {
        pending += bytes;
        const size_t whole = WholeLength(pending);
        if (whole > 0) vterm_input_write(vt, pending.data(), whole);
        pending.erase(0, whole);
        vterm_screen_flush_damage(screen);
    }

    // The length of the longest start of `bytes` that ends with a whole character, control
    // sequence or string.
    static size_t WholeLength(const std::string& bytes) {
        const size_t size = bytes.size();
        size_t at = 0;
        while (at < size) {
            const auto byte = static_cast<unsigned char>(bytes[at]);
            size_t end = at + 1;
            if (byte == 0x1b) {
                if (end == size) break;
                const auto kind = static_cast<unsigned char>(bytes[end++]);
                if (kind == '[') { // CSI: parameters and intermediates, then a final byte
                    while (end < size && (static_cast<unsigned char>(bytes[end]) < 0x40 ||
                                          static_cast<unsigned char>(bytes[end]) > 0x7e))
                        ++end;
                    if (end == size) break;
                    ++end;
                } else if (kind == ']' || kind == 'P' || kind == '_' || kind == '^' ||
                           kind == 'X') { // a string, up to BEL or ST
                    while (end < size && bytes[end] != '\x07' &&
                           !(bytes[end] == '\\' && bytes[end - 1] == '\x1b'))
                        ++end;
                    if (end == size) break;
                    ++end;
                } else { // intermediates, then a final byte
                    end = at + 1;
                    while (end < size && static_cast<unsigned char>(bytes[end]) >= 0x20 &&
                           static_cast<unsigned char>(bytes[end]) <= 0x2f)
                        ++end;
                    if (end == size) break;
                    ++end;
                }
            } else if (byte >= 0xc0) { // a UTF-8 lead byte and its continuation bytes
                const size_t length = byte >= 0xf0 ? 4 : byte >= 0xe0 ? 3 : 2;
                while (end < size && end < at + length &&
                       (static_cast<unsigned char>(bytes[end]) & 0xc0) == 0x80)
                    ++end;
                if (end == size && end < at + length) break;
            }
            at = end;
        }
        return at;
    }

    VTermScreenCell Cell(int row, int column) const {
        VTermScreenCell cell;
        std::memset(&cell, 0, sizeof cell);
        vterm_screen_get_cell(screen, VTermPos{row, column}, &cell);
        return cell;
    }

    VTermColor PaletteColour(int index) const {
        VTermColor colour;
        vterm_state_get_palette_color(state, index, &colour);
        return colour;
    }

    VTermPos CursorPosition() const {
        VTermPos pos;
        vterm_state_get_cursorpos(state, &pos);
        return pos;
    }

    static int MoveRect(VTermRect, VTermRect, void* user) {
        ++static_cast<VtermScreen*>(user)->scrolls;
        return 1;
    }

    static int SetTermProp(VTermProp prop, VTermValue* value, void* user) {
        auto* self = static_cast<VtermScreen*>(user);
        if (prop == VTERM_PROP_CURSORVISIBLE) self->cursorVisible = value->boolean;
        if (prop == VTERM_PROP_CURSORBLINK) self->cursorBlink = value->boolean;
        if (prop == VTERM_PROP_CURSORSHAPE) self->cursorShape = value->number;
        return 1;
    }

    static bool ParseHex2(const char* text, uint8_t& value) {
        auto digit = [](char c) {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        const int high = digit(text[0]);
        const int low = high < 0 ? -1 : digit(text[1]);
        if (low < 0) return false;
        value = static_cast<uint8_t>(high * 16 + low);
        return true;
    }

    // rgb:R/G/B with one to four hex digits a component, scaled to 8 bits.
    static bool ParseRgb(const std::string& text, uint8_t& r, uint8_t& g, uint8_t& b) {
        if (text.rfind("rgb:", 0) != 0) return false;
        uint8_t* out[3] = {&r, &g, &b};
        size_t at = 4;
        for (int k = 0; k < 3; ++k) {
            const size_t end = k < 2 ? text.find('/', at) : text.size();
            if (end == std::string::npos || end == at || end - at > 4) return false;
            unsigned value = 0;
            for (size_t i = at; i < end; ++i) {
                const char c = text[i];
                const int digit = c >= '0' && c <= '9'   ? c - '0'
                                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                         : -1;
                if (digit < 0) return false;
                value = value * 16 + static_cast<unsigned>(digit);
            }
            const unsigned top = (1u << (4 * (end - at))) - 1;
            *out[k] = static_cast<uint8_t>((value * 255 + top / 2) / top);
            at = end + 1;
        }
        return true;
    }

    // OSC 4 ; index ; colour [; index ; colour ...], each colour rgb:R/G/B or #rrggbb
    static int Osc(const char* command, size_t length, void* user) {
        auto* self = static_cast<VtermScreen*>(user);
        const std::string text(command, length);
        if (text.rfind("4;", 0) != 0) return 0;
        ++self->paletteSequences;
        size_t at = 2;
        while (at < text.size()) {
            const size_t semicolon = text.find(';', at);
            if (semicolon == std::string::npos) break;
            const int index = std::atoi(text.substr(at, semicolon - at).c_str());
            size_t end = text.find(';', semicolon + 1);
            if (end == std::string::npos) end = text.size();
            const std::string colourText = text.substr(semicolon + 1, end - semicolon - 1);
            if (colourText == "?") { // a query: answered by the test's terminal, if at all
                at = end + 1;
                continue;
            }
            uint8_t r, g, b;
            const bool rgbForm = ParseRgb(colourText, r, g, b);
            const bool hashForm = colourText.size() == 7 && colourText[0] == '#' &&
                                  ParseHex2(&colourText[1], r) && ParseHex2(&colourText[3], g) &&
                                  ParseHex2(&colourText[5], b);
            if ((rgbForm || hashForm) && index >= 0 && index < 256) {
                VTermColor colour;
                vterm_color_rgb(&colour, r, g, b);
                vterm_state_set_palette_color(self->state, index, &colour);
                ++self->paletteEntries;
            } else {
                self->unparsedOsc += colourText + " ";
            }
            at = end + 1;
        }
        return 1;
    }
};
