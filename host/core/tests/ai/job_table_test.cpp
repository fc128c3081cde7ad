#include <atomic>

#include <gtest/gtest.h>

#include <tova/ai/client.h>
#include <tova/ai/job_table.h>

namespace tova::ai {
namespace {

TEST(AiJobTable, CancelRemovesTheEntryAndFiresItsSignal) {
  JobTable table;
  CancelToken token = *table.register_job("a");
  EXPECT_EQ(table.contains("a").value, true);
  EXPECT_FALSE(token.cancelled());
  EXPECT_EQ(ai_cancel(table, "a").value, true);
  EXPECT_TRUE(token.cancelled());
  EXPECT_EQ(table.contains("a").value, false);
  EXPECT_EQ(ai_cancel(table, "a").value, false);
  EXPECT_EQ(ai_cancel(table, "unknown").value, false);
}

TEST(AiJobTable, SameIdReplacesAndCancelsTheOldJobOnly) {
  JobTable table;
  CancelToken first = *table.register_job("a");
  CancelToken other = *table.register_job("b");
  CancelToken second = *table.register_job("a");
  EXPECT_TRUE(first.cancelled());
  EXPECT_FALSE(second.cancelled());
  EXPECT_FALSE(other.cancelled());
  EXPECT_EQ(table.size().value, 2u);

  // The first job's clean-up leaves the entry of the job that replaced it.
  ASSERT_TRUE(table.release("a", first).ok());
  EXPECT_EQ(table.contains("a").value, true);
  EXPECT_FALSE(second.cancelled());

  ASSERT_TRUE(table.release("a", second).ok());
  EXPECT_EQ(table.contains("a").value, false);
  EXPECT_EQ(table.contains("b").value, true);
}

TEST(AiJobTable, WakerRunsOnCancelAndNeverAfterBeingCleared) {
  JobTable table;
  std::atomic<int> wakes{0};
  CancelToken token = *table.register_job("a");
  token.set_waker([&] { ++wakes; });
  EXPECT_EQ(wakes, 0);
  ASSERT_TRUE(table.cancel("a").ok());
  EXPECT_EQ(wakes, 1);

  // A waker set after the signal fired runs at once.
  CancelToken late = *table.register_job("b");
  ASSERT_TRUE(table.cancel("b").ok());
  late.set_waker([&] { ++wakes; });
  EXPECT_EQ(wakes, 2);

  CancelToken cleared = *table.register_job("c");
  cleared.set_waker([&] { ++wakes; });
  cleared.clear_waker();
  ASSERT_TRUE(table.cancel("c").ok());
  EXPECT_EQ(wakes, 2);
  EXPECT_TRUE(cleared.cancelled());
}

TEST(AiJobTable, DestructionCancelsJobsStillRegistered) {
  auto table = std::make_unique<JobTable>();
  CancelToken token = *table->register_job("a");
  table.reset();
  EXPECT_TRUE(token.cancelled());
}

TEST(AiJobTable, ShutDownEndsEveryJobAndEveryLaterOne) {
  JobTable table;
  CancelToken a = *table.register_job("a");
  CancelToken b = *table.register_job("b");
  std::atomic<int> wakes{0};
  b.set_waker([&] { ++wakes; });
  ASSERT_TRUE(ai_cancel(table, "a").ok());
  EXPECT_FALSE(a.ending());  // an ordinary cancel waits for the stream to begin

  ASSERT_TRUE(table.shut_down().ok());
  EXPECT_EQ(table.size().value, 0u);
  EXPECT_TRUE(b.cancelled());
  EXPECT_TRUE(b.ending());
  EXPECT_EQ(wakes, 1);

  // A job registered afterwards (a call already on its way) is ended before it starts and
  // leaves nothing in the table.
  CancelToken late = *table.register_job("c");
  EXPECT_TRUE(late.cancelled());
  EXPECT_TRUE(late.ending());
  EXPECT_EQ(table.contains("c").value, false);
}

}  // namespace
}  // namespace tova::ai
