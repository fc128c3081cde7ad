#include <cstdio>
#include <exception>

#include <tova/task_runner.h>

namespace tova {

TaskRunner::TaskRunner(std::size_t max_threads) : max_threads_(max_threads ? max_threads : 1) {}

TaskRunner::~TaskRunner() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    queue_.clear();
  }
  wake_.notify_all();
  for (std::thread& t : workers_)
    t.join();
}

void TaskRunner::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    queue_.push_back(std::move(task));
    if (queue_.size() > idle_ && workers_.size() < max_threads_) {
      workers_.emplace_back([this] { work(); });
    }
  }
  wake_.notify_one();
}

void TaskRunner::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    --idle_;
    if (stopping_) return;
    std::function<void()> task = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    try {
      task();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "tova: background task failed: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "tova: background task failed\n");
    }
    lock.lock();
  }
}

}  // namespace tova
