#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <tova/guarded.h>

namespace tova {

// A one-shot signal that one thread fires and others poll or wait on.
class CancelSignal {
 public:
  void fire() {
    {
      std::lock_guard lock(mutex_);
      fired_ = true;
    }
    cv_.notify_all();
  }

  bool fired() const {
    std::lock_guard lock(mutex_);
    return fired_;
  }

  // Waits up to `timeout`; true when the signal has fired.
  bool wait_for(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, timeout, [this] { return fired_; });
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  bool fired_ = false;
};

// The table of running AI jobs: job id -> its cancel signal. The lock is held for one
// insertion or removal only, never across a network wait.
struct AiState {
  Guarded<std::map<std::string, std::shared_ptr<CancelSignal>>> jobs;
};

}  // namespace tova
