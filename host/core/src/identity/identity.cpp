#include <tova/commands.h>
#include <tova/identity.h>

namespace tova {

WindowOptions document_window_options(std::string label, std::string title, std::string lang) {
  return WindowOptions{.label = std::move(label),
                       .title = std::move(title),
                       .width = kDocumentWidth,
                       .height = kDocumentHeight,
                       .min_width = kDocumentMinWidth,
                       .min_height = kDocumentMinHeight,
                       .menu_lang = std::move(lang)};
}

WindowOptions main_window_options() {
  return document_window_options(std::string(kMainLabel), std::string(kProductName), "zh");
}

void register_identity_commands(CommandTable& table, HostContext&) {
  table.add("app_version", [](const Args&, const Caller&) {
    return CommandResult::success(std::string(kVersion));
  });
}

}  // namespace tova
