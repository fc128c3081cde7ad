// Reading, writing, listing and probing single paths.
#include <algorithm>
#include <cctype>

#include <sys/stat.h>

#include <tova/files/atomic_write.h>
#include <tova/files/base64.h>
#include <tova/files/file_commands.h>
#include <tova/files/guard.h>
#include <tova/files/text_decode.h>
#include <tova/utf8.h>

#include "os_error.h"
#include "path_components.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace tova::files {

bool is_skipped_entry(const std::string& name) {
  return name.starts_with('.') || name == "target" || name == "__pycache__" ||
         name == "node_modules";
}

bool has_suffix(const std::string& name, std::initializer_list<std::string_view> suffixes) {
  // Full Unicode lower-casing: a name's letters need not be ASCII to lower-case into ".md".
  const std::string lower = lower_utf8(name);
  return std::any_of(suffixes.begin(), suffixes.end(),
                     [&](std::string_view s) { return lower.ends_with(s); });
}

bool exists_followed(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

JsonResult read_file_at(const std::string& path) {
  if (auto g = guard_path(path); !g) return fail(std::move(g.error));
  auto text = read_text_file(to_fs_path(path));
  if (!text) return fail("读取失败: " + text.error);
  return json(std::move(*text));
}

JsonResult write_file_at(const std::string& path, const std::string& content) {
  if (auto g = guard_path(path); !g) return fail(std::move(g.error));
  if (auto w = write_atomic(to_fs_path(path), content); !w) return fail("写入失败: " + w.error);
  return json(nullptr);
}

JsonResult write_bytes_at(const std::string& path, const std::string& data) {
  if (auto g = guard_path(path); !g) return fail(std::move(g.error));
  auto bytes = base64_decode(data);
  if (!bytes) return fail("解码失败: " + bytes.error);
  const fs::path target = to_fs_path(path);
  std::error_code ignored;
  fs::create_directories(detail::parent(target), ignored);
  if (auto w = write_atomic(target, *bytes); !w) return fail("写入失败: " + w.error);
  return json(nullptr);
}

JsonResult list_dir(const std::string& dir) {
  const fs::path folder = to_fs_path(dir);
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return fail("不是目录: " + dir);
  fs::directory_iterator it(folder, ec);
  if (ec) return fail("读取目录失败: " + detail::os_error_text(ec));

  struct Entry {
    std::string name;
    std::string path;
  };
  std::vector<Entry> folders;
  std::vector<Entry> files;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::string name = path_text(it->path().filename());
    if (is_skipped_entry(name)) continue;
    std::error_code type_ec;
    const fs::file_status own = it->symlink_status(type_ec);
    if (type_ec) continue;
    const bool real_folder = fs::is_directory(own);
    Entry entry{name, path_text(folder / it->path().filename())};
    if (real_folder) {
      folders.push_back(std::move(entry));
    } else if (has_suffix(name, {".md", ".markdown", ".html", ".htm"})) {
      files.push_back(std::move(entry));
    }
  }
  // std::string compares as unsigned bytes, which is UTF-8 code point order.
  const auto by_name = [](const Entry& a, const Entry& b) { return a.name < b.name; };
  std::sort(folders.begin(), folders.end(), by_name);
  std::sort(files.begin(), files.end(), by_name);

  json answer = json::array();
  for (const auto* group : {&folders, &files}) {
    const bool is_dir = group == &folders;
    for (const Entry& e : *group)
      answer.push_back({{"name", e.name}, {"path", e.path}, {"isDir", is_dir}});
  }
  return answer;
}

JsonResult path_exists(const std::string& path) {
  return json(exists_followed(to_fs_path(path)));
}

std::optional<std::int64_t> mtime_seconds(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  // tv_sec is the floor of the time, so any instant before 1970 has tv_sec < 0.
  if (st.st_mtim.tv_sec < 0) return std::nullopt;
  return static_cast<std::int64_t>(st.st_mtim.tv_sec);
}

JsonResult file_mtime(const std::string& path) {
  if (auto seconds = mtime_seconds(to_fs_path(path))) return json(*seconds);
  return json(nullptr);
}

}  // namespace tova::files
