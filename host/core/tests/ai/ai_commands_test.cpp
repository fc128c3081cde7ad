// The AI commands through the core, as the page calls them: streams on threads of their own,
// cancellation before a job has started, and shutdown while replies are still streaming.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include <gtest/gtest.h>

#include <tova/core.h>

#include "call_support.h"
#include "loopback_server.h"
#include "test_support.h"

namespace tova::ai::testing {
namespace {

using tova::testing::call;
using tova::testing::capture;
using tova::testing::FakePort;
using tova::testing::Reply;
using json = nlohmann::json;

// Streams one token, then stays open until the gate "end" opens or the client hangs up:
// a reply that lasts as long as the test wants.
Script endless_stream(const ReceivedRequest&) {
  return Script{send(head(200)),
                send(chunk("data: {\"choices\":[{\"delta\":{\"content\":\"x\"}}]}\n")),
                wait_gate("end"), send(end_chunks())};
}

json rewrite_args(const std::string& job_id, const std::string& endpoint) {
  return {{"jobId", job_id},
          {"provider", "openai"},
          {"endpoint", endpoint},
          {"apiKey", "sk-test"},
          {"model", "m"},
          {"temperature", 0.5},
          {"selected", ""},
          {"instruction", "go"},
          {"contextBefore", ""},
          {"contextAfter", ""},
          {"history", json::array()}};
}

// The names of the events sent for `job_id`, in order.
std::vector<std::string> events_of(const FakePort& port, const std::string& job_id) {
  std::vector<std::string> names;
  for (const auto& sent : port.sent) {
    if (sent.payload.is_object() && sent.payload.value("job_id", "") == job_id) {
      names.push_back(sent.event);
    }
  }
  return names;
}

bool has_event(const FakePort& port, const std::string& job_id, const std::string& name) {
  const auto names = events_of(port, job_id);
  return std::find(names.begin(), names.end(), name) != names.end();
}

class AiCommands : public ::testing::Test {
 protected:
  FakePort port;
  std::unique_ptr<Core> core = std::make_unique<Core>(port);

  // Starts `ai_rewrite` as the page does; the reply lands in `reply` once the UI loop runs.
  void start(const std::string& job_id, const std::string& endpoint, Reply& reply) {
    core->dispatch("ai_rewrite", rewrite_args(job_id, endpoint).dump(), "main", capture(reply));
  }
};

TEST_F(AiCommands, AReplyComesAfterTheJobsEventsAndBlankSettingsAnswerAtOnce) {
  LoopbackServer server([](const ReceivedRequest&) {
    return sse_script({"data: {\"choices\":[{\"delta\":{\"content\":\"Hi\"}}]}\n"});
  });
  const Reply done = call(*core, port, "ai_rewrite", rewrite_args("j", server.base_url()));
  EXPECT_TRUE(done.ok) << done.error;
  EXPECT_EQ(done.text, "null");
  EXPECT_EQ(events_of(port, "j"), (std::vector<std::string>{"ai-token", "ai-done"}));

  json blank = rewrite_args("k", "  ");
  const Reply refused = call(*core, port, "ai_rewrite", blank);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, kErrNoEndpoint);
  EXPECT_TRUE(events_of(port, "k").empty());
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(AiCommands, ManyOpenStreamsNeverHoldUpOtherAsynchronousCommands) {
  // More streams than the shared pool has workers.
  constexpr int kStreams = 20;
  LoopbackServer server(endless_stream);
  std::vector<Reply> streams(kStreams);
  for (int i = 0; i < kStreams; ++i)
    start("s" + std::to_string(i), server.base_url(), streams[i]);
  ASSERT_TRUE(port.pump_until([&] {
    for (int i = 0; i < kStreams; ++i) {
      if (!has_event(port, "s" + std::to_string(i), "ai-token")) return false;
    }
    return true;
  })) << "every stream is under way at once";

  std::string pattern = (std::filesystem::temp_directory_path() / "tova-ai-scan-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path folder = pattern;
  std::ofstream(folder / "page.md") << "# page\n";
  const Reply scan = call(*core, port, "scan_wiki_index", {{"root", folder.string()}});
  const Reply viewer = call(*core, port, "open_viewer_window", {{"content", "<svg/>"}});
  std::filesystem::remove_all(folder);

  EXPECT_TRUE(scan.ok) << scan.error;
  EXPECT_EQ(scan.value.at("files").size(), 1u);
  EXPECT_TRUE(viewer.ok) << viewer.error;
  // They were answered while every stream was still open.
  EXPECT_EQ(core->ai_state().jobs.size().value, static_cast<std::size_t>(kStreams));
  for (const Reply& r : streams)
    EXPECT_FALSE(r.done);

  server.open_gate("end");
  ASSERT_TRUE(port.pump_until([&] {
    return std::all_of(streams.begin(), streams.end(), [](const Reply& r) { return r.done; });
  }));
  for (int i = 0; i < kStreams; ++i)
    EXPECT_EQ(events_of(port, "s" + std::to_string(i)).back(), "ai-done");
}

TEST_F(AiCommands, ACancelSentRightAfterTheCallAlwaysFindsAndEndsTheJob) {
  LoopbackServer server(endless_stream);
  Reply rewrite;
  start("early", server.base_url(), rewrite);
  // The page's next message: the job's thread may not have begun yet.
  const Reply cancel = call(*core, port, "ai_cancel", {{"jobId", "early"}});
  EXPECT_TRUE(cancel.ok);
  EXPECT_EQ(cancel.value, true);

  ASSERT_TRUE(port.pump_until([&] { return rewrite.done; }));
  EXPECT_TRUE(rewrite.ok);
  EXPECT_EQ(rewrite.text, "null");
  EXPECT_EQ(events_of(port, "early"), std::vector<std::string>{"ai-cancelled"});
  EXPECT_EQ(core->ai_state().jobs.contains("early").value, false);
}

TEST_F(AiCommands, ShutdownEndsStreamsAndConnectingJobsWithoutWaitingForThem) {
  // One reply is streaming and one service has not even answered with its head; neither
  // would ever end by itself, so the core's destruction returning proves it did not wait.
  LoopbackServer server([](const ReceivedRequest& req) {
    if (req.target == "/slow/chat/completions") return Script{wait_gate("end"), send(head(200))};
    return endless_stream(req);
  });
  Reply streaming;
  Reply connecting;
  start("streaming", server.base_url(), streaming);
  start("connecting", server.base_url() + "/slow", connecting);
  ASSERT_TRUE(server.wait_for_requests(2, std::chrono::seconds(10)));
  ASSERT_TRUE(port.pump_until([&] { return has_event(port, "streaming", "ai-token"); }));

  core->begin_shutdown();
  // A call that was already on its way when shutdown began ends at once.
  Reply late;
  start("late", server.base_url(), late);
  core.reset();

  EXPECT_TRUE(server.wait_for_hangups(2, std::chrono::seconds(10)));
  EXPECT_EQ(server.requests().size(), 2u);
  port.pump();
  EXPECT_EQ(events_of(port, "streaming"), (std::vector<std::string>{"ai-token", "ai-cancelled"}));
  EXPECT_EQ(events_of(port, "connecting"), std::vector<std::string>{"ai-cancelled"});
  EXPECT_EQ(events_of(port, "late"), std::vector<std::string>{"ai-cancelled"});
}

}  // namespace
}  // namespace tova::ai::testing
