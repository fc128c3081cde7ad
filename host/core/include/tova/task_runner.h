#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace tova {

// A small pool for asynchronous commands. Tasks may block for a while (a dialog, a folder
// walk), so a new worker starts whenever queued tasks outnumber idle workers, up to a cap.
// Tasks that may block for minutes (AI streams) belong on a ThreadPerTask instead, where
// they can never use up the cap. Destruction drops tasks that have not started and joins the
// running ones.
class TaskRunner {
 public:
  explicit TaskRunner(std::size_t max_threads = 16);
  ~TaskRunner();
  TaskRunner(const TaskRunner&) = delete;
  TaskRunner& operator=(const TaskRunner&) = delete;

  void post(std::function<void()> task);

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> workers_;
  std::size_t idle_ = 0;
  std::size_t max_threads_;
  bool stopping_ = false;
};

// Runs every task at once on a thread of its own, however many are running: for tasks that
// wait on the network for as long as a reply lasts and must never hold up, nor wait behind,
// other work. Threads end with their task. Whoever posts tasks must make them end before
// `join_all` (and so destruction), which waits for them.
class ThreadPerTask {
 public:
  ThreadPerTask() = default;
  ~ThreadPerTask();
  ThreadPerTask(const ThreadPerTask&) = delete;
  ThreadPerTask& operator=(const ThreadPerTask&) = delete;

  // Starts `task` on a new thread. Throws std::system_error when no thread can be started;
  // after `join_all` has begun the task is dropped and false is answered.
  bool post(std::function<void()> task);

  // Takes no more tasks and waits for every running one.
  void join_all();

  // Tasks still running.
  std::size_t running() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable ended_;
  std::map<std::uint64_t, std::thread> running_;
  std::vector<std::thread> finished_;  // their task has returned; joined at the next chance
  std::uint64_t next_id_ = 0;
  bool stopping_ = false;
};

}  // namespace tova
