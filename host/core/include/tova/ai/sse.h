#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tova::ai {

using LineFn = std::function<void(std::string_view line)>;
using TextFn = std::function<void(const std::string& text)>;

// Cuts a byte stream, fed in arbitrary chunks, into lines. A line ends at "\n", which is
// removed along with any carriage returns before it; lines that are not valid UTF-8 are
// dropped. Only the incomplete tail after the last "\n" is kept between calls, so a chunk
// that ends inside a line or inside a multi-byte character loses nothing.
class SseLineSplitter {
 public:
  void feed(std::string_view bytes, const LineFn& on_line);
  // End of stream: the buffered tail, if any, is one last line.
  void finish(const LineFn& on_line);

 private:
  void emit(std::string_view line, const LineFn& on_line) const;
  std::string tail_;
};

// The generated text carried by one stream line, for both protocols: a "data:" line whose
// JSON has a string at choices[0].delta.content (OpenAI chunk) or else at delta.text
// (Anthropic text delta). Empty text, "[DONE]", other lines and bad JSON give nothing.
std::optional<std::string> stream_line_text(std::string_view line);

// Splitter and line rule together: bytes in, pieces of text out, in order.
class SseTextDecoder {
 public:
  void feed(std::string_view bytes, const TextFn& on_text);
  void finish(const TextFn& on_text);

 private:
  SseLineSplitter lines_;
};

}  // namespace tova::ai
