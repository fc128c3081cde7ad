#include <nlohmann/json.hpp>

#include <tova/ai/sse.h>
#include <tova/ai/text.h>
#include <tova/utf8.h>

namespace tova::ai {

void SseLineSplitter::feed(std::string_view bytes, const LineFn& on_line) {
  while (!bytes.empty()) {
    const std::size_t newline = bytes.find('\n');
    if (newline == std::string_view::npos) {
      tail_.append(bytes);
      return;
    }
    if (tail_.empty()) {
      emit(bytes.substr(0, newline), on_line);
    } else {
      // Only the new bytes are searched, so a long line arriving in many chunks costs
      // linear time.
      tail_.append(bytes.substr(0, newline));
      std::string line = std::move(tail_);
      tail_.clear();
      emit(line, on_line);
    }
    bytes.remove_prefix(newline + 1);
  }
}

void SseLineSplitter::finish(const LineFn& on_line) {
  if (tail_.empty()) return;
  std::string line = std::move(tail_);
  tail_.clear();
  emit(line, on_line);
}

void SseLineSplitter::emit(std::string_view line, const LineFn& on_line) const {
  if (!is_valid_utf8(line)) return;
  while (!line.empty() && line.back() == '\r')
    line.remove_suffix(1);
  on_line(line);
}

std::optional<std::string> stream_line_text(std::string_view line) {
  constexpr std::string_view kData = "data:";
  line = trim_white_space(line);
  if (line.size() <= 4 || line.substr(0, kData.size()) != kData) return std::nullopt;
  const std::string_view payload = trim_white_space(line.substr(kData.size()));
  if (payload.empty() || payload == "[DONE]") return std::nullopt;

  const auto value = nlohmann::json::parse(payload, nullptr, /*allow_exceptions=*/false);
  if (!value.is_object()) return std::nullopt;

  const std::string* text = nullptr;
  // OpenAI chunk: choices[0].delta.content
  if (auto choices = value.find("choices");
      choices != value.end() && choices->is_array() && !choices->empty()) {
    const auto& first = choices->front();
    if (first.is_object()) {
      if (auto delta = first.find("delta"); delta != first.end() && delta->is_object()) {
        if (auto content = delta->find("content");
            content != delta->end() && content->is_string()) {
          text = content->get_ptr<const std::string*>();
        }
      }
    }
  }
  // Anthropic content_block_delta: delta.text
  if (text == nullptr) {
    if (auto delta = value.find("delta"); delta != value.end() && delta->is_object()) {
      if (auto t = delta->find("text"); t != delta->end() && t->is_string()) {
        text = t->get_ptr<const std::string*>();
      }
    }
  }
  if (text == nullptr || text->empty()) return std::nullopt;
  return *text;
}

void SseTextDecoder::feed(std::string_view bytes, const TextFn& on_text) {
  lines_.feed(bytes, [&](std::string_view line) {
    if (auto text = stream_line_text(line)) on_text(*text);
  });
}

void SseTextDecoder::finish(const TextFn& on_text) {
  lines_.finish([&](std::string_view line) {
    if (auto text = stream_line_text(line)) on_text(*text);
  });
}

}  // namespace tova::ai
