#include <tova/commands.h>

namespace tova {

void register_all_commands(CommandTable& table, HostContext& ctx) {
  register_identity_commands(table, ctx);
  register_window_commands(table, ctx);
  register_menu_commands(table, ctx);
  register_ai_commands(table, ctx);
  register_file_commands(table, ctx);
  register_dialog_commands(table, ctx);
  register_tex_commands(table, ctx);
}

}  // namespace tova
