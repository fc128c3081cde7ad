// The interface language of the native menus, and where a chosen menu item is sent.
#include <tova/commands.h>
#include <tova/identity.h>
#include <tova/menu/menu_model.h>

namespace tova {

namespace {

// Rebuilds the application menu and every document and viewer window's menu in `lang`, then
// stores the code and tells every window. AI panel windows have no menu and keep none.
CommandResult change_language(HostContext& ctx, const std::string& lang) {
  if (Status installed = ctx.port.install_application_menu(lang); !installed) {
    return CommandResult::failure(std::move(installed.error));
  }
  for (const std::string& label : ctx.port.window_labels()) {
    if (label.starts_with(kAiPanelLabelPrefix)) continue;
    ctx.port.set_window_menu(label, lang);  // a window that cannot take it keeps its old menu
  }
  ctx.state.lang.set(lang);
  ctx.port.emit_all("lang-changed", lang);
  return CommandResult::success();
}

}  // namespace

void register_menu_commands(CommandTable& table, HostContext& ctx) {
  table.add("change_language", [&ctx](const Args& args, const Caller&) {
    return change_language(ctx, args.str("lang"));
  });
}

void on_menu_action(WindowState& state, ShellPort& port, const std::string& id) {
  std::optional<std::string> target = state.last_focused.get();
  if (!target) target = port.focused_window();
  if (!target) target = std::string(kMainLabel);
  port.emit_to(*target, "menu-action", id);
}

}  // namespace tova
