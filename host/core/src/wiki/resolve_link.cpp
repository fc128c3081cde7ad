// Resolution of an ordinary link clicked in the preview to a local file.
#include <filesystem>

#include <tova/files/text_decode.h>
#include <tova/files/wiki_index.h>
#include <tova/utf8.h>

namespace fs = std::filesystem;

namespace tova::wiki {

std::optional<std::string> resolve_doc_link(const std::string& base_dir, const std::string& href) {
  std::string link = std::string(trim_white_space(href));
  if (link.empty() || link.front() == '#') return std::nullopt;
  constexpr std::string_view kFileScheme = "file://";
  const bool file_url = link.starts_with(kFileScheme);
  if (!file_url && link.find("://") != std::string::npos) return std::nullopt;
  if (file_url) link.erase(0, kFileScheme.size());
  if (link.find('\0') != std::string::npos) return std::nullopt;  // no such name on disk

  // Percent-escapes, fragments and queries are left in: they are part of the name.
  const fs::path rest = files::to_fs_path(link);
  const fs::path candidate = rest.is_absolute() ? rest : files::to_fs_path(base_dir) / rest;
  std::error_code ec;
  const fs::path canonical = fs::canonical(candidate, ec);
  if (ec || !fs::is_regular_file(canonical, ec)) return std::nullopt;
  return files::path_text(canonical);
}

}  // namespace tova::wiki
