// Cancelling jobs: by ai_cancel, by a second job under the same id, and unknown ids.
#include <future>

#include <gtest/gtest.h>

#include "loopback_server.h"
#include "test_support.h"

namespace tova::ai::testing {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Cancels jobs at chosen points, such as before the run, before the response head and in
// mid-stream, and checks which events follow and whether the table entry is gone. Most tests start
// ai_rewrite on a second thread, then wait for a recorded event or a received request, so that the
// cancel lands at a known stage. The server's gates and hangs keep the response from moving past
// that stage on its own. The job table and the sink are shared by reference between the threads
// and must outlive the job's future.
std::string text_chunk(const std::string& text) {
  return chunk("data: {\"delta\":{\"text\":\"" + text + "\"}}\n");
}

// Runs ai_rewrite on its own thread, as the host's task runner does.
std::future<std::string> start(const AiRequest& r, JobTable& jobs, EventSink& sink) {
  // The request is copied because callers pass temporaries, while jobs and sink are captured by
  // reference. A future from std::async waits in its destructor, so declaring it after them joins
  // the job first, even when a failed ASSERT returns early. std::launch::async matters as well: a
  // deferred task would never become ready in wait_for.
  return std::async(std::launch::async, [r, &jobs, &sink] {
    return outcome(ai_rewrite(r, jobs, sink, test_settings()));
  });
}

TEST(AiClientCancel, CancelStopsASilentStreamAtOnce) {
  LoopbackServer server([](const ReceivedRequest&) {
    // After the first chunk no more data arrives that could prompt the job to look at its token,
    // so the cancel itself has to wake the blocked read.
    return Script{send(head(200)), send(text_chunk("first")), hang()};
  });
  JobTable jobs;
  RecordingSink sink;
  auto job = start(sample_request(server.base_url()), jobs, sink);
  ASSERT_TRUE(sink.wait_for_count(1));

  // Taken before ai_cancel so that the call's own time counts. The 5 s wait only keeps a stuck job
  // from being mistaken for a slow one; the 1000 ms limit is the real claim.
  const auto cancelled_at = Clock::now();
  EXPECT_EQ(ai_cancel(jobs, "job-1").value, true);
  ASSERT_EQ(job.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_LT(Clock::now() - cancelled_at, milliseconds(1000));
  // A cancelled job still returns "ok": the cancellation is reported through the sink, not through
  // the result.
  EXPECT_EQ(job.get(), "ok");

  EXPECT_EQ(sink.names(), (std::vector<std::string>{"ai-token", "ai-cancelled"}));
  EXPECT_EQ(sink.events().back().payload, end_payload("job-1"));
  EXPECT_EQ(jobs.contains("job-1").value, false);
  // The response was dropped and its connection closed.
  EXPECT_TRUE(server.wait_for_hangups(1, std::chrono::seconds(5)));
}

TEST(AiClientCancel, CancelStopsAStreamThatKeepsSending) {
  LoopbackServer server([](const ReceivedRequest&) {
    Script s{send(head(200))};
    // 2000 chunks with 2 ms pauses take at least 4 s to send, so a job that ends within 1 s of the
    // cancel cannot have read the stream to its end.
    for (int i = 0; i < 2000; ++i) {
      s.push_back(send(text_chunk("t")));
      s.push_back(sleep_ms(2));
    }
    s.push_back(send(end_chunks()));
    return s;
  });
  JobTable jobs;
  RecordingSink sink;
  auto job = start(sample_request(server.base_url()), jobs, sink);
  // Three events show that the stream is flowing. More tokens may slip in before the cancel, which
  // is why only the last event and an upper bound on the tokens are checked below.
  ASSERT_TRUE(sink.wait_for_count(3));
  const auto cancelled_at = Clock::now();
  EXPECT_EQ(ai_cancel(jobs, "job-1").value, true);
  ASSERT_EQ(job.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_LT(Clock::now() - cancelled_at, milliseconds(1000));
  EXPECT_EQ(sink.names().back(), "ai-cancelled");
  EXPECT_LT(sink.tokens().size(), 2000u);
}

TEST(AiClientCancel, CancelBeforeTheHeadTakesEffectWhenStreamingBegins) {
  LoopbackServer server([](const ReceivedRequest&) {
    // The gate withholds even the status line, so the cancel arrives while the job is still
    // waiting for the response head.
    return Script{wait_gate("head"), send(head(200)), send(text_chunk("never")),
                  send(end_chunks())};
  });
  JobTable jobs;
  RecordingSink sink;
  auto job = start(sample_request(server.base_url()), jobs, sink);
  // Once the request is at the server, the job is registered and has been sent. A cancel before
  // that could hit an unknown id, or end the job without a request as in the next test.
  ASSERT_TRUE(server.wait_for_requests(1, std::chrono::seconds(5)));
  EXPECT_EQ(ai_cancel(jobs, "job-1").value, true);
  // The job is expected to end only after the head arrives. The "never" chunk that follows must
  // not turn into a token.
  server.open_gate("head");
  ASSERT_EQ(job.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(sink.names(), std::vector<std::string>{"ai-cancelled"});
}

TEST(AiClientCancel, AJobCancelledBeforeItRunsEndsWithoutContactingTheService) {
  LoopbackServer server([](const ReceivedRequest&) { return sse_script({"data: {}\n"}); });
  JobTable jobs;
  RecordingSink sink;
  const AiRequest request = sample_request(server.base_url());
  // Calling start_job and run_job separately leaves a gap between registering and running, so the
  // cancel falls there without a race.
  Result<CancelToken> token = start_job(request, jobs);
  ASSERT_TRUE(token.ok()) << token.error;
  EXPECT_EQ(ai_cancel(jobs, "job-1").value, true);

  // Runs on the test thread, so everything below can be checked without waiting. The token is
  // already cancelled on entry, and the empty request list shows that this is noticed before
  // anything is sent.
  run_job(request, *token, jobs, sink, test_settings());
  EXPECT_EQ(sink.names(), std::vector<std::string>{"ai-cancelled"});
  EXPECT_EQ(sink.events()[0].payload, end_payload("job-1"));
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(jobs.size().value, 0u);
}

TEST(AiClientCancel, CancelDoesNotTouchAnErrorStatus) {
  LoopbackServer server([](const ReceivedRequest&) {
    return Script{wait_gate("head"), send(head(503, false, "text/plain")), send("busy")};
  });
  JobTable jobs;
  RecordingSink sink;
  auto job = start(sample_request(server.base_url()), jobs, sink);
  ASSERT_TRUE(server.wait_for_requests(1, std::chrono::seconds(5)));
  EXPECT_EQ(ai_cancel(jobs, "job-1").value, true);
  server.open_gate("head");
  ASSERT_EQ(job.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  // The cancel succeeded, yet the 503 wins: there is one ai-error with the status and body, and no
  // ai-cancelled.
  ASSERT_EQ(sink.names(), std::vector<std::string>{"ai-error"});
  EXPECT_EQ(sink.events()[0].payload.at("message"), "AI 服务返回 503 Service Unavailable: busy");
}

TEST(AiClientCancel, SecondJobUnderTheSameIdCancelsOnlyTheFirst) {
  LoopbackServer server([](const ReceivedRequest& req) {
    // Both jobs use the id "job-1", so the URL path is what picks the script. The first stream
    // hangs and can end only by being replaced; the second is held at its gate so that its token
    // cannot mix with the first job's events.
    if (req.target == "/first/chat/completions") {
      return Script{send(head(200)), send(text_chunk("one")), hang()};
    }
    return Script{send(head(200)), wait_gate("second"), send(text_chunk("two")),
                  send(end_chunks())};
  });
  JobTable jobs;
  RecordingSink sink;
  auto first = start(sample_request(server.base_url() + "/first"), jobs, sink);
  // Makes sure the first job is registered and streaming before the second starts; otherwise
  // either could be the one that gets replaced.
  ASSERT_TRUE(sink.wait_for_count(1));

  auto second = start(sample_request(server.base_url() + "/second"), jobs, sink);
  // Nobody calls ai_cancel here: registering the second job under the same id is what ends the
  // first.
  ASSERT_EQ(first.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(sink.names(), (std::vector<std::string>{"ai-token", "ai-cancelled"}));
  // The first job's clean-up left the second job's entry alone.
  EXPECT_EQ(jobs.contains("job-1").value, true);

  server.open_gate("second");
  ASSERT_EQ(second.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(sink.names(),
            (std::vector<std::string>{"ai-token", "ai-cancelled", "ai-token", "ai-done"}));
  EXPECT_EQ(sink.tokens(), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(jobs.contains("job-1").value, false);
}

TEST(AiClientCancel, JobsUnderDifferentIdsRunSideBySide) {
  LoopbackServer server([](const ReceivedRequest&) {
    // Each job can emit exactly one token before the gate, so two events mean that both are
    // streaming and still open.
    return Script{send(head(200)), send(text_chunk("x")), wait_gate("go"), send(end_chunks())};
  });
  JobTable jobs;
  RecordingSink sink;
  AiRequest a = sample_request(server.base_url());
  AiRequest b = a;
  b.job_id = "job-2";
  auto ja = start(a, jobs, sink);
  auto jb = start(b, jobs, sink);
  ASSERT_TRUE(sink.wait_for_count(2));
  EXPECT_EQ(jobs.size().value, 2u);
  EXPECT_EQ(ai_cancel(jobs, "job-2").value, true);
  // The gate is still closed, so job-2 ends through its cancel and not through the end of its
  // stream.
  ASSERT_EQ(jb.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  server.open_gate("go");
  ASSERT_EQ(ja.wait_for(std::chrono::seconds(5)), std::future_status::ready);

  // The two jobs' events may interleave in different ways, so only the last event of each id is
  // compared; later events overwrite earlier ones in the map.
  std::map<std::string, std::string> last;
  for (const auto& e : sink.events())
    last[e.payload.at("job_id")] = e.name;
  EXPECT_EQ(last["job-1"], "ai-done");
  EXPECT_EQ(last["job-2"], "ai-cancelled");
  EXPECT_EQ(jobs.size().value, 0u);
}

TEST(AiClientCancel, UnknownIdAnswersFalseAndLeavesRunningJobsAlone) {
  LoopbackServer server([](const ReceivedRequest&) {
    return Script{send(head(200)), send(text_chunk("x")), wait_gate("go"), send(end_chunks())};
  });
  JobTable jobs;
  RecordingSink sink;
  auto job = start(sample_request(server.base_url()), jobs, sink);
  ASSERT_TRUE(sink.wait_for_count(1));
  EXPECT_EQ(ai_cancel(jobs, "nope").value, false);
  // Ids match case-sensitively: "JOB-1" does not find "job-1", which goes on to finish with
  // ai-done.
  EXPECT_EQ(ai_cancel(jobs, "JOB-1").value, false);
  EXPECT_EQ(jobs.contains("job-1").value, true);
  server.open_gate("go");
  ASSERT_EQ(job.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(sink.names(), (std::vector<std::string>{"ai-token", "ai-done"}));
}

}  // namespace
}  // namespace tova::ai::testing
