#pragma once

#include <future>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include <tova/shell_port.h>

namespace tova {

// Runs `fn` on the UI thread and waits for its result, from a worker thread (never from the
// UI thread itself). None when the shell dropped `fn` without running it, as it does when it
// shuts down: the queued function alone holds the promise, so dropping it wakes the waiter.
template <class Fn>
std::optional<std::invoke_result_t<Fn&>> call_on_ui_thread(ShellPort& port, Fn fn) {
  using Value = std::invoke_result_t<Fn&>;
  auto promise = std::make_shared<std::promise<Value>>();
  std::future<Value> future = promise->get_future();
  port.run_on_ui_thread([promise = std::move(promise), fn = std::move(fn)]() mutable {
    try {
      promise->set_value(fn());
    } catch (...) {
      promise->set_exception(std::current_exception());
    }
  });
  try {
    return future.get();
  } catch (const std::future_error&) {
    return std::nullopt;  // broken promise: never run
  }
}

}  // namespace tova
