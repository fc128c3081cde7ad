#pragma once

#include <tova/command_table.h>
#include <tova/host_context.h>

namespace tova {

// Each area of the host adds the handlers of its commands to the table.
void register_identity_commands(CommandTable& table, HostContext& ctx);
void register_window_commands(CommandTable& table, HostContext& ctx);
void register_menu_commands(CommandTable& table, HostContext& ctx);
void register_ai_commands(CommandTable& table, HostContext& ctx);
void register_file_commands(CommandTable& table, HostContext& ctx);
void register_dialog_commands(CommandTable& table, HostContext& ctx);
void register_tex_commands(CommandTable& table, HostContext& ctx);

// Every area's handlers; commands of areas not yet present stay "not available yet".
void register_all_commands(CommandTable& table, HostContext& ctx);

}  // namespace tova
