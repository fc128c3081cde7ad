#include "window_commands.h"

#include <tova/commands.h>
#include <tova/identity.h>
#include <tova/routing.h>

namespace tova {

std::string window_creation_error(const std::string& label) {
  return "创建窗口失败: " + label;
}

void register_file_window_commands(CommandTable& table, HostContext& ctx) {
  // The path this window is to open, handed over once. The main window's first call also
  // closes its start-up slot: every file routed afterwards gets its own window.
  table.add("take_window_file", [&ctx](const Args&, const Caller& caller) {
    if (caller.label == kMainLabel) ctx.state.main_slot_taken.store(true);
    ctx.state.prepared_documents.with([&](auto& prepared) { prepared.erase(caller.label); });
    return text_or_null(take_entry(ctx.state.pending_files, caller.label));
  });
  table.add("register_file", [&ctx](const Args& args, const Caller& caller) {
    register_file(ctx, caller.label, args.str("path"));
    return CommandResult::success();
  });
  table.add("claim_file", [&ctx](const Args& args, const Caller& caller) {
    return CommandResult::success(claim_file(ctx, caller.label, args.str("path")));
  });
  table.add("unregister_file", [&ctx](const Args& args, const Caller& caller) {
    unregister_file(ctx, caller.label, args.str("path"));
    return CommandResult::success();
  });
}

void register_window_commands(CommandTable& table, HostContext& ctx) {
  register_file_window_commands(table, ctx);
  register_viewer_commands(table, ctx);
  register_ai_panel_commands(table, ctx);
}

}  // namespace tova
