#include <array>
#include <cstdint>
#include <cstdio>

#include <tova/files/base64.h>

namespace tova::files {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int8_t, 256> make_decode_table() {
  std::array<int8_t, 256> table{};
  for (auto& v : table)
    v = -1;
  for (int i = 0; i < 64; ++i)
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
  return table;
}

constexpr auto kDecode = make_decode_table();

std::string describe_symbol(unsigned char c) {
  char buf[48];
  if (c >= 0x21 && c < 0x7F) {
    std::snprintf(buf, sizeof buf, "'%c' (0x%02X)", c, c);
  } else {
    std::snprintf(buf, sizeof buf, "byte 0x%02X", c);
  }
  return buf;
}

Failure invalid_symbol(unsigned char c, std::size_t offset) {
  return fail("invalid symbol " + describe_symbol(c) + " at offset " + std::to_string(offset));
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t v = (uint32_t{s[i]} << 16) | (uint32_t{s[i + 1]} << 8) | s[i + 2];
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    const uint32_t v = uint32_t{s[i]} << 16;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (rest == 2) {
    const uint32_t v = (uint32_t{s[i]} << 16) | (uint32_t{s[i + 1]} << 8);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

Result<std::string> base64_decode(std::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::string out;
  out.reserve(n / 4 * 3);
  for (std::size_t i = 0; i < n; i += 4) {
    const bool last_quad = i + 4 >= n;
    uint32_t values[4] = {0, 0, 0, 0};
    int padding = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      const std::size_t at = i + j;
      if (at >= n) {
        return fail("invalid length " + std::to_string(n) +
                    ": padding with \"=\" to a multiple of 4 is required");
      }
      const unsigned char c = s[at];
      if (c == '=') {
        if (!last_quad || j < 2) return fail("invalid padding at offset " + std::to_string(at));
        ++padding;
        continue;
      }
      if (padding > 0) return fail("invalid padding at offset " + std::to_string(at - 1));
      const int8_t v = kDecode[c];
      if (v < 0) return invalid_symbol(c, at);
      values[j] = static_cast<uint32_t>(v);
    }
    const uint32_t v = (values[0] << 18) | (values[1] << 12) | (values[2] << 6) | values[3];
    // A canonical encoding leaves the bits after the last whole byte at zero.
    if ((padding == 2 && (v & 0xFFFF) != 0) || (padding == 1 && (v & 0xFF) != 0)) {
      const std::size_t at = i + 3 - static_cast<std::size_t>(padding);
      return fail("invalid last symbol " + describe_symbol(s[at]) + " at offset " +
                  std::to_string(at) + ": it leaves non-zero bits after the last byte");
    }
    out += static_cast<char>(v >> 16);
    if (padding < 2) out += static_cast<char>((v >> 8) & 0xFF);
    if (padding < 1) out += static_cast<char>(v & 0xFF);
  }
  return out;
}

}  // namespace tova::files
