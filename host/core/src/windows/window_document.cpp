#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <system_error>

#include <tova/files/guard.h>
#include <tova/files/text_decode.h>
#include <tova/window_document.h>

namespace tova {

namespace {

// The page shows HTML documents in a frame of their own, never as Markdown.
bool is_html_document(const std::string& path) {
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || path.find_first_of("/\\", dot) != std::string::npos) return false;
  std::string ext = path.substr(dot + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == "htm" || ext == "html" || ext == "xhtml";
}

}  // namespace

std::string json_for_script_element(const nlohmann::json& value) {
  const std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (const char c : text) {
    // "<" only ever stands inside a string of JSON text, where \u003c means the same.
    if (c == '<') {
      out += "\\u003c";
    } else {
      out += c;
    }
  }
  return out;
}

std::optional<std::string> first_document_json(HostContext& ctx, const std::string& label,
                                               std::size_t limit) {
  const std::optional<std::string> path = find_entry(ctx.state.pending_files, label);
  if (!path || is_html_document(*path) || !files::guard_path(*path)) return std::nullopt;
  const std::filesystem::path file = files::to_fs_path(*path);
  std::error_code error;
  const std::uintmax_t bytes = std::filesystem::file_size(file, error);
  if (error || bytes > limit) return std::nullopt;
  Result<std::string> text = files::read_text_file(file);
  if (!text || text->size() > limit) return std::nullopt;
  return json_for_script_element({{"path", *path}, {"text", std::move(*text)}});
}

}  // namespace tova
