// Viewer windows: one diagram or image shown large. The first markup waits in the state
// until the window's page takes it; later markup goes to the open window as an event.
#include <tova/identity.h>

#include "ui_call.h"
#include "window_commands.h"

namespace tova {

namespace {

// A viewer shows the application menu, which is built in the current language.
WindowOptions viewer_window_options(const std::string& label, const std::string& lang) {
  return WindowOptions{.label = label,
                       .title = "Tova Viewer",
                       .width = 960,
                       .height = 720,
                       .min_width = 360,
                       .min_height = 280,
                       .menu_lang = lang};
}

// Runs on a worker: window creation waits for the UI thread.
CommandResult open_viewer_window(HostContext& ctx, const std::string& content) {
  const std::string label =
      std::string(kViewerLabelPrefix) + std::to_string(ctx.state.next_window_number());
  // Stored before the window exists, so that its page finds the markup at its first call.
  put_entry(ctx.state.viewer_contents, label, content);
  // The language is read on the UI thread, in step with change_language.
  const auto created = call_on_ui_thread(ctx.port, [&ctx, &label] {
    return ctx.port.create_window(viewer_window_options(label, ctx.state.lang.get()));
  });
  if (created.value_or(false)) return CommandResult::success(label);
  take_entry(ctx.state.viewer_contents, label);
  return CommandResult::failure(window_creation_error(label));
}

}  // namespace

void register_viewer_commands(CommandTable& table, HostContext& ctx) {
  table.add("open_viewer_window", [&ctx](const Args& args, const Caller&) {
    return open_viewer_window(ctx, args.str("content"));
  });
  table.add("take_viewer_content", [&ctx](const Args&, const Caller& caller) {
    return text_or_null(take_entry(ctx.state.viewer_contents, caller.label));
  });
  // Nothing is kept for a viewer that is not open: it misses the update.
  table.add("emit_viewer_update", [&ctx](const Args& args, const Caller&) {
    const std::string& target = args.str("target");
    if (!ctx.port.window_exists(target)) return CommandResult::success(false);
    ctx.port.emit_to(target, "viewer-update", args.str("content"));
    return CommandResult::success(true);
  });
}

}  // namespace tova
