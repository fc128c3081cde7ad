#pragma once

#include <string>

#include <tova/command_table.h>
#include <tova/host_context.h>

namespace tova {

// The commands of each kind of window, registered together by register_window_commands.
void register_file_window_commands(CommandTable& table, HostContext& ctx);
void register_viewer_commands(CommandTable& table, HostContext& ctx);
void register_ai_panel_commands(CommandTable& table, HostContext& ctx);

// The answer when the shell could not create a window.
std::string window_creation_error(const std::string& label);

}  // namespace tova
