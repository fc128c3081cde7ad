#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tova {

// A small pool for asynchronous commands. Tasks may block (a dialog, a network stream),
// so a new worker starts whenever queued tasks outnumber idle workers, up to a cap.
// Destruction drops tasks that have not started and joins the running ones.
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

}  // namespace tova
