#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tova::ai {

// "401 Unauthorized", "429 Too Many Requests"; a code without a registered reason phrase
// gets "<unknown status code>".
std::string status_text(long code);

}  // namespace tova::ai
