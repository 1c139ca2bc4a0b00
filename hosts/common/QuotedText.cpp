/*
 * Wraps text in double quotes in one pass over its bytes, escaping as it goes.
 */
#include "hosts/common/QuotedText.h"

#include <cstdint>
#include <cstdio>

std::string QuotedString(const std::string& utf8) {
    std::string out = "\"";
    for (const char c : utf8) {
        // Where char is signed, UTF-8 bytes are negative and would pass for controls without this.
        const auto byte = static_cast<uint8_t>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}
