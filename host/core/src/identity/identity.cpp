#include <tova/commands.h>
#include <tova/identity.h>

namespace tova {

WindowSpec document_window_spec(std::string label, std::string title, std::string lang) {
  return WindowSpec{.label = std::move(label),
                    .title = std::move(title),
                    .width = kDocumentWidth,
                    .height = kDocumentHeight,
                    .min_width = kDocumentMinWidth,
                    .min_height = kDocumentMinHeight,
                    .menu_lang = std::move(lang)};
}

WindowSpec main_window_spec() {
  return document_window_spec(std::string(kMainLabel), std::string(kProductName), "zh");
}

void register_identity_commands(CommandTable& table, HostContext&) {
  table.add("app_version", [](const Args&, const Caller&) {
    return CommandResult::success(std::string(kVersion));
  });
}

}  // namespace tova
