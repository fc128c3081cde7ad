#include <tova/commands.h>
#include <tova/core.h>
#include <tova/routing.h>
#include <tova/window_document.h>

namespace tova {

Core::Core(ShellPort& port, CoreOptions options)
    : context_(std::make_shared<HostContext>(port)),
      focus_check_delay_(options.focus_check_delay),
      runner_(options.max_task_threads),
      dispatcher_(table_, runner_, port),
      delayer_(options.delayer ? std::move(options.delayer) : std::make_unique<ThreadDelayer>()) {
  context_->dialogs = options.dialogs;
  register_all_commands(table_, *context_);
}

Core::~Core() {
  begin_shutdown();
  context_->ai.streams.join_all();
  context_->tex.runs.join_all();
}

void Core::begin_shutdown() {
  // A table whose lock fails cancels nothing; its jobs end with their replies.
  (void)context_->ai.jobs.shut_down();
  // A running compile kills its engine at once.
  (void)context_->tex.jobs.shut_down();
}

void Core::dispatch(std::string_view name, std::string_view args_json, const std::string& caller,
                    ReplyFn reply) {
  dispatcher_.dispatch(name, args_json, Caller{caller}, std::move(reply));
}

void Core::start_up(const std::vector<std::string>& argv) {
  for (const std::string& path : startup_files(argv))
    route_file(path);
  prepare_documents();
}

void Core::second_launch(const std::vector<std::string>& argv, const std::string& cwd) {
  for (const std::string& path : second_launch_files(argv, cwd))
    route_file(path);
  prepare_documents();
}

void Core::prepare_documents() {
  prepare_first_documents(context_->state,
                          [this](std::function<void()> task) { runner_.post(std::move(task)); });
}

void Core::route_file(const std::string& path) {
  tova::route_file(*context_, path);
}

void Core::focus_changed(const std::string& label, bool gained) {
  if (gained) {
    on_focus_gained(*context_, label);
  } else {
    on_focus_lost(context_, *delayer_, focus_check_delay_);
  }
}

void Core::window_destroyed(const std::string& label) {
  on_window_destroyed(*context_, label);
}

void Core::files_dropped(const std::string& label, const std::vector<std::string>& paths) {
  on_files_dropped(*context_, label, paths);
}

}  // namespace tova
