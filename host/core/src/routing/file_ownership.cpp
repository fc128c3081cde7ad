// Which window owns which file, so that one file is never open in two windows.
#include <tova/routing.h>

#include "focus_owner.h"

namespace tova {

void focus_owner(HostContext& ctx, const std::string& owner, const std::string& path) {
  ctx.port.bring_forward(owner);
  ctx.port.emit_to(owner, "focus-file", path);
}

void register_file(HostContext& ctx, const std::string& caller, const std::string& path) {
  const std::string key = path_key(path);
  ctx.state.file_owners.with([&](StringMap& owners) { owners.try_emplace(key, caller); });
}

bool claim_file(HostContext& ctx, const std::string& caller, const std::string& path) {
  const std::string key = path_key(path);
  const std::optional<std::string> owner = find_entry(ctx.state.file_owners, key);
  if (owner == caller) return false;
  if (owner && ctx.port.window_exists(*owner)) {
    focus_owner(ctx, *owner, path);
    return true;
  }
  // No owner, or one that has gone without its entry being removed: the caller takes it.
  put_entry(ctx.state.file_owners, key, caller);
  return false;
}

void unregister_file(HostContext& ctx, const std::string& caller, const std::string& path) {
  const std::string key = path_key(path);
  ctx.state.file_owners.with([&](StringMap& owners) {
    auto it = owners.find(key);
    if (it != owners.end() && it->second == caller) owners.erase(it);
  });
}

}  // namespace tova
