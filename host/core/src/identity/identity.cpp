#include <tova/commands.h>
#include <tova/identity.h>

namespace tova {

WindowSpec main_window_spec() {
  WindowSpec spec;
  spec.label = std::string(kMainLabel);
  spec.title = std::string(kProductName);
  spec.width = kDocumentWidth;
  spec.height = kDocumentHeight;
  spec.min_width = kDocumentMinWidth;
  spec.min_height = kDocumentMinHeight;
  spec.menu_lang = "zh";
  return spec;
}

void register_identity_commands(CommandTable& table, HostContext&) {
  table.add("app_version", [](const Args&, const Caller&) {
    return CommandResult::success(std::string(kVersion));
  });
}

}  // namespace tova
