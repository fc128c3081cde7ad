#include <gtest/gtest.h>

#include <tova/ai/sse.h>

namespace tova::ai {
namespace {

std::vector<std::string> decode(const std::vector<std::string>& chunks) {
  std::vector<std::string> out;
  SseTextDecoder decoder;
  auto collect = [&](const std::string& text) { out.push_back(text); };
  for (const auto& c : chunks)
    decoder.feed(c, collect);
  decoder.finish(collect);
  return out;
}

std::vector<std::string> lines_of(const std::vector<std::string>& chunks) {
  std::vector<std::string> out;
  SseLineSplitter splitter;
  auto collect = [&](std::string_view line) { out.emplace_back(line); };
  for (const auto& c : chunks)
    splitter.feed(c, collect);
  splitter.finish(collect);
  return out;
}

// Multi-byte text, "\r\n" endings, ignored lines and a last line without a line break.
const std::string kStream =
    "event: message\r\n"
    "data: {\"choices\":[{\"delta\":{\"role\":\"assistant\"}}]}\r\n\r\n"
    "data: {\"choices\":[{\"delta\":{\"content\":\"EDIT: 你好\"}}]}\r\n\r\n"
    ": keep-alive comment\n"
    "data: {\"choices\":[{\"delta\":{\"content\":\"，世界 😀\"}}]}\n\n"
    "data: [DONE]\n\n"
    "data: {\"type\":\"content_block_delta\",\"delta\":{\"type\":\"text_delta\",\"text\":\"é\"}}";
const std::vector<std::string> kTokens = {"EDIT: 你好", "，世界 😀", "é"};

TEST(AiSse, WholeStreamGivesItsTokens) {
  EXPECT_EQ(decode({kStream}), kTokens);
}

TEST(AiSse, EverySplitPointGivesTheSameTokens) {
  for (std::size_t i = 0; i <= kStream.size(); ++i) {
    ASSERT_EQ(decode({kStream.substr(0, i), kStream.substr(i)}), kTokens) << "split at " << i;
  }
}

TEST(AiSse, OneByteAtATimeGivesTheSameTokens) {
  std::vector<std::string> bytes;
  for (char c : kStream)
    bytes.emplace_back(1, c);
  EXPECT_EQ(decode(bytes), kTokens);
}

TEST(AiSse, LinesLoseTrailingCarriageReturnsAndInvalidUtf8LinesAreDropped) {
  EXPECT_EQ(lines_of({"a\r\r\nb\r", "\n\xFF\xFE\nc\rd\n", "\ntail\r"}),
            (std::vector<std::string>{"a", "b", "c\rd", "", "tail"}));
  EXPECT_EQ(lines_of({"\n\n"}), (std::vector<std::string>{"", ""}));
  EXPECT_TRUE(lines_of({}).empty());
  EXPECT_TRUE(lines_of({"", ""}).empty());
}

TEST(AiSse, LineRule) {
  struct Case {
    std::string line;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {R"(data: {"choices":[{"delta":{"content":"x"}}]})", "x"},
      {R"(data:{"choices":[{"delta":{"content":" x "}}]})", " x "},  // text itself kept
      {R"(  data:   {"delta":{"text":"t"}}   )", "t"},
      {R"(data: {"choices":[{"delta":{"role":"assistant"}}]})", std::nullopt},
      {R"(data: {"choices":[{"delta":{"content":null}}]})", std::nullopt},
      {R"(data: {"choices":[{"delta":{"content":""}}]})", std::nullopt},
      {R"(data: {"choices":[],"delta":{"text":"fallback"}})", "fallback"},
      {R"(data: {"choices":[{"delta":{"content":null}}],"delta":{"text":"fb"}})", "fb"},
      {R"(data: {"choices":[{"delta":{"content":5}}]})", std::nullopt},
      {R"(data: {"type":"content_block_delta","delta":{"type":"input_json_delta","partial_json":"{"}})",
       std::nullopt},
      {R"(data: {"type":"error","error":{"type":"overloaded_error","message":"busy"}})",
       std::nullopt},
      {"data: [DONE]", std::nullopt},
      {"data:  [DONE]  ", std::nullopt},
      {"data:", std::nullopt},
      {"data:   ", std::nullopt},
      {"data: not json", std::nullopt},
      {R"(data: {"delta":{"text":"x"}} trailing)", std::nullopt},
      {R"(data: ["delta"])", std::nullopt},
      {R"(Data: {"delta":{"text":"x"}})", std::nullopt},
      {R"(event: content_block_delta)", std::nullopt},
      {R"({"delta":{"text":"x"}})", std::nullopt},
      {"data: {\"delta\":{\"text\":\"\\u4f60\"}}", "你"},
      {"\u3000data: {\"delta\":{\"text\":\"w\"}}\u3000", "w"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(stream_line_text(c.line), c.text) << c.line;
  }
}

TEST(AiSse, DeeplyNestedPayloadIsJustIgnored) {
  const std::string deep = "data: " + std::string(100000, '[') + std::string(100000, ']');
  EXPECT_EQ(stream_line_text(deep), std::nullopt);
}

}  // namespace
}  // namespace tova::ai
