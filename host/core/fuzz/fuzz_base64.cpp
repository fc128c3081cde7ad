// Strict decoding accepts exactly the canonical encodings: whatever decodes
// must encode back to the same text, and every encoding must decode.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <tova/files/base64.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto decoded = tova::files::base64_decode(input);
  if (decoded.ok()) {
    if (tova::files::base64_encode(*decoded) != input) std::abort();
  } else if (decoded.error.empty()) {
    std::abort();
  }
  const std::string encoded = tova::files::base64_encode(input);
  const auto back = tova::files::base64_decode(encoded);
  if (!back.ok() || *back != input) std::abort();
  return 0;
}
