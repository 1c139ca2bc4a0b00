// Text as a double-quoted string in the files the tools write: a JSON string (an asciicast's
// events) and a TOML basic string (a drafted manifest) follow the same rule.
#pragma once

#include <string>

// The double-quoted string holding `utf8`, quotes included: a quote and a backslash after a
// backslash, the C0 controls and DEL as \u00xx, every other byte as it is.
std::string QuotedString(const std::string& utf8);
