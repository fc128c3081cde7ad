// Self-verifying file contents for the crash-safety test: a header naming the
// generation and length, then a payload that only that generation produces.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace tova::test::crash {

inline constexpr char kMagic[8] = {'T', 'O', 'V', 'A', 'C', 'R', 'S', 'H'};
inline constexpr std::size_t kHeader = 24;

// Sizes alternate so that a torn or truncated file cannot pass for another.
inline std::size_t size_for(std::uint64_t generation) {
  return (generation % 2 ? 3u << 20 : 2u << 20) + generation % 4093;
}

// The payload is a 64 KiB block particular to the generation, repeated, each
// copy stamped with its index: cheap to build and check even in sanitizer
// builds, and no two regions of one content, or of two contents, are alike.
inline constexpr std::size_t kBlock = 1 << 16;

inline std::string block_for(std::uint64_t generation) {
  std::string block(kBlock, '\0');
  for (std::size_t i = 0; i < kBlock; ++i)
    block[i] = static_cast<char>((i * 131 + generation * 7) & 0xFF);
  return block;
}

inline void stamp(char* at, std::uint64_t index, std::size_t len) {
  std::memcpy(at, &index, std::min<std::size_t>(8, len));
}

inline std::string content_for(std::uint64_t generation) {
  const std::size_t n = size_for(generation);
  const std::string block = block_for(generation);
  std::string out(kHeader + n, '\0');
  std::memcpy(out.data(), kMagic, 8);
  std::memcpy(out.data() + 8, &generation, 8);
  const std::uint64_t length = n;
  std::memcpy(out.data() + 16, &length, 8);
  for (std::uint64_t index = 0, at = 0; at < n; ++index, at += kBlock) {
    const std::size_t len = std::min(kBlock, n - at);
    std::memcpy(out.data() + kHeader + at, block.data(), len);
    stamp(out.data() + kHeader + at, index, len);
  }
  return out;
}

inline std::optional<std::uint64_t> header_generation(std::string_view bytes) {
  if (bytes.size() < kHeader || std::memcmp(bytes.data(), kMagic, 8) != 0) return std::nullopt;
  std::uint64_t generation = 0;
  std::memcpy(&generation, bytes.data() + 8, 8);
  return generation;
}

// The generation whose complete content `bytes` is, or nullopt. Checked
// block by block against content_for's layout without building a copy.
inline std::optional<std::uint64_t> verify(std::string_view bytes) {
  const auto generation = header_generation(bytes);
  if (!generation) return std::nullopt;
  const std::size_t n = size_for(*generation);
  std::uint64_t length = 0;
  std::memcpy(&length, bytes.data() + 16, 8);
  if (length != n || bytes.size() != kHeader + n) return std::nullopt;
  std::string expected = block_for(*generation);
  for (std::uint64_t index = 0, at = 0; at < n; ++index, at += kBlock) {
    const std::size_t len = std::min(kBlock, n - at);
    stamp(expected.data(), index, len);
    if (std::memcmp(bytes.data() + kHeader + at, expected.data(), len) != 0) return std::nullopt;
  }
  return generation;
}

}  // namespace tova::test::crash
