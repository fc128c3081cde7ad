#include <string>

#include <tova/identity.h>
#include <tova/routing.h>

#include "focus_owner.h"

namespace tova {

void route_file(HostContext& ctx, const std::string& path) {
  WindowState& state = ctx.state;
  const std::string key = path_key(path);

  if (auto owner = find_entry(state.file_owners, key)) {
    if (ctx.port.window_exists(*owner)) return focus_owner(ctx, *owner, path);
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
  if (!ctx.port.create_window(
          document_window_options(label, file_window_title(path), state.lang.get())))
    return;

  put_entry(state.pending_files, label, path);
  put_entry(state.file_owners, key, label);
}

}  // namespace tova
