#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace tova {

// Runs a function once after a delay, off the calling thread.
class Delayer {
 public:
  virtual ~Delayer() = default;
  virtual void run_after(std::chrono::milliseconds delay, std::function<void()> fn) = 0;
};

// One short-lived thread per call. Destruction cancels the waits still running (their
// functions are not called) and joins every thread, so no function outlives this object.
class ThreadDelayer final : public Delayer {
 public:
  ThreadDelayer() = default;
  ~ThreadDelayer() override;
  ThreadDelayer(const ThreadDelayer&) = delete;
  ThreadDelayer& operator=(const ThreadDelayer&) = delete;

  void run_after(std::chrono::milliseconds delay, std::function<void()> fn) override;

 private:
  struct Waiter {
    std::shared_ptr<std::atomic<bool>> done;
    std::jthread thread;
  };

  std::mutex mutex_;
  std::list<Waiter> waiters_;
};

}  // namespace tova
