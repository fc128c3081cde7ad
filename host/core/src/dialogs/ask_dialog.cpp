// A command's worker waits here for its dialog. The answer function handed to the shell
// shares one slot with the waiting worker; when the shell drops every copy of it without
// answering (a window that went away, the application shutting down), the slot settles as
// "no result", so the worker never waits for an answer that cannot come.
#include <condition_variable>
#include <memory>
#include <mutex>

#include <tova/dialogs.h>

namespace tova::dialogs {

namespace {

class AnswerSlot {
 public:
  // The first settlement wins; an outer nullopt means that no result came.
  void settle(std::optional<std::optional<std::string>> answer) {
    {
      std::lock_guard lock(mutex_);
      if (settled_) return;
      settled_ = true;
      answer_ = std::move(answer);
    }
    done_.notify_all();
  }

  std::optional<std::optional<std::string>> wait() {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return settled_; });
    return std::move(answer_);
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool settled_ = false;
  std::optional<std::optional<std::string>> answer_;
};

// Owned by the answer function's copies; the last one to go settles an unanswered slot.
struct Responder {
  explicit Responder(std::shared_ptr<AnswerSlot> s) : slot(std::move(s)) {}
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;
  ~Responder() { slot->settle(std::nullopt); }
  std::shared_ptr<AnswerSlot> slot;
};

}  // namespace

Result<std::optional<std::string>> ask_dialog(DialogPort* port, const FileDialogRequest& request) {
  if (port == nullptr) return fail(std::string(kChannelClosed));
  auto slot = std::make_shared<AnswerSlot>();
  {
    auto responder = std::make_shared<Responder>(slot);
    port->show_file_dialog(request, [responder](std::optional<std::string> path) {
      responder->slot->settle(std::move(path));
    });
  }
  std::optional<std::optional<std::string>> answer = slot->wait();
  if (!answer) return fail(std::string(kChannelClosed));
  return Result<std::optional<std::string>>(std::move(*answer));
}

}  // namespace tova::dialogs
