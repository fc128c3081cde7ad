#include <string>

#include <tova/identity.h>
#include <tova/routing.h>

namespace tova {

void route_file(HostContext& ctx, const std::string& path) {
  WindowState& state = ctx.state;
  const std::string key = path_key(path);

  if (auto owner = find_entry(state.file_owners, key)) {
    if (ctx.port.window_exists(*owner)) {
      ctx.port.bring_forward(*owner);
      ctx.port.emit_to(*owner, "focus-file", path);
      return;
    }
    take_entry(state.file_owners, key);
  }

  if (!state.main_slot_taken.exchange(true)) {
    const std::string main_label(kMainLabel);
    put_entry(state.pending_files, main_label, path);
    put_entry(state.file_owners, key, main_label);
    return;
  }

  const std::string label =
      std::string(kFileLabelPrefix) + std::to_string(state.next_window_number());
  WindowSpec spec;
  spec.label = label;
  spec.title = file_window_title(path);
  spec.width = kDocumentWidth;
  spec.height = kDocumentHeight;
  spec.min_width = kDocumentMinWidth;
  spec.min_height = kDocumentMinHeight;
  spec.menu_lang = state.lang.get();
  if (!ctx.port.create_window(spec)) return;

  put_entry(state.pending_files, label, path);
  put_entry(state.file_owners, key, label);
}

}  // namespace tova
