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
    std::string unparsedOsc;  // OSC 4 entries that could not be parsed

    VtermScreen(int rowCount = 25, int columnCount = 80) : rows(rowCount), columns(columnCount) {
        vt = vterm_new(rows, columns);
        vterm_set_utf8(vt, 1);
        screen = vterm_obtain_screen(vt);
        state = vterm_obtain_state(vt);
        static const VTermScreenCallbacks screenCallbacks = {
            nullptr, nullptr, nullptr, &VtermScreen::SetTermProp,
            nullptr, nullptr, nullptr, nullptr};
        vterm_screen_set_callbacks(screen, &screenCallbacks, this);
        static const VTermParserCallbacks fallbacks = {nullptr,           nullptr, nullptr, nullptr,
                                                       &VtermScreen::Osc, nullptr, nullptr};
        vterm_state_set_unrecognised_fallbacks(state, &fallbacks, this);
        vterm_screen_reset(screen, 1);
    }
    ~VtermScreen() { vterm_free(vt); }
    VtermScreen(const VtermScreen&) = delete;
    VtermScreen& operator=(const VtermScreen&) = delete;

    void Feed(const std::string& bytes) {
        if (!bytes.empty()) vterm_input_write(vt, bytes.data(), bytes.size());
        vterm_screen_flush_damage(screen);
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

    // OSC 4 ; index ; rgb:rr/gg/bb [; index ; rgb:rr/gg/bb ...]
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
            uint8_t r, g, b;
            if (colourText.size() == 12 && colourText.rfind("rgb:", 0) == 0 &&
                colourText[6] == '/' && colourText[9] == '/' && ParseHex2(&colourText[4], r) &&
                ParseHex2(&colourText[7], g) && ParseHex2(&colourText[10], b) && index >= 0 &&
                index < 256) {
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
