#include <tova/identity.h>
#include <tova/utf8.h>
#include <tova/window_events.h>

namespace tova {

void on_window_destroyed(HostContext& ctx, const std::string& label) {
  WindowState& state = ctx.state;
  const bool is_panel = label.starts_with(kAiPanelLabelPrefix);

  std::optional<std::string> owner;
  if (is_panel) owner = take_entry(state.ai_panel_owners, label);
  take_entry(state.pending_files, label);
  state.prepared_documents.with([&](auto& prepared) { prepared.erase(label); });
  take_entry(state.viewer_contents, label);
  take_entry(state.ai_panel_payloads, label);
  state.loaded_ai_panels.with([&](std::set<std::string>& s) { s.erase(label); });
  state.file_owners.with([&](StringMap& owners) {
    std::erase_if(owners, [&](const auto& entry) { return entry.second == label; });
  });
  state.last_focused.with([&](std::optional<std::string>& focused) {
    if (focused == label) focused.reset();
  });

  if (is_panel) {
    if (owner && ctx.port.window_exists(*owner)) ctx.port.emit_to(*owner, "ai-panel-closed", label);
  } else if (label == kMainLabel) {
    for (const std::string& other : ctx.port.window_labels()) {
      if (other != label) ctx.port.request_close(other);
    }
  }
}

void on_files_dropped(HostContext& ctx, const std::string& label,
                      const std::vector<std::string>& paths) {
  nlohmann::json valid = nlohmann::json::array();
  for (const std::string& path : paths) {
    if (is_valid_utf8(path)) valid.push_back(path);
  }
  if (!valid.empty()) ctx.port.emit_to(label, "file-drop", valid);
}

}  // namespace tova
