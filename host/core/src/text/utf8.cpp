#include <cstdint>

#include <unicode/utf8.h>

#include <tova/utf8.h>

namespace tova {

namespace {

// Calls fn(code_point, start, length) for each sequence; code_point < 0 marks an invalid one.
template <class Fn>
void for_each_sequence(std::string_view bytes, Fn&& fn) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const auto length = static_cast<std::int32_t>(bytes.size());
  std::int32_t i = 0;
  while (i < length) {
    std::int32_t start = i;
    UChar32 c;
    U8_NEXT(s, i, length, c);
    fn(c, start, i - start);
  }
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  bool valid = true;
  for_each_sequence(bytes, [&](UChar32 c, std::int32_t, std::int32_t) {
    if (c < 0) valid = false;
  });
  return valid;
}

std::string to_valid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for_each_sequence(bytes, [&](UChar32 c, std::int32_t start, std::int32_t length) {
    if (c < 0) {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(bytes.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(length)));
    }
  });
  return out;
}

}  // namespace tova
