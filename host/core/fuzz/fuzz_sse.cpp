// Any byte stream, cut anywhere, gives the same lines and texts as when fed whole; lines hold
// no line break, end in no carriage return and are valid UTF-8; texts are non-empty UTF-8.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "tova/ai/sse.h"
#include "tova/ai/text.h"
#include "tova/utf8.h"

namespace {

struct Output {
  std::vector<std::string> lines;
  std::vector<std::string> texts;
};

Output run(const std::vector<std::string_view>& chunks) {
  Output out;
  tova::ai::SseLineSplitter splitter;
  tova::ai::SseTextDecoder decoder;
  auto on_line = [&](std::string_view line) { out.lines.emplace_back(line); };
  auto on_text = [&](const std::string& text) { out.texts.push_back(text); };
  for (auto chunk : chunks) {
    splitter.feed(chunk, on_line);
    decoder.feed(chunk, on_text);
  }
  splitter.finish(on_line);
  decoder.finish(on_text);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const Output whole = run({bytes});

  // Cut at pseudo-random points derived from the input itself.
  std::vector<std::string_view> chunks;
  std::uint32_t state = static_cast<std::uint32_t>(size) * 2654435761u + 1;
  for (std::size_t pos = 0; pos < size;) {
    state = state * 1103515245u + 12345u;
    const std::size_t n = std::min<std::size_t>(size - pos, 1 + (state >> 16) % 9);
    chunks.push_back(bytes.substr(pos, n));
    pos += n;
  }
  const Output cut = run(chunks);
  if (cut.lines != whole.lines || cut.texts != whole.texts) std::abort();

  for (const auto& line : whole.lines) {
    if (line.find('\n') != std::string::npos) std::abort();
    if (!line.empty() && line.back() == '\r') std::abort();
    if (!tova::is_valid_utf8(line)) std::abort();
  }
  for (const auto& text : whole.texts) {
    if (text.empty() || !tova::is_valid_utf8(text)) std::abort();
  }
  return 0;
}
