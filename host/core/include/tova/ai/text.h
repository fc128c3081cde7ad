#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tova::ai {

// Small UTF-8 helpers for the AI client beside the core's own (tova/utf8.h). All accept
// arbitrary bytes.

// The first `max_chars` code points of valid UTF-8 text (the whole text when shorter).
std::string_view utf8_prefix(std::string_view text, std::size_t max_chars);

// Removes Unicode white space (the White_Space property: ASCII blanks, NEL, NBSP, the
// U+2000 block spaces, line and paragraph separators, ideographic space, ...) at both ends.
std::string_view trim_space(std::string_view text);

// "401 Unauthorized", "429 Too Many Requests"; a code without a registered reason phrase
// gets "<unknown status code>".
std::string status_text(long code);

}  // namespace tova::ai
