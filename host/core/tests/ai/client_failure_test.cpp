// Refused configuration, connection failures, error statuses, read errors and timeouts.
#include <gtest/gtest.h>

#include "loopback_server.h"
#include "test_support.h"

namespace tova::ai::testing {
namespace {

// Makes jobs fail at different stages and checks how each failure is reported. A blank endpoint or
// key is refused in the call's own result with no event, while later failures return "ok" and show
// up in the sink as ai-error, with a prefix that separates connect errors from read errors. Once
// text has been relayed, a broken or timed-out stream ends with ai-done instead. Failed sends and
// error statuses leave the job's table entry in place, whereas a stream that began and then ended
// removes it. Many tests loop over a table of cases with a fresh job table and sink for each row.
bool starts_with(const std::string& s, std::string_view prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

// The single event of a failed job: "ai-error" with its message.
std::string only_error(const RecordingSink& sink, const std::string& job = "job-1") {
  const auto events = sink.events();
  EXPECT_EQ(events.size(), 1u) << ::testing::PrintToString(sink.names());
  // EXPECT does not stop the function, so without this return an empty list would be indexed
  // below.
  if (events.empty()) return {};
  EXPECT_EQ(events[0].name, "ai-error");
  EXPECT_EQ(events[0].payload.at("job_id"), job);
  // Exactly job_id and message; an extra field would fail here.
  EXPECT_EQ(events[0].payload.size(), 2u);
  return events[0].payload.at("message").get<std::string>();
}

TEST(AiClientFailure, BlankConfigurationIsAnsweredWithoutAnyEffect) {
  struct Case {
    std::string endpoint, key;
    std::string_view error;
  };
  const Case cases[] = {
      {"   ", "", kErrNoEndpoint},
      {"\u3000\t", "sk", kErrNoEndpoint},
      {"http://127.0.0.1:1", " \n ", kErrNoApiKey},
      {"http://127.0.0.1:1", "", kErrNoApiKey},
  };
  for (const auto& c : cases) {
    JobTable jobs;
    RecordingSink sink;
    AiRequest r = sample_request(c.endpoint);
    r.api_key = c.key;
    EXPECT_EQ(outcome(ai_rewrite(r, jobs, sink, test_settings())),
              "failed: " + std::string(c.error));
    // A refused call leaves no trace: no event is sent and no entry stays in the table, so the
    // caller has only the returned error to go by.
    EXPECT_TRUE(sink.events().empty());
    EXPECT_EQ(jobs.size().value, 0u);
  }
}

TEST(AiClientFailure, RefusedConnectionIsAConnectError) {
  JobTable jobs;
  RecordingSink sink;
  const AiRequest r = sample_request("http://127.0.0.1:" + std::to_string(closed_port()) + "/v1");
  EXPECT_EQ(outcome(ai_rewrite(r, jobs, sink, test_settings())), "ok");
  const std::string message = only_error(sink);
  EXPECT_TRUE(starts_with(message, kErrConnectPrefix)) << message;
  // Some detail of the cause must follow the fixed prefix.
  EXPECT_GT(message.size(), kErrConnectPrefix.size());
  EXPECT_EQ(message.find("sk-test"), std::string::npos);
  // The entry outlives a failed send, until cancelled or replaced.
  EXPECT_EQ(jobs.contains("job-1").value, true);
  // The job has already ended, so this cancel merely removes the leftover entry; the event count
  // below stays at one because no ai-cancelled follows.
  EXPECT_EQ(ai_cancel(jobs, "job-1").value, true);
  EXPECT_EQ(sink.events().size(), 1u);
}

TEST(AiClientFailure, UnusableEndpointsAreConnectErrors) {
  // A missing scheme, two schemes that are not HTTP, and an empty host. None is blank, so they
  // pass the configuration check and fail only when the request is made.
  for (const std::string endpoint :
       {"api.example.invalid/v1", "ftp://127.0.0.1/v1", "file:///etc", "http://"}) {
    JobTable jobs;
    RecordingSink sink;
    EXPECT_EQ(outcome(ai_rewrite(sample_request(endpoint), jobs, sink, test_settings())), "ok");
    const std::string message = only_error(sink);
    EXPECT_TRUE(starts_with(message, kErrConnectPrefix)) << endpoint << ": " << message;
  }
}

TEST(AiClientFailure, KeyThatCannotBeAHeaderIsNeverSent) {
  LoopbackServer server(
      [](const ReceivedRequest&) { return sse_script({"data: {\"delta\":{\"text\":\"x\"}}\n"}); });
  // Both protocols are tried because the key travels in a different header in each: authorization
  // or x-api-key.
  for (const std::string provider : {"openai", "anthropic"}) {
    JobTable jobs;
    RecordingSink sink;
    AiRequest r = sample_request(server.base_url(), provider);
    // The line break sits inside the key, so trimming the ends does not remove it. Sent as it is,
    // it would end the header and start another, so the request must fail, and its message must
    // not repeat the key.
    r.api_key = "sk-secret\r\nX-Evil: 1";
    EXPECT_EQ(outcome(ai_rewrite(r, jobs, sink, test_settings())), "ok");
    const std::string message = only_error(sink);
    EXPECT_TRUE(starts_with(message, kErrConnectPrefix)) << message;
    EXPECT_EQ(message.find("sk-secret"), std::string::npos) << message;
  }
  EXPECT_TRUE(server.requests().empty());
}

TEST(AiClientFailure, ErrorStatusReportsTheStandardPhraseAnd500CharactersOfBody) {
  // 600 characters, most of them three bytes long, so that characters and bytes differ.
  std::string long_body = R"({"error":{"message":"无效的令牌)";
  // Each pass adds two characters but six bytes. The first 500 characters of the result are 21
  // ASCII and 479 three-byte ones, 1458 bytes in all, so a limit counted in bytes would cut the
  // text much earlier.
  while (long_body.size() < 2000)
    long_body += "错误";
  long_body += R"("}})";
  std::string first_500;
  {
    std::size_t chars = 0, i = 0;
    // Walks whole UTF-8 characters: the lead byte gives the length, for example 0xE9 is below 0xF0
    // and so moves three bytes. i always rests on a lead byte, so the substring never splits a
    // character.
    for (; i < long_body.size() && chars < 500; ++chars) {
      const auto c = static_cast<unsigned char>(long_body[i]);
      i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    }
    first_500 = long_body.substr(0, i);
  }
  struct Case {
    int status;
    std::string body, message;
  };
  // 599 has no standard phrase and gets a placeholder. An empty body still leaves the ": " at the
  // end. The invalid byte 0xFF becomes U+FFFD, which is EF BF BD in UTF-8. A 302 is reported like
  // the other error statuses.
  const Case cases[] = {
      {401, long_body, "AI 服务返回 401 Unauthorized: " + first_500},
      {429, "slow down", "AI 服务返回 429 Too Many Requests: slow down"},
      {599, "", "AI 服务返回 599 <unknown status code>: "},
      {500, "bad \xFF byte", "AI 服务返回 500 Internal Server Error: bad \xEF\xBF\xBD byte"},
      {302, "", "AI 服务返回 302 Found: "},
  };
  for (const auto& c : cases) {
    LoopbackServer server([&](const ReceivedRequest&) { return plain_response(c.status, c.body); });
    JobTable jobs;
    RecordingSink sink;
    EXPECT_EQ(outcome(ai_rewrite(sample_request(server.base_url()), jobs, sink, test_settings())),
              "ok");
    EXPECT_EQ(only_error(sink), c.message) << c.status;
    // An error status leaves the entry in the table, just as a failed send does.
    EXPECT_EQ(jobs.contains("job-1").value, true);
  }
}

TEST(AiClientFailure, ErrorBodyIsReadWholeOrCountsAsEmpty) {
  struct Case {
    std::string name;
    Script script;
    std::string message;
  };
  // Chunks that arrive 30 ms apart must be joined into one body. When the connection is reset
  // partway, the "partial" text already received is dropped and the message ends after the phrase,
  // though the status is still reported.
  const Case cases[] = {
      {"in_pieces",
       {send(head(401, true, "application/json")), send(chunk(R"({"error":)")), sleep_ms(30),
        send(chunk(R"("bad key"})")), send(end_chunks())},
       R"(AI 服务返回 401 Unauthorized: {"error":"bad key"})"},
      {"cut_off",
       {send(head(500, true, "text/plain")), send(chunk("partial")), sleep_ms(20), reset()},
       "AI 服务返回 500 Internal Server Error: "},
  };
  for (const auto& c : cases) {
    LoopbackServer server([&](const ReceivedRequest&) { return c.script; });
    JobTable jobs;
    RecordingSink sink;
    EXPECT_EQ(outcome(ai_rewrite(sample_request(server.base_url()), jobs, sink, test_settings())),
              "ok");
    EXPECT_EQ(only_error(sink), c.message) << c.name;
  }
}

TEST(AiClientFailure, ReadErrors) {
  const std::string token = chunk("data: {\"delta\":{\"text\":\"partial\"}}\n");
  // Without a line break, this line is complete only once the body ends, so "tail" shows that the
  // remaining buffer is handled when the connection closes.
  const std::string unterminated = chunk("data: {\"delta\":{\"text\":\"tail\"}}");
  struct Case {
    std::string name;
    Script script;
    std::vector<std::string> events;
    std::vector<std::string> tokens;
  };
  // None of these scripts sends the closing chunk, so each body is cut short. What decides the
  // outcome is whether text came first: before it the job ends with ai-error, after it with
  // ai-done. The short sleeps give earlier data time to arrive before the connection drops.
  const Case cases[] = {
      {"close_before_data", {send(head(200))}, {"ai-error"}, {}},
      {"reset_before_data", {send(head(200)), sleep_ms(20), reset()}, {"ai-error"}, {}},
      {"close_after_data",
       {send(head(200)), send(token), sleep_ms(20), send(unterminated)},
       {"ai-token", "ai-token", "ai-done"},
       {"partial", "tail"}},
      {"reset_after_data",
       {send(head(200)), send(token), sleep_ms(20), reset()},
       {"ai-token", "ai-done"},
       {"partial"}},
  };
  for (const auto& c : cases) {
    LoopbackServer server([&](const ReceivedRequest&) { return c.script; });
    JobTable jobs;
    RecordingSink sink;
    EXPECT_EQ(outcome(ai_rewrite(sample_request(server.base_url()), jobs, sink, test_settings())),
              "ok");
    EXPECT_EQ(sink.names(), c.events) << c.name;
    EXPECT_EQ(sink.tokens(), c.tokens) << c.name;
    if (c.events.back() == "ai-error") {
      const std::string message = sink.events().back().payload.at("message");
      EXPECT_TRUE(starts_with(message, kErrReadPrefix)) << c.name << ": " << message;
      EXPECT_GT(message.size(), kErrReadPrefix.size());
    } else {
      EXPECT_EQ(sink.events().back().payload, end_payload("job-1"));
    }
    // Here the entry is gone even after ai-error, because the stream had begun; a failed send
    // keeps it.
    EXPECT_EQ(jobs.contains("job-1").value, false) << c.name;
  }
}

TEST(AiClientFailure, WholeRequestTimeout) {
  struct Case {
    std::string name;
    Script script;
    std::vector<std::string> events;
    std::string_view prefix;  // of the error message, when the job fails
  };
  // The same timeout gives three outcomes by stage: a connect error before the head, a read error
  // between head and data, and a normal ai-done once text has been relayed.
  const Case cases[] = {
      {"before_the_head", {hang()}, {"ai-error"}, kErrConnectPrefix},
      {"after_the_head_before_data", {send(head(200)), hang()}, {"ai-error"}, kErrReadPrefix},
      {"while_streaming",
       {send(head(200)), send(chunk("data: {\"delta\":{\"text\":\"so far\"}}\n")), hang()},
       {"ai-token", "ai-done"},
       {}},
  };
  ClientSettings settings = test_settings();
  // The limit covers the whole request and not just connecting, since it must also end streams
  // whose head has already arrived.
  settings.total_timeout = std::chrono::milliseconds(600);
  for (const auto& c : cases) {
    LoopbackServer server([&](const ReceivedRequest&) { return c.script; });
    JobTable jobs;
    RecordingSink sink;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(outcome(ai_rewrite(sample_request(server.base_url()), jobs, sink, settings)), "ok");
    // Far above the 600 ms limit to allow for a slow machine, yet low enough to show that the
    // hanging server did not hold the job.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << c.name;
    EXPECT_EQ(sink.names(), c.events) << c.name;
    // An empty prefix marks the row that ends with ai-done and so has no error message.
    if (!c.prefix.empty()) {
      const std::string message = sink.events().back().payload.at("message");
      EXPECT_TRUE(starts_with(message, c.prefix)) << c.name << ": " << message;
    } else {
      EXPECT_EQ(sink.tokens(), std::vector<std::string>{"so far"});
    }
  }
}

TEST(AiClientFailure, EventSinkFailureDoesNotStopTheJob) {
  struct ThrowingSink : RecordingSink {
    void emit_all(std::string_view event, const nlohmann::json& payload) override {
      // Records before throwing, so the event is still listed although the caller sees an
      // exception.
      RecordingSink::emit_all(event, payload);
      if (event == "ai-token") throw std::runtime_error("window gone");
    }
  };
  LoopbackServer server([](const ReceivedRequest&) {
    return sse_script(
        {"data: {\"delta\":{\"text\":\"a\"}}\n", "data: {\"delta\":{\"text\":\"b\"}}\n"});
  });
  JobTable jobs;
  ThrowingSink sink;
  EXPECT_EQ(outcome(ai_rewrite(sample_request(server.base_url()), jobs, sink, test_settings())),
            "ok");
  // The second token and ai-done follow a throw on the first, so an exception from the sink must
  // be caught at each emission and must not end the read loop.
  EXPECT_EQ(sink.names(), (std::vector<std::string>{"ai-token", "ai-token", "ai-done"}));
}

}  // namespace
}  // namespace tova::ai::testing
