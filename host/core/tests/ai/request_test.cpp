#include <gtest/gtest.h>

#include <tova/ai/request.h>

namespace tova::ai {
namespace {

TEST(AiRequestBuild, SystemPromptIsOneParagraphOf1045Bytes) {
  EXPECT_EQ(kSystemPrompt.size(), 1045u);
  EXPECT_EQ(kSystemPrompt.find('\n'), std::string_view::npos);
  EXPECT_EQ(kSystemPrompt.substr(0, 3), "你");
  EXPECT_EQ(kSystemPrompt.substr(kSystemPrompt.size() - 9), "为准。");
  EXPECT_NE(kSystemPrompt.find("以 EDIT: 开头作标记"), std::string_view::npos);
}

TEST(AiRequestBuild, UserMessageKeepsEveryLabelInOrder) {
  AiRequest r;
  EXPECT_EQ(
      build_user_message(r),
      "【上下文（仅供参考，禁止改写）】\n前：\n后：\n\n"
      "【待编辑文本（编辑类请基于它改写；问答类请基于它回答；若为空则是要在光标处生成新内容）】\n"
      "\n\n【本轮指令】");
  r.context_before = "B\nB2";
  r.context_after = "A";
  r.selected = "S";
  r.instruction = "I";
  EXPECT_EQ(
      build_user_message(r),
      "【上下文（仅供参考，禁止改写）】\n前：B\nB2\n后：A\n\n"
      "【待编辑文本（编辑类请基于它改写；问答类请基于它回答；若为空则是要在光标处生成新内容）】\n"
      "S\n\n【本轮指令】I");
}

TEST(AiRequestBuild, ProviderSelectsProtocolByExactName) {
  EXPECT_EQ(protocol_for("anthropic"), Protocol::Anthropic);
  EXPECT_EQ(protocol_for("Anthropic"), Protocol::OpenAi);
  EXPECT_EQ(protocol_for(" anthropic"), Protocol::OpenAi);
  EXPECT_EQ(protocol_for("openai"), Protocol::OpenAi);
  EXPECT_EQ(protocol_for(""), Protocol::OpenAi);
}

TEST(AiRequestBuild, UrlDerivation) {
  struct Case {
    Protocol protocol;
    std::string endpoint, url;
  };
  const Case cases[] = {
      {Protocol::OpenAi, "https://api.x.com/v1/", "https://api.x.com/v1/chat/completions"},
      {Protocol::OpenAi, "https://api.x.com/v1", "https://api.x.com/v1/chat/completions"},
      {Protocol::OpenAi, "https://api.x.com/v1/chat/completions",
       "https://api.x.com/v1/chat/completions"},
      {Protocol::OpenAi, "https://api.x.com/v1/chat/completions///",
       "https://api.x.com/v1/chat/completions"},
      {Protocol::OpenAi, "https://api.x.com", "https://api.x.com/chat/completions"},
      {Protocol::OpenAi, "https://api.x.com/v1 ", "https://api.x.com/v1 /chat/completions"},
      {Protocol::Anthropic, "https://api.y.com/v1", "https://api.y.com/v1/messages"},
      {Protocol::Anthropic, "https://api.y.com/v1//", "https://api.y.com/v1/messages"},
      {Protocol::Anthropic, "https://api.y.com", "https://api.y.com/v1/messages"},
      {Protocol::Anthropic, "https://api.y.com/", "https://api.y.com/v1/messages"},
      {Protocol::Anthropic, "https://api.y.com/api", "https://api.y.com/api/v1/messages"},
      {Protocol::Anthropic, "https://api.y.com/v1/messages",
       "https://api.y.com/v1/messages/v1/messages"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(derive_url(c.protocol, c.endpoint), c.url) << c.endpoint;
  }
}

TEST(AiRequestBuild, ParsesBridgeArgumentsIgnoringExtraHistoryMembers) {
  const auto args = nlohmann::json::parse(R"({
    "jobId": "j", "provider": "anthropic", "endpoint": "e", "apiKey": "k", "model": "m",
    "temperature": 1, "selected": "s", "instruction": "i", "contextBefore": "b",
    "contextAfter": "a", "extra": true,
    "history": [{"role": "user", "content": "q", "ts": 5}, {"role": "assistant", "content": "r"}]
  })");
  const AiRequest r = parse_ai_request(args);
  EXPECT_EQ(r.job_id, "j");
  EXPECT_EQ(r.provider, "anthropic");
  EXPECT_EQ(r.endpoint, "e");
  EXPECT_EQ(r.api_key, "k");
  EXPECT_EQ(r.model, "m");
  EXPECT_EQ(r.temperature, 1.0);
  EXPECT_EQ(r.selected, "s");
  EXPECT_EQ(r.instruction, "i");
  EXPECT_EQ(r.context_before, "b");
  EXPECT_EQ(r.context_after, "a");
  ASSERT_EQ(r.history.size(), 2u);
  EXPECT_EQ(r.history[0].role, "user");
  EXPECT_EQ(r.history[0].content, "q");
  EXPECT_EQ(r.history[1].role, "assistant");
}

TEST(AiRequestBuild, HeaderValuesRejectControlCharacters) {
  EXPECT_TRUE(is_valid_header_value("Bearer sk-abc\tdef"));
  EXPECT_TRUE(is_valid_header_value("Bearer ключ"));
  EXPECT_FALSE(is_valid_header_value("Bearer sk\r\nX-Injected: 1"));
  EXPECT_FALSE(is_valid_header_value(std::string("a\0b", 3)));
  EXPECT_FALSE(is_valid_header_value("a\x7F"));
}

}  // namespace
}  // namespace tova::ai
