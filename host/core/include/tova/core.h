#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tova/command_table.h>
#include <tova/delayer.h>
#include <tova/host_context.h>
#include <tova/task_runner.h>
#include <tova/window_document.h>
#include <tova/window_events.h>

namespace tova {

struct CoreOptions {
  std::chrono::milliseconds focus_check_delay = kFocusCheckDelay;
  std::unique_ptr<Delayer> delayer;  // none: a ThreadDelayer
  std::size_t max_task_threads = 16;
  DialogPort* dialogs = nullptr;  // must outlive the core; none: dialogs and printing fail
};

// The host's toolkit-free core: state, command table and dispatch, file routing and the
// window event handlers. The shell feeds it window events and bridge calls on the UI
// thread; the core reaches windows only through the port, which must outlive it.
class Core {
 public:
  explicit Core(ShellPort& port, CoreOptions options = {});
  ~Core();
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  WindowState& state() { return context_->state; }
  AiState& ai_state() { return context_->ai; }
  // Texts kept for the page scheme to hand out by token (`read_file_text`).
  files::TextTokens& text_tokens() { return context_->text_tokens; }
  // The document read ahead for the window `label`, sent with its page (window_document.h);
  // never reads the disk. The files routed by start_up and second_launch are read ahead.
  std::optional<std::string> first_document_json(const std::string& label) {
    return take_first_document_json(context_->state, label);
  }

  // A bridge call from the window `caller`; `reply` runs once, on the UI thread.
  void dispatch(std::string_view name, std::string_view args_json, const std::string& caller,
                ReplyFn reply);

  // Routes the files named on this process's command line (argv[0] is skipped).
  void start_up(const std::vector<std::string>& argv);
  // Routes the files of a second launch, with that launch's own working directory.
  void second_launch(const std::vector<std::string>& argv, const std::string& cwd);
  void route_file(const std::string& path);

  // Shutdown has begun (the last window has closed, or the process was asked to quit):
  // every AI job is cancelled, streaming or not yet started, and jobs started from now on
  // end at once, so that destruction never waits for a reply; a running LaTeX compile kills
  // its engine. Called again by the destructor.
  void begin_shutdown();

  void focus_changed(const std::string& label, bool gained);
  void window_destroyed(const std::string& label);
  void files_dropped(const std::string& label, const std::vector<std::string>& paths);

 private:
  // Reads ahead the files waiting for their windows (first_document_json).
  void prepare_documents();

  // Destruction runs bottom-up: pending focus checks and tasks stop before the state goes.
  // The AI jobs' and the compiles' threads are joined first, in the destructor's body.
  std::shared_ptr<HostContext> context_;
  CommandTable table_;
  std::chrono::milliseconds focus_check_delay_;
  TaskRunner runner_;
  Dispatcher dispatcher_;
  std::unique_ptr<Delayer> delayer_;
};

}  // namespace tova
