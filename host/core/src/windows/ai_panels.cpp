// AI panel windows: creation or reuse of the main AI window, the hand-over of the first
// record, the panel's owner (the document window its results go to) and floating above
// other windows while the application is active.
#include <cmath>

#include <tova/identity.h>
#include <tova/window_events.h>

#include "ui_call.h"
#include "window_commands.h"

namespace tova {

namespace {

constexpr int kCascadeStep = 36;
constexpr std::size_t kCascadeLength = 6;
constexpr int kOffsetFromMain = 96;
constexpr int kDefaultPosition = 120;

// Successive panels cascade down and to the right from the main window, returning to the
// start after six. `open_panels` does not count the new one.
std::pair<int, int> panel_position(ShellPort& port, std::size_t open_panels) {
  const int c = static_cast<int>(open_panels % kCascadeLength) * kCascadeStep;
  const std::string main(kMainLabel);
  double scale = port.scale_factor(main).value_or(1.0);
  if (!(scale > 0.0)) scale = 1.0;
  if (auto pos = port.outer_position(main)) {  // physical pixels
    return {static_cast<int>(std::lround((pos->first + kOffsetFromMain) / scale)) + c,
            static_cast<int>(std::lround((pos->second + kOffsetFromMain) / scale)) + c};
  }
  return {kDefaultPosition + c, kDefaultPosition + c};
}

std::size_t count_open_panels(ShellPort& port) {
  std::size_t n = 0;
  for (const std::string& label : port.window_labels()) {
    if (label.starts_with(kAiPanelLabelPrefix)) ++n;
  }
  return n;
}

// The page's own background colours, so that no light frame shows before a dark page paints.
WindowOptions ai_panel_options(const std::string& label, std::pair<int, int> position, bool dark) {
  return WindowOptions{.label = label,
                       .title = "Tova AI",
                       .width = 380,
                       .height = 200,
                       .min_width = 300,
                       .min_height = 120,
                       .position = position,
                       .background = dark ? "#0d1117" : "#ffffff",
                       .dark = dark,
                       .menu_lang = std::nullopt};  // AI panel windows have no menu
}

// On the UI thread: reuses the main AI window when it is open, otherwise creates a panel.
CommandResult open_ai_panel(HostContext& ctx, const std::string& caller, const std::string& payload,
                            bool dark) {
  WindowState& state = ctx.state;
  if (const auto main_panel = state.main_ai_panel.get()) {
    if (ctx.port.window_exists(*main_panel)) {
      ctx.port.focus_window(*main_panel);  // shown and focused, not restored from minimised
      put_entry(state.ai_panel_owners, *main_panel, caller);
      ctx.port.emit_to(*main_panel, "ai-panel-payload", payload);
      return CommandResult::success(*main_panel);
    }
    state.main_ai_panel.set(std::nullopt);
  }

  const std::string label =
      std::string(kAiPanelLabelPrefix) + std::to_string(state.next_window_number());
  put_entry(state.ai_panel_payloads, label, payload);
  put_entry(state.ai_panel_owners, label, caller);
  const auto position = panel_position(ctx.port, count_open_panels(ctx.port));
  if (!ctx.port.create_window(ai_panel_options(label, position, dark))) {
    take_entry(state.ai_panel_payloads, label);
    take_entry(state.ai_panel_owners, label);
    return CommandResult::failure(window_creation_error(label));
  }
  // A new panel becomes the main AI window only when its page says so (set_ai_panel_main).
  return CommandResult::success(label);
}

void set_ai_panels_on_top(HostContext& ctx, bool on_top) {
  const std::string main(kMainLabel);
  if (ctx.port.window_exists(main)) {
    // The main window floats while the panels do not, so that its confirmations stay visible.
    ctx.port.set_always_on_top(main, !on_top);
    if (!on_top) ctx.port.focus_window(main);
  }
  if (!on_top) {
    ctx.state.ai_panels_on_top = false;
    ++ctx.state.focus_generation;  // a pending focus check must not act any more
    set_loaded_ai_panels_on_top(ctx, false);
    return;
  }
  set_loaded_ai_panels_on_top(ctx, ctx.port.any_window_focused());
  ctx.state.ai_panels_on_top = true;
}

}  // namespace

void register_ai_panel_commands(CommandTable& table, HostContext& ctx) {
  // Asynchronous: runs on a worker and waits for the UI thread, where windows are made.
  table.add("open_ai_panel", [&ctx](const Args& args, const Caller& caller) {
    const std::string payload = args.str("payload");
    const bool dark = args.boolean("dark");
    const auto result = call_on_ui_thread(ctx.port, [&ctx, caller, payload, dark] {
      return open_ai_panel(ctx, caller.label, payload, dark);
    });
    if (!result)
      return CommandResult::failure(window_creation_error(std::string(kAiPanelLabelPrefix)));
    return *result;
  });
  table.add("take_ai_panel_content", [&ctx](const Args&, const Caller& caller) {
    return text_or_null(take_entry(ctx.state.ai_panel_payloads, caller.label));
  });
  // From now on the panel is pinned and unpinned with the others; it floats at once while
  // the application is active.
  table.add("ai_panel_loaded", [&ctx](const Args&, const Caller& caller) {
    ctx.state.loaded_ai_panels.with([&](std::set<std::string>& s) { s.insert(caller.label); });
    if (ctx.port.any_window_focused()) ctx.port.set_always_on_top(caller.label, true);
    return CommandResult::success();
  });
  table.add("set_ai_panel_main", [&ctx](const Args& args, const Caller&) {
    const std::string& label = args.str("label");
    if (args.boolean("isMain")) {
      ctx.state.main_ai_panel.set(label);
    } else {
      ctx.state.main_ai_panel.with([&](std::optional<std::string>& m) {
        if (m == label) m.reset();
      });
    }
    return CommandResult::success();
  });
  table.add("is_ai_panel_main", [&ctx](const Args& args, const Caller&) {
    return CommandResult::success(ctx.state.main_ai_panel.get() == args.str("label"));
  });
  table.add("set_ai_panels_on_top", [&ctx](const Args& args, const Caller&) {
    set_ai_panels_on_top(ctx, args.boolean("onTop"));
    return CommandResult::success();
  });
  // A result lands only in the document window it was computed for.
  table.add("apply_ai_edit", [&ctx](const Args& args, const Caller& caller) {
    const auto owner = find_entry(ctx.state.ai_panel_owners, caller.label);
    if (!owner || !ctx.port.window_exists(*owner)) return CommandResult::success(false);
    ctx.port.emit_to(*owner, "apply-ai-edit", args.str("payload"));
    return CommandResult::success(true);
  });
}

}  // namespace tova
