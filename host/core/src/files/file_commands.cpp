// Reading, writing, listing and probing single paths.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <optional>

#include <dirent.h>
#include <fcntl.h>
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
  if (auto g = guard_path(path, GuardScope::kTreeIfFolder); !g) return fail(std::move(g.error));
  if (auto w = write_atomic(to_fs_path(path), content); !w) return fail("写入失败: " + w.error);
  return json(nullptr);
}

JsonResult write_bytes_at(const std::string& path, const std::string& data) {
  if (auto g = guard_path(path, GuardScope::kTreeIfFolder); !g) return fail(std::move(g.error));
  auto bytes = base64_decode(data);
  if (!bytes) return fail("解码失败: " + bytes.error);
  const fs::path target = to_fs_path(path);
  std::error_code ignored;
  fs::create_directories(detail::parent(target), ignored);
  // The folders now exist and the write goes through whatever they hold: judge the path
  // once more as the write will reach it.
  if (auto g = guard_path(path, GuardScope::kTreeIfFolder); !g) return fail(std::move(g.error));
  if (auto w = write_atomic(target, *bytes); !w) return fail("写入失败: " + w.error);
  return json(nullptr);
}

namespace {

// Whether an entry of a listed folder is a real folder, or nullopt when it cannot be
// read and is left out. The directory record names the kind where it can; otherwise the
// entry's own metadata does. A symbolic link is never a folder here, and one that leads
// nowhere (dangling, a loop, no permission) cannot be read.
std::optional<bool> is_real_folder(int folder_fd, const dirent& entry) {
  unsigned char type = entry.d_type;
  if (type == DT_UNKNOWN) {
    struct stat own {};
    if (::fstatat(folder_fd, entry.d_name, &own, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    type = S_ISLNK(own.st_mode) ? DT_LNK : S_ISDIR(own.st_mode) ? DT_DIR : DT_REG;
  }
  if (type == DT_LNK) {
    struct stat followed {};
    if (::fstatat(folder_fd, entry.d_name, &followed, 0) != 0) return std::nullopt;
    return false;
  }
  return type == DT_DIR;
}

// Consecutive failures of reading the next entry after which a listing gives up: the
// system usually moves past an unreadable entry, but a folder that keeps failing must
// not loop forever.
constexpr int kMaxConsecutiveReadFailures = 16;

}  // namespace

JsonResult list_dir(const std::string& dir) {
  const fs::path folder = to_fs_path(dir);
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return fail("不是目录: " + dir);
  DIR* stream = ::opendir(folder.c_str());
  if (stream == nullptr) return fail("读取目录失败: " + detail::os_error_text(errno));

  struct Entry {
    std::string name;
    std::string path;
  };
  std::vector<Entry> folders;
  std::vector<Entry> files;
  int failures = 0;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(stream);
    if (entry == nullptr) {
      // An entry that cannot be read is skipped; the listing goes on with the next one.
      if (errno != 0 && ++failures < kMaxConsecutiveReadFailures) continue;
      break;
    }
    failures = 0;
    const std::string raw = entry->d_name;
    const std::string name = path_text(fs::path(raw));
    if (is_skipped_entry(name)) continue;
    const auto real_folder = is_real_folder(::dirfd(stream), *entry);
    if (!real_folder) continue;
    Entry listed{name, path_text(folder / raw)};
    if (*real_folder) {
      folders.push_back(std::move(listed));
    } else if (has_suffix(name, {".md", ".markdown", ".html", ".htm"})) {
      files.push_back(std::move(listed));
    }
  }
  ::closedir(stream);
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
