// Any bytes decode to well-formed UTF-8; valid UTF-8 without a mark is kept.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <tova/files/text_decode.h>
#include <tova/utf8.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string text = tova::files::decode_text(bytes);
  if (!tova::is_valid_utf8(text)) std::abort();
  const bool marked = bytes.starts_with("\xEF\xBB\xBF") || bytes.starts_with("\xFF\xFE") ||
                      bytes.starts_with("\xFE\xFF");
  if (!marked && tova::is_valid_utf8(bytes) && text != bytes) std::abort();
  if (tova::to_valid_utf8(text) != text) std::abort();
  return 0;
}
