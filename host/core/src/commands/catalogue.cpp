#include <algorithm>

#include <tova/command_catalogue.h>

namespace tova {

std::string_view type_name(ArgType type) {
  switch (type) {
    case ArgType::String:
      return "string";
    case ArgType::OptionalString:
      return "string or null";
    case ArgType::Boolean:
      return "boolean";
    case ArgType::Number:
      return "number";
    case ArgType::ChatHistory:
      return "array of {role, content} objects";
  }
  return "unknown";
}

namespace {

constexpr auto Str = ArgType::String;
constexpr auto OptStr = ArgType::OptionalString;
constexpr auto Bool = ArgType::Boolean;
constexpr auto Num = ArgType::Number;
constexpr auto Chat = ArgType::ChatHistory;
constexpr auto Sync = CommandKind::Sync;
constexpr auto Async = CommandKind::Async;
constexpr bool kCaller = true;

std::vector<CommandInfo> build_catalogue() {
  return {
      {"app_version", {}, Sync},
      {"app_icon_path", {}, Sync},
      {"change_language", {{"lang", Str}}, Sync},
      {"take_window_file", {}, Sync, kCaller},
      {"register_file", {{"path", Str}}, Sync, kCaller},
      {"claim_file", {{"path", Str}}, Sync, kCaller},
      {"unregister_file", {{"path", Str}}, Sync, kCaller},
      {"open_viewer_window", {{"content", Str}}, Async},
      {"take_viewer_content", {}, Sync, kCaller},
      {"emit_viewer_update", {{"target", Str}, {"content", Str}}, Sync},
      {"open_ai_panel", {{"payload", Str}, {"dark", Bool}}, Async, kCaller},
      {"take_ai_panel_content", {}, Sync, kCaller},
      {"ai_panel_loaded", {}, Sync, kCaller},
      {"set_ai_panel_main", {{"label", Str}, {"isMain", Bool}}, Sync},
      {"is_ai_panel_main", {{"label", Str}}, Sync},
      {"set_ai_panels_on_top", {{"onTop", Bool}}, Sync},
      {"apply_ai_edit", {{"payload", Str}}, Sync, kCaller},
      {"read_file_at", {{"path", Str}}, Sync},
      {"read_file_text", {{"path", Str}}, Sync},
      {"write_file_at", {{"path", Str}, {"content", Str}}, Sync},
      {"write_bytes_at", {{"path", Str}, {"data", Str}}, Sync},
      {"read_image_data_url", {{"path", Str}}, Sync},
      {"list_dir", {{"dir", Str}}, Sync},
      {"path_exists", {{"path", Str}}, Sync},
      {"file_mtime", {{"path", Str}}, Sync},
      {"copy_file", {{"from", Str}, {"to", Str}}, Sync},
      {"copy_dir", {{"from", Str}, {"to", Str}}, Sync},
      {"move_dir", {{"from", Str}, {"to", Str}}, Sync},
      {"remove_dir", {{"path", Str}}, Sync},
      {"draft_images_base", {}, Sync},
      {"create_wiki_example", {}, Sync},
      {"save_as", {{"content", Str}, {"defaultName", OptStr}}, Async},
      {"pick_save_path", {{"defaultName", OptStr}, {"format", OptStr}}, Async},
      {"pick_and_read", {}, Async},
      {"pick_and_read_bib", {}, Async},
      {"pick_folder", {}, Async},
      {"print_webview", {}, Sync, kCaller},
      {"scan_wiki_index", {{"root", Str}}, Async},
      {"resolve_doc_link", {{"baseDir", Str}, {"href", Str}}, Sync},
      {"ai_rewrite",
       {{"jobId", Str},
        {"provider", Str},
        {"endpoint", Str},
        {"apiKey", Str},
        {"model", Str},
        {"temperature", Num},
        {"selected", Str},
        {"instruction", Str},
        {"contextBefore", Str},
        {"contextAfter", Str},
        {"history", Chat}},
       Async},
      {"ai_cancel", {{"jobId", Str}}, Sync},
      {"compile_latex", {{"jobId", Str}, {"path", Str}}, Async},
      {"cancel_latex_compile", {{"jobId", Str}}, Sync},
  };
}

}  // namespace

const std::vector<CommandInfo>& command_catalogue() {
  static const std::vector<CommandInfo> catalogue = build_catalogue();
  return catalogue;
}

const CommandInfo* find_command(std::string_view name) {
  const auto& all = command_catalogue();
  auto it =
      std::find_if(all.begin(), all.end(), [&](const CommandInfo& c) { return c.name == name; });
  return it == all.end() ? nullptr : &*it;
}

}  // namespace tova
