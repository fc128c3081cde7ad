// What reaches the service: the URL path, the headers and the body of both protocols.
#include <gtest/gtest.h>

#include "loopback_server.h"
#include "test_support.h"

namespace tova::ai::testing {
namespace {

// Records what the loopback server receives and compares the path, headers and parsed body with
// exact values for the OpenAI and Anthropic protocols. full_request fills in the context and
// history, and this constant is the final user turn that both protocols must build from it, so the
// two have to change together. done_script replies with one token so that the jobs end normally.
// ai_rewrite runs on the test thread, so the request has been received by the time it returns.
const std::string kUserMessage =
    "【上下文（仅供参考，禁止改写）】\n前：before 前文\n后：after\n\n"
    "【待编辑文本（编辑类请基于它改写；问答类请基于它回答；若为空则是要在光标处生成新内容）】\n"
    "Hello\n\n【本轮指令】Translate";

AiRequest full_request(const std::string& endpoint, const std::string& provider) {
  AiRequest r = sample_request(endpoint, provider);
  // The padding must be trimmed: the header tests expect exactly "sk-test-123".
  r.api_key = "  sk-test-123\t";
  r.context_before = "before 前文";
  r.context_after = "after";
  // These turns must appear in this order before the final user message.
  r.history = {{"user", "earlier question"}, {"assistant", "earlier answer"}};
  return r;
}

Script done_script(const ReceivedRequest&) {
  // Anthropic requests get this OpenAI-shaped reply too, and the URL test still expects a token
  // from them, so text is recognised by its shape and not by the provider.
  return sse_script({"data: {\"choices\":[{\"delta\":{\"content\":\"ok\"}}]}\n"});
}

TEST(AiClientRequest, UrlDerivationReachesThePath) {
  struct Case {
    std::string provider, suffix, path;
  };
  // One trailing slash is dropped, and an endpoint that already ends in the full path is not
  // extended again. For "anthropic", /v1 is added only when absent, so "" and "/v1" both give
  // /v1/messages. The provider name is case-sensitive: "Anthropic", like other names, takes the
  // chat/completions path.
  const Case cases[] = {
      {"openai", "/v1/", "/v1/chat/completions"},
      {"openai", "/v1", "/v1/chat/completions"},
      {"openai", "/v1/chat/completions", "/v1/chat/completions"},
      {"openai", "", "/chat/completions"},
      {"anthropic", "/v1", "/v1/messages"},
      {"anthropic", "", "/v1/messages"},
      {"anthropic", "/", "/v1/messages"},
      {"Anthropic", "/v1", "/v1/chat/completions"},
      {"deepseek", "/api/", "/api/chat/completions"},
  };
  LoopbackServer server(done_script);
  JobTable jobs;
  std::size_t n = 0;
  for (const auto& c : cases) {
    RecordingSink sink;
    EXPECT_EQ(outcome(ai_rewrite(sample_request(server.base_url() + c.suffix, c.provider), jobs,
                                 sink, test_settings())),
              "ok");
    // The server is shared by all rows and its list of requests grows, so n counts them and back()
    // is the current row's request.
    ASSERT_TRUE(server.wait_for_requests(++n, std::chrono::seconds(5)));
    EXPECT_EQ(server.requests().back().target, c.path) << c.provider << " " << c.suffix;
    EXPECT_EQ(server.requests().back().method, "POST");
    EXPECT_EQ(sink.names(), (std::vector<std::string>{"ai-token", "ai-done"}));
  }
}

TEST(AiClientRequest, OpenAiRequestIsExact) {
  LoopbackServer server(done_script);
  JobTable jobs;
  RecordingSink sink;
  ASSERT_EQ(outcome(ai_rewrite(full_request(server.base_url() + "/v1", "openai"), jobs, sink,
                               test_settings())),
            "ok");
  ASSERT_EQ(server.requests().size(), 1u);
  const ReceivedRequest req = server.requests()[0];

  EXPECT_EQ(req.headers.at("authorization"), "Bearer sk-test-123");
  EXPECT_EQ(req.headers.at("content-type"), "application/json");
  EXPECT_EQ(req.headers.count("x-api-key"), 0u);
  EXPECT_EQ(req.headers.count("anthropic-version"), 0u);
  // An Expect header would have the client hold back the body until the server sends an interim
  // reply.
  EXPECT_EQ(req.headers.count("expect"), 0u);

  // Comparing whole JSON values makes a missing or extra field fail, while key order and spacing
  // do not matter. The system prompt is the first message here.
  const nlohmann::json expected = {
      {"model", "test-model"},
      {"messages",
       {{{"role", "system"}, {"content", std::string(kSystemPrompt)}},
        {{"role", "user"}, {"content", "earlier question"}},
        {{"role", "assistant"}, {"content", "earlier answer"}},
        {{"role", "user"}, {"content", kUserMessage}}}},
      {"temperature", 0.7},
      {"stream", true},
  };
  EXPECT_EQ(nlohmann::json::parse(req.body), expected);
  // The key travels in its header only.
  EXPECT_EQ(req.body.find("sk-test"), std::string::npos);
}

TEST(AiClientRequest, AnthropicRequestIsExact) {
  LoopbackServer server(done_script);
  JobTable jobs;
  RecordingSink sink;
  ASSERT_EQ(outcome(ai_rewrite(full_request(server.base_url() + "/v1/", "anthropic"), jobs, sink,
                               test_settings())),
            "ok");
  ASSERT_EQ(server.requests().size(), 1u);
  const ReceivedRequest req = server.requests()[0];

  EXPECT_EQ(req.target, "/v1/messages");
  EXPECT_EQ(req.headers.at("x-api-key"), "sk-test-123");
  EXPECT_EQ(req.headers.at("anthropic-version"), "2023-06-01");
  EXPECT_EQ(req.headers.at("content-type"), "application/json");
  EXPECT_EQ(req.headers.count("authorization"), 0u);

  // Unlike the OpenAI body, the system prompt is a field of its own, which leaves three messages
  // instead of four, and max_tokens is sent.
  const nlohmann::json expected = {
      {"model", "test-model"},
      {"max_tokens", 2048},
      {"system", std::string(kSystemPrompt)},
      {"messages",
       {{{"role", "user"}, {"content", "earlier question"}},
        {{"role", "assistant"}, {"content", "earlier answer"}},
        {{"role", "user"}, {"content", kUserMessage}}}},
      {"temperature", 0.7},
      {"stream", true},
  };
  EXPECT_EQ(nlohmann::json::parse(req.body), expected);
  EXPECT_EQ(req.body.find("sk-test"), std::string::npos);
}

}  // namespace
}  // namespace tova::ai::testing
