#include <cstdio>
#include <exception>
#include <iterator>

#include <tova/task_runner.h>

namespace tova {

namespace {

// Nothing a task throws ends its thread, nor the process.
void run_guarded(const std::function<void()>& task) {
  try {
    task();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tova: background task failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "tova: background task failed\n");
  }
}

}  // namespace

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
    run_guarded(task);
    lock.lock();
  }
}

ThreadPerTask::~ThreadPerTask() {
  join_all();
}

bool ThreadPerTask::post(std::function<void()> task) {
  std::vector<std::thread> ended;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    ended.swap(finished_);
    const std::uint64_t id = next_id_++;
    auto slot = running_.emplace(id, std::thread()).first;
    try {
      // The thread files itself under `finished_` when its task returns; it cannot get
      // there before this slot holds it, because that takes the lock held here.
      slot->second = std::thread([this, id, task = std::move(task)] {
        run_guarded(task);
        std::lock_guard done(mutex_);
        auto self = running_.find(id);
        finished_.push_back(std::move(self->second));
        running_.erase(self);
        ended_.notify_all();
      });
    } catch (...) {
      running_.erase(slot);
      finished_.insert(finished_.end(), std::make_move_iterator(ended.begin()),
                       std::make_move_iterator(ended.end()));
      throw;
    }
  }
  // These have returned from their task and are only leaving their thread.
  for (std::thread& t : ended)
    t.join();
  return true;
}

void ThreadPerTask::join_all() {
  std::vector<std::thread> ended;
  {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    ended_.wait(lock, [this] { return running_.empty(); });
    ended.swap(finished_);
  }
  for (std::thread& t : ended)
    t.join();
}

std::size_t ThreadPerTask::running() const {
  std::lock_guard lock(mutex_);
  return running_.size();
}

}  // namespace tova
