// Standard Base64 (RFC 4648, "+" and "/", "=" padding).
#pragma once

#include <string>
#include <string_view>

#include <tova/result.h>

namespace tova::files {

std::string base64_encode(std::string_view bytes);

// Strict decoding: length a multiple of four, padding required, no white
// space, no bits set past the last whole byte. The error describes the fault.
Result<std::string> base64_decode(std::string_view text);

}  // namespace tova::files
