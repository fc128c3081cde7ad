#include <cstdint>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <tova/files/file_commands.h>
#include <tova/files/guard.h>
#include <tova/files/text_decode.h>
#include <tova/window_document.h>

namespace tova {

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

std::optional<std::string> read_first_document_json(const std::string& path, std::size_t limit) {
  // The page shows HTML documents in a frame of their own, never as Markdown.
  if (files::has_suffix(path, {".htm", ".html", ".xhtml"}) || !files::guard_path(path)) {
    return std::nullopt;
  }
  const std::filesystem::path file = files::to_fs_path(path);
  std::error_code error;
  const std::uintmax_t bytes = std::filesystem::file_size(file, error);
  if (error || bytes > limit) return std::nullopt;
  Result<std::string> text = files::read_text_file(file);
  if (!text || text->size() > limit) return std::nullopt;
  return json_for_script_element({{"path", path}, {"text", std::move(*text)}});
}

void prepare_first_documents(WindowState& state,
                             const std::function<void(std::function<void()>)>& post,
                             std::size_t limit) {
  std::vector<std::pair<std::string, std::string>> wanted;
  const StringMap pending = state.pending_files.get();
  state.prepared_documents.with([&](std::map<std::string, PreparedDocument>& prepared) {
    for (const auto& [label, path] : pending) {
      auto it = prepared.find(label);
      if (it != prepared.end() && it->second.path == path) continue;
      prepared.erase(label);
      wanted.emplace_back(label, path);
    }
  });
  for (auto& [label, path] : wanted) {
    post([&state, label = std::move(label), path = std::move(path), limit] {
      std::optional<std::string> json = read_first_document_json(path, limit);
      if (!json) return;
      // Kept only while the window still waits for this file.
      if (find_entry(state.pending_files, label) != path) return;
      state.prepared_documents.with([&](std::map<std::string, PreparedDocument>& prepared) {
        prepared[label] = PreparedDocument{path, std::move(*json)};
      });
    });
  }
}

std::optional<std::string> take_first_document_json(WindowState& state, const std::string& label) {
  std::optional<PreparedDocument> ready =
      state.prepared_documents.with([&](std::map<std::string, PreparedDocument>& prepared) {
        std::optional<PreparedDocument> out;
        if (auto it = prepared.find(label); it != prepared.end()) {
          out = std::move(it->second);
          prepared.erase(it);
        }
        return out;
      });
  if (!ready || find_entry(state.pending_files, label) != ready->path) return std::nullopt;
  return std::move(ready->json);
}

}  // namespace tova
