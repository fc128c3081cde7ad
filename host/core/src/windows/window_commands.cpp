#include <tova/commands.h>
#include <tova/identity.h>

namespace tova {

void register_window_commands(CommandTable& table, HostContext& ctx) {
  // The path this window is to open, handed over once. The main window's first call also
  // closes its start-up slot: every file routed afterwards gets its own window.
  table.add("take_window_file", [&ctx](const Args&, const Caller& caller) {
    if (caller.label == kMainLabel) ctx.state.main_slot_taken.store(true);
    auto path = take_entry(ctx.state.pending_files, caller.label);
    return CommandResult::success(path ? nlohmann::json(*path) : nlohmann::json(nullptr));
  });
}

}  // namespace tova
