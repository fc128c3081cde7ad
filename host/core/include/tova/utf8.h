#pragma once

#include <string>
#include <string_view>

namespace tova {

// Both work on strings shorter than 2 GiB.
bool is_valid_utf8(std::string_view bytes);

// The text with each invalid UTF-8 sequence replaced by U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

}  // namespace tova
