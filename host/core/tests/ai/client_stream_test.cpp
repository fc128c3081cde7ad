// Streams served over loopback, piece by piece, to the events they must produce.
#include <gtest/gtest.h>

#include "loopback_server.h"
#include "test_support.h"

namespace tova::ai::testing {
namespace {

// Serves event streams cut into chosen pieces and checks that each non-empty text becomes one
// ai-token, in order, followed by a single ai-done. openai and anthropic build the event text,
// stream_cases arranges it into named cases, and one parameterised test runs them all. A separate
// test uses a gate to show that a token is relayed while the response is still open. openai
// returns its line without a line break, so each case picks its own ending.
std::string openai(const std::string& content_json) {
  return "data: {\"id\":\"c1\",\"object\":\"chat.completion.chunk\",\"choices\":[{\"index\":0,"
         "\"delta\":" +
         content_json + ",\"finish_reason\":null}]}";
}

// Returns a whole event, including the closing blank line. The text goes into the JSON unescaped,
// so it must not contain quotes or backslashes.
std::string anthropic(const std::string& text) {
  return "event: content_block_delta\ndata: {\"type\":\"content_block_delta\",\"index\":0,"
         "\"delta\":{\"type\":\"text_delta\",\"text\":\"" +
         text + "\"}}\n\n";
}

struct StreamCase {
  std::string name;
  std::string provider;
  std::vector<std::string> pieces;  // each sent as its own chunk
  std::vector<std::string> tokens;
};

std::vector<StreamCase> stream_cases() {
  const std::string hello = openai(R"({"content":"你好"})") + "\n\n";
  const std::string world = openai(R"({"content":"，世界😀"})") + "\n\n";
  const std::string whole = hello + world + "data: [DONE]\n\n";
  // In order: inside "你", inside the second line's "data:" prefix, inside the emoji.
  const std::size_t mid_char = hello.find("你") + 1;
  // Three bytes into the second event, so one chunk ends in "dat" and the next starts with "a:".
  const std::size_t mid_line = hello.size() + 3;
  // The emoji is four bytes long and is cut after two. Neither half is valid UTF-8, so bytes have
  // to be buffered up to the line's end before they are decoded.
  const std::size_t mid_emoji = hello.size() + world.find("😀") + 2;
  // The CRLF case also splits a blank line's break from the line before it. [DONE] does not stop
  // the reading: text after it is still relayed, and ai-done comes when the body ends. An error
  // object inside a 200 stream is skipped like a malformed line, and null or empty content gives
  // no token.
  return {
      {"unsplit", "openai", {whole}, {"你好", "，世界😀"}},
      {"split_mid_line_and_mid_character",
       "openai",
       {whole.substr(0, mid_char), whole.substr(mid_char, mid_line - mid_char),
        whole.substr(mid_line, mid_emoji - mid_line), whole.substr(mid_emoji)},
       {"你好", "，世界😀"}},
      {"crlf_lines",
       "openai",
       {openai(R"({"content":"a"})") + "\r\n\r\n", openai(R"({"content":"b"})") + "\r\n",
        "\r\ndata: [DONE]\r\n\r\n"},
       {"a", "b"}},
      {"done_then_more_text_still_relayed",
       "openai",
       {openai(R"({"content":"a"})") + "\ndata: [DONE]\n", openai(R"({"content":"b"})") + "\n"},
       {"a", "b"}},
      {"role_only_null_and_empty_content_emit_nothing",
       "openai",
       {openai(R"({"role":"assistant"})") + "\n\n", openai(R"({"content":null})") + "\n\n",
        openai(R"({"content":""})") + "\n\n", openai(R"({"content":"x"})") + "\n\n",
        "data: {\"choices\":[{\"index\":0,\"delta\":{},\"finish_reason\":\"stop\"}]}\n\n",
        "data: [DONE]\n\n"},
       {"x"}},
      {"body_without_final_line_break",
       "openai",
       {openai(R"({"content":"first"})") + "\n", openai(R"({"content":"last"})")},
       {"first", "last"}},
      {"malformed_lines_and_error_objects_ignored",
       "openai",
       {"data: {not json\n", ": comment\n", "retry: 100\n",
        "data: {\"error\":{\"message\":\"overloaded\"}}\n", "\xFF\xFE data: bad utf8\n",
        openai(R"({"content":"kept"})") + "\n"},
       {"kept"}},
      {"anthropic_events",
       "anthropic",
       {"event: message_start\ndata: {\"type\":\"message_start\",\"message\":{\"id\":\"m\"}}\n\n",
        "event: content_block_start\ndata: {\"type\":\"content_block_start\",\"index\":0,"
        "\"content_block\":{\"type\":\"text\",\"text\":\"\"}}\n\n",
        "event: ping\ndata: {\"type\": \"ping\"}\n\n", anthropic("EDIT: "), anthropic("新文本"),
        "event: content_block_stop\ndata: {\"type\":\"content_block_stop\",\"index\":0}\n\n",
        "event: message_delta\ndata: {\"type\":\"message_delta\",\"delta\":{\"stop_reason\":"
        "\"end_turn\"}}\n\n",
        "event: message_stop\ndata: {\"type\":\"message_stop\"}\n\n"},
       {"EDIT: ", "新文本"}},
  };
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in StreamCase's namespace.
// Failures then show the case name instead of raw bytes.
void PrintTo(const StreamCase& c, std::ostream* os) {
  *os << c.name;
}

class AiClientStream : public ::testing::TestWithParam<StreamCase> {};

TEST_P(AiClientStream, RelaysEveryTextThenDone) {
  const StreamCase& c = GetParam();
  LoopbackServer server([&](const ReceivedRequest&) { return sse_script(c.pieces); });
  JobTable jobs;
  RecordingSink sink;
  AiRequest request = sample_request(server.base_url() + "/v1", c.provider);
  // Different from the "job-1" used elsewhere, so the events must carry the request's own id.
  request.job_id = "ai-7";

  EXPECT_EQ(outcome(ai_rewrite(request, jobs, sink, test_settings())), "ok");

  std::vector<Event> expected;
  for (const auto& t : c.tokens)
    expected.push_back({"ai-token", {{"job_id", "ai-7"}, {"delta", t}}});
  expected.push_back({"ai-done", end_payload("ai-7")});
  const auto events = sink.events();
  // ASSERT, because the loop below indexes both lists by the same i.
  ASSERT_EQ(events.size(), expected.size()) << ::testing::PrintToString(sink.names());
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].name, expected[i].name) << i;
    EXPECT_EQ(events[i].payload, expected[i].payload) << i;
  }
  EXPECT_EQ(jobs.contains("ai-7").value, false);
}

// The name becomes part of the test name, so it must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Streams, AiClientStream, ::testing::ValuesIn(stream_cases()),
                         [](const auto& info) { return info.param.name; });

TEST(AiClientStreamTiming, EachTokenIsRelayedBeforeTheNextChunkArrives) {
  LoopbackServer server([](const ReceivedRequest&) {
    return Script{send(head(200)), send(chunk(openai(R"({"content":"early"})") + "\n")),
                  wait_gate("more"), send(chunk(openai(R"({"content":"late"})") + "\n")),
                  send(end_chunks())};
  });
  JobTable jobs;
  RecordingSink sink;
  // ai_rewrite blocks until the stream ends, and the stream cannot end until this thread opens the
  // gate, so the job needs a thread of its own. The checks before join() use EXPECT: an early
  // return would destroy a joinable std::thread, which terminates the program.
  std::thread job([&] {
    EXPECT_EQ(outcome(ai_rewrite(sample_request(server.base_url()), jobs, sink, test_settings())),
              "ok");
  });
  // The server holds back the rest until the first token has reached the sink.
  EXPECT_TRUE(sink.wait_for_count(1));
  // "late" is still behind the gate, so a client that collected the whole body first would have
  // relayed nothing yet.
  EXPECT_EQ(sink.tokens(), std::vector<std::string>{"early"});
  server.open_gate("more");
  job.join();
  EXPECT_EQ(sink.tokens(), (std::vector<std::string>{"early", "late"}));
  EXPECT_EQ(sink.names().back(), "ai-done");
}

}  // namespace
}  // namespace tova::ai::testing
