// The vault walk behind scan_wiki_index.
#include <filesystem>

#include <sys/stat.h>

#include <tova/files/file_commands.h>
#include <tova/files/text_decode.h>
#include <tova/files/wiki_index.h>

namespace fs = std::filesystem;

namespace tova::wiki {

namespace {

struct Collected {
  fs::path path;
  std::string relative;  // "/"-joined
};

// Depth first, in enumeration order, descending into a folder when it is met.
// Folders that cannot be enumerated and entries that cannot be read are skipped.
void walk(const fs::path& folder, const std::string& relative, std::vector<Collected>& out) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    const fs::path child = it->path();
    const std::string name = files::path_text(child.filename());
    if (files::is_skipped_entry(name)) continue;
    std::error_code type_ec;
    const fs::file_status own = it->symlink_status(type_ec);
    if (type_ec) continue;
    const std::string child_relative = relative.empty() ? name : relative + "/" + name;
    if (fs::is_directory(own)) {
      walk(child, child_relative, out);
    } else if (files::has_suffix(name, {".md", ".markdown"})) {
      out.push_back({child, child_relative});
    }
  }
}

}  // namespace

void to_json(nlohmann::json& out, const WikiIndex& index) {
  nlohmann::json files = nlohmann::json::array();
  for (const IndexedFile& f : index.files)
    files.push_back({{"path", f.path}, {"mtime", f.mtime}});
  nlohmann::json links = nlohmann::json::array();
  for (const IndexedLink& l : index.links) {
    links.push_back({{"src", l.src},
                     {"target", l.target},
                     {"alias", l.alias ? nlohmann::json(*l.alias) : nlohmann::json(nullptr)}});
  }
  out = {{"files", std::move(files)}, {"links", std::move(links)}};
}

Result<WikiIndex> scan_wiki_index(const std::string& root) {
  const fs::path folder = files::to_fs_path(root);
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return fail("不是目录: " + root);

  std::vector<Collected> collected;
  walk(folder, "", collected);

  WikiIndex index;
  for (const Collected& file : collected) {
    const std::int64_t mtime = files::mtime_seconds(file.path).value_or(0);
    auto text = files::read_text_file(file.path);
    if (!text) continue;
    for (Wikilink& link : extract_wikilinks(*text)) {
      index.links.push_back({file.relative, std::move(link.target), std::move(link.alias)});
    }
    index.files.push_back({file.relative, mtime});
  }
  return index;
}

}  // namespace tova::wiki
