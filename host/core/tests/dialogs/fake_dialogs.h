#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <tova/dialog_port.h>

namespace tova::testing {

// Dialogs that the test answers: each request waits in a queue, as a real dialog would stay
// open, until the test answers, cancels or drops it from its own thread.
class FakeDialogs : public DialogPort {
 public:
  struct Shown {
    FileDialogRequest request;
    Answer answer;
  };

  void show_file_dialog(const FileDialogRequest& request, Answer answer) override {
    {
      std::lock_guard lock(mutex_);
      shown_.push_back({request, std::move(answer)});
    }
    changed_.notify_all();
  }

  Status print_window(const std::string& label) override {
    printed.push_back(label);
    if (print_error) return fail(*print_error);
    return success();
  }

  // Waits until a dialog is open and takes it (a safety limit, not a timing).
  std::optional<Shown> next_dialog(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, limit, [this] { return !shown_.empty(); })) return std::nullopt;
    Shown s = std::move(shown_.front());
    shown_.pop_front();
    return s;
  }

  std::vector<std::string> printed;
  std::optional<std::string> print_error;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Shown> shown_;
};

}  // namespace tova::testing
