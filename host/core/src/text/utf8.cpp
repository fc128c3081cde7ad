#include <algorithm>
#include <cstdint>

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <tova/utf8.h>

namespace tova {

Utf8Sequence utf8_sequence_at(std::string_view bytes, std::size_t pos) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
  // ICU's offsets are 32-bit: look at a window of at most one sequence.
  const auto length = static_cast<std::int32_t>(std::min<std::size_t>(bytes.size() - pos, 4));
  std::int32_t i = 0;
  UChar32 c;
  U8_NEXT(s + pos, i, length, c);
  return {c, static_cast<std::size_t>(i)};
}

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t pos = 0; pos < bytes.size();) {
    const Utf8Sequence seq = utf8_sequence_at(bytes, pos);
    if (seq.code_point < 0) return false;
    pos += seq.length;
  }
  return true;
}

std::string to_valid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t pos = 0; pos < bytes.size();) {
    const Utf8Sequence seq = utf8_sequence_at(bytes, pos);
    if (seq.code_point < 0) {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(bytes.substr(pos, seq.length));
    }
    pos += seq.length;
  }
  return out;
}

std::string_view utf8_prefix(std::string_view text, std::size_t max_chars) {
  std::size_t pos = 0;
  for (std::size_t n = 0; n < max_chars && pos < text.size(); ++n) {
    pos += utf8_sequence_at(text, pos).length;
  }
  return text.substr(0, pos);
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = text.size();  // start of the first character that is not white space
  std::size_t end = 0;              // end of the last one
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Sequence seq = utf8_sequence_at(text, pos);
    if (seq.code_point < 0 || !u_isUWhiteSpace(seq.code_point)) {
      begin = std::min(begin, pos);
      end = pos + seq.length;
    }
    pos += seq.length;
  }
  return begin < end ? text.substr(begin, end - begin) : std::string_view();
}

std::string lower_utf8(std::string_view text) {
  std::string lower;
  icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(lower);
  return lower;
}

}  // namespace tova
