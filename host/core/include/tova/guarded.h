#pragma once

#include <cstdlib>
#include <mutex>
#include <utility>

namespace tova {

namespace detail {
// Set while the current thread holds any Guarded lock. Guarded values are never nested:
// taking a second one while holding the first is a programming error that ends the process.
inline thread_local bool holding_guarded_lock = false;
}  // namespace detail

// A value behind its own mutex. The value is reached only through one lock hold at a time:
// `with(fn)` runs fn(value&) under the lock, `get()` copies, `set()` replaces.
// An exception escaping `fn` while the lock is held terminates the process (noexcept).
template <class T>
class Guarded {
 public:
  Guarded() = default;
  explicit Guarded(T initial) : value_(std::move(initial)) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  template <class Fn>
  decltype(auto) with(Fn&& fn) noexcept {
    Hold hold(mutex_);
    return std::forward<Fn>(fn)(value_);
  }

  template <class Fn>
  decltype(auto) with(Fn&& fn) const noexcept {
    Hold hold(mutex_);
    return std::forward<Fn>(fn)(std::as_const(value_));
  }

  T get() const {
    return with([](const T& v) { return v; });
  }

  void set(T v) {
    with([&](T& current) { current = std::move(v); });
  }

 private:
  class Hold {
   public:
    explicit Hold(std::mutex& m) : lock_(m, std::defer_lock) {
      if (detail::holding_guarded_lock) std::abort();
      lock_.lock();
      detail::holding_guarded_lock = true;
    }
    ~Hold() { detail::holding_guarded_lock = false; }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    std::unique_lock<std::mutex> lock_;
  };

  mutable std::mutex mutex_;
  T value_{};
};

}  // namespace tova
