// The double-quoted strings of the asciicast and the drafted manifest, read back by a JSON
// parser: what must be escaped is, and the rest stands as it is.
#include "hosts/common/QuotedText.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

TEST(QuotedText, EscapesQuotesBackslashesAndControlsAndReadsBackAsJson) {
    struct Case {
        std::string text, quoted;
    };
    const Case cases[] = {
        {"", "\"\""},
        {"plain text", "\"plain text\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"C:\\DOS", "\"C:\\\\DOS\""},
        {std::string("\0\x1b[0m\n\t", 7), "\"\\u0000\\u001b[0m\\u000a\\u0009\""},
        {"\x7f", "\"\\u007f\""},
        {"\xe2\x96\x91 caf\xc3\xa9", "\"\xe2\x96\x91 caf\xc3\xa9\""}, // UTF-8 as it is
    };
    for (const Case& c : cases) {
        const std::string quoted = QuotedString(c.text);
        EXPECT_EQ(quoted, c.quoted);
        EXPECT_EQ(nlohmann::json::parse(quoted).get<std::string>(), c.text) << quoted;
    }
}

} // namespace
