#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tova {

// UTF-8 helpers for any length of input; all accept arbitrary bytes.

bool is_valid_utf8(std::string_view bytes);

// The text with every invalid sequence (each maximal ill-formed subpart) replaced by U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

// The first `max_chars` code points of valid UTF-8 text (the whole text when shorter).
std::string_view utf8_prefix(std::string_view text, std::size_t max_chars);

// Removes Unicode white space (the White_Space property: ASCII blanks, NEL, NBSP, the
// U+2000 block spaces, line and paragraph separators, ideographic space, ...) at both
// ends. Ill-formed bytes count as text.
std::string_view trim_white_space(std::string_view text);

// Full Unicode lower-casing (root locale), as file names are compared by their endings.
std::string lower_utf8(std::string_view text);

// Length in bytes of the sequence starting at `pos` (< bytes.size()) and its code point,
// negative for an ill-formed subpart, which then covers the maximal subpart.
struct Utf8Sequence {
  int code_point;
  std::size_t length;
};
Utf8Sequence utf8_sequence_at(std::string_view bytes, std::size_t pos);

}  // namespace tova
