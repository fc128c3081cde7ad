#include <set>

#include <tova/identity.h>
#include <tova/window_events.h>

namespace tova {

void set_loaded_ai_panels_on_top(HostContext& ctx, bool on) {
  const std::set<std::string> loaded = ctx.state.loaded_ai_panels.get();
  for (const std::string& label : ctx.port.window_labels()) {
    if (label.starts_with(kAiPanelLabelPrefix) && loaded.count(label)) {
      ctx.port.set_always_on_top(label, on);
    }
  }
}

void on_focus_gained(HostContext& ctx, const std::string& label) {
  ctx.state.last_focused.set(label);
  if (!ctx.state.ai_panels_on_top.load()) return;
  ++ctx.state.focus_generation;
  set_loaded_ai_panels_on_top(ctx, true);
}

void on_focus_lost(const std::shared_ptr<HostContext>& ctx, Delayer& delayer,
                   std::chrono::milliseconds delay) {
  if (!ctx->state.ai_panels_on_top.load()) return;
  const std::uint64_t generation = ++ctx->state.focus_generation;
  std::weak_ptr<HostContext> weak = ctx;
  delayer.run_after(delay, [weak, generation] {
    auto alive = weak.lock();
    if (!alive || alive->state.focus_generation.load() != generation) return;
    // Window queries belong to the UI thread; the generation is checked again there
    // because focus may have come back while this call was queued.
    alive->port.run_on_ui_thread([weak, generation] {
      auto ui = weak.lock();
      if (!ui || ui->state.focus_generation.load() != generation) return;
      if (!ui->port.any_window_focused()) set_loaded_ai_panels_on_top(*ui, false);
    });
  });
}

}  // namespace tova
