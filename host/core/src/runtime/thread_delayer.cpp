#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include <tova/delayer.h>

namespace tova {

ThreadDelayer::~ThreadDelayer() {
  std::list<Waiter> waiters;
  {
    std::lock_guard lock(mutex_);
    waiters.swap(waiters_);
  }
  for (Waiter& w : waiters)
    w.thread.request_stop();
  // jthread joins on destruction.
}

void ThreadDelayer::run_after(std::chrono::milliseconds delay, std::function<void()> fn) {
  std::lock_guard lock(mutex_);
  waiters_.remove_if([](const Waiter& w) { return w.done->load(); });

  auto done = std::make_shared<std::atomic<bool>>(false);
  try {
    std::jthread thread([delay, fn = std::move(fn), done](std::stop_token stop) {
      std::mutex m;
      std::condition_variable_any cv;
      std::unique_lock wait_lock(m);
      cv.wait_for(wait_lock, stop, delay, [] { return false; });
      if (!stop.stop_requested()) fn();
      done->store(true);
    });
    waiters_.push_back({done, std::move(thread)});
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "tova: cannot start the focus check thread: %s\n", e.what());
    std::abort();
  }
}

}  // namespace tova
