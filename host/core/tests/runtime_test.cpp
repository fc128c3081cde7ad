/*
 * Exercises the helpers for running tasks on threads, delaying calls, guarding a value with a lock
 * and repairing UTF-8. The thread tests force an order with promises, atomics and a condition
 * variable, so that a pass does not depend on lucky timing. Where a wait has a ten-second limit, a
 * stalled helper fails the test instead of hanging it there.
 */
#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>

#include <gtest/gtest.h>

#include <tova/ai_state.h>
#include <tova/delayer.h>
#include <tova/guarded.h>
#include <tova/task_runner.h>
#include <tova/utf8.h>

namespace tova {
namespace {

using namespace std::chrono_literals;

TEST(TaskRunner, BlockingTasksDoNotStarveEachOther) {
  // With one worker the first task would hold it while waiting for the second, which would stay
  // queued; two at once are enough to pass.
  TaskRunner runner(4);
  std::promise<void> second_started;
  std::promise<void> first_done;
  runner.post([&] {
    second_started.get_future().wait();  // only finishes if another worker runs meanwhile
    first_done.set_value();
  });
  runner.post([&] { second_started.set_value(); });
  EXPECT_EQ(first_done.get_future().wait_for(10s), std::future_status::ready);
}

TEST(TaskRunner, DestructionWaitsForRunningTasks) {
  std::atomic<bool> finished = false;
  std::promise<void> started;
  {
    TaskRunner runner(1);
    runner.post([&] {
      started.set_value();
      std::this_thread::sleep_for(20ms);
      finished = true;
    });
    // Waiting for the start makes sure the destructor meets a running task and not a queued one.
    started.get_future().wait();
  }
  EXPECT_TRUE(finished);
}

TEST(TaskRunner, ATaskThatThrowsDoesNotStopTheRunner) {
  TaskRunner runner(1);
  std::promise<void> ran;
  // An exception that leaves a thread's function ends the process, so the runner has to catch it;
  // with a single worker, the next task shows that work goes on.
  runner.post([] { throw std::runtime_error("boom"); });
  runner.post([&] { ran.set_value(); });
  EXPECT_EQ(ran.get_future().wait_for(10s), std::future_status::ready);
}

TEST(ThreadPerTask, AnyNumberOfBlockingTasksRunAtOnce) {
  // Each task waits until all of them have started, so they only finish if every one has
  // a thread at the same time: more than the pool's default cap.
  constexpr int kTasks = 40;
  ThreadPerTask threads;
  std::mutex mutex;
  std::condition_variable all_started;
  int started = 0;
  std::atomic<int> finished = 0;
  for (int i = 0; i < kTasks; ++i) {
    ASSERT_TRUE(threads.post([&] {
      std::unique_lock lock(mutex);
      if (++started == kTasks) all_started.notify_all();
      // Waiting releases the mutex, so the other tasks can count themselves in. If one of the 40
      // gets no thread, the waits time out and finished stays below 40.
      if (all_started.wait_for(lock, 10s, [&] { return started == kTasks; })) ++finished;
    }));
  }
  threads.join_all();
  EXPECT_EQ(finished, kTasks);
  EXPECT_EQ(threads.running(), 0u);
}

TEST(ThreadPerTask, JoinAllWaitsForRunningTasksThenRefusesNewOnes) {
  ThreadPerTask threads;
  std::promise<void> release;
  std::atomic<bool> finished = false;
  threads.post([&] {
    release.get_future().wait();
    finished = true;
  });
  EXPECT_EQ(threads.running(), 1u);
  // join_all blocks this thread, so another one has to release the task; releasing it after
  // join_all would deadlock.
  std::thread releaser([&] { release.set_value(); });
  threads.join_all();
  releaser.join();
  EXPECT_TRUE(finished);

  std::atomic<bool> ran_late = false;
  EXPECT_FALSE(threads.post([&] { ran_late = true; }));
  threads.join_all();
  EXPECT_FALSE(ran_late);
}

TEST(ThreadDelayer, RunsOnAnotherThreadAfterTheDelay) {
  ThreadDelayer delayer;
  std::promise<std::thread::id> ran;
  auto start = std::chrono::steady_clock::now();
  delayer.run_after(5ms, [&] { ran.set_value(std::this_thread::get_id()); });
  auto future = ran.get_future();
  ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
  EXPECT_NE(future.get(), std::this_thread::get_id());
  EXPECT_GE(std::chrono::steady_clock::now() - start, 5ms);
}

TEST(ThreadDelayer, DestructionCancelsPendingWaits) {
  std::atomic<int> calls = 0;
  {
    ThreadDelayer delayer;
    for (int i = 0; i < 3; ++i)
      delayer.run_after(std::chrono::hours(1), [&] { ++calls; });
  }  // would hang for an hour if the waits were not cancelled
  EXPECT_EQ(calls, 0);
}

TEST(ThreadDelayer, ManyShortWaitsAllRun) {
  std::atomic<int> calls = 0;
  {
    ThreadDelayer delayer;
    for (int i = 0; i < 20; ++i)
      delayer.run_after(0ms, [&] { ++calls; });
    // Leaving the block cancels waits that have not run yet, so the test first gives them up to
    // 1000 times 5 ms, about five seconds.
    for (int i = 0; i < 1000 && calls < 20; ++i)
      std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(calls, 20);
}

TEST(GuardedDeathTest, NestedLocksEndTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Guarded<int> a{1};
  Guarded<int> b{2};
  // The callback runs while a is locked, so even reading a different Guarded object is a nested
  // lock. The empty pattern accepts whatever the dying process prints.
  EXPECT_DEATH(a.with([&](int&) { return b.get(); }), "");
}

TEST(Guarded, OneLockAtATime) {
  Guarded<int> a{1};
  Guarded<int> b{2};
  a.set(a.get() + b.get());
  EXPECT_EQ(a.with([](int& v) { return v * 10; }), 30);
}

TEST(Utf8, ValidatesAndRepairs) {
  struct Case {
    std::string in;
    bool valid;
    std::string repaired;
  };
  // The number of replacement characters depends on where decoding fails. C0 AF and ED A0 80 give
  // one per byte, two and three, because their first bytes cannot be joined to what follows. E4 B8
  // is a correct beginning cut short, so the two bytes together give one.
  const std::vector<Case> cases = {
      {"plain", true, "plain"},
      {"中文 ü €", true, "中文 ü €"},
      {"\xF0\x9F\x98\x80", true, "\xF0\x9F\x98\x80"},
      {"a\xffz", false, "a\xEF\xBF\xBDz"},
      {"\xc0\xaf", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong
      {"\xed\xa0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"end\xe4\xb8", false, "end\xEF\xBF\xBD"},                        // truncated
      {"", true, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_valid_utf8(c.in), c.valid) << c.in;
    EXPECT_EQ(to_valid_utf8(c.in), c.repaired) << c.in;
  }
}

}  // namespace
}  // namespace tova
