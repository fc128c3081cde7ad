// Moving, copying and deleting folder trees and single files.
#include <cerrno>

#include <sys/stat.h>

#include <tova/files/file_commands.h>
#include <tova/files/guard.h>
#include <tova/files/text_decode.h>

#include "os_error.h"
#include "path_components.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace tova::files {

namespace {

// Existence as the commands mean it: symbolic links followed, so a dangling
// link does not exist.
Status guard_both(const std::string& from, const std::string& to) {
  if (auto g = guard_path(from); !g) return g;
  return guard_path(to);
}

// Copies the tree of `from` into `to`, folders followed through symbolic
// links, files overwritten. Stops at the first error, keeping what was copied.
std::error_code copy_tree(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::create_directories(to, ec);
  if (ec) return ec;
  fs::directory_iterator it(from, ec);
  if (ec) return ec;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return ec;
    const fs::path source = it->path();
    const fs::path dest = to / source.filename();
    std::error_code type_ec;
    if (fs::is_directory(source, type_ec)) {
      if (auto err = copy_tree(source, dest)) return err;
    } else {
      fs::copy_file(source, dest, fs::copy_options::overwrite_existing, ec);
      if (ec) return ec;
    }
  }
  return ec;
}

}  // namespace

JsonResult move_dir(const std::string& from, const std::string& to) {
  if (auto g = guard_both(from, to); !g) return fail(std::move(g.error));
  const fs::path source = to_fs_path(from);
  const fs::path dest = to_fs_path(to);
  if (!exists_followed(source)) return json(nullptr);
  std::error_code ec;
  fs::rename(source, dest, ec);
  if (!ec) return json(nullptr);

  // The rename fails across file systems: copy, then delete the source.
  fs::create_directories(dest, ec);
  if (ec) return fail("创建目录失败: " + detail::os_error_text(ec));
  if (auto err = copy_tree(source, dest)) return fail("复制失败: " + detail::os_error_text(err));
  fs::remove_all(source, ec);
  return json(nullptr);
}

JsonResult copy_dir(const std::string& from, const std::string& to) {
  if (auto g = guard_both(from, to); !g) return fail(std::move(g.error));
  const fs::path source = to_fs_path(from);
  if (!exists_followed(source)) return json(nullptr);
  if (auto err = copy_tree(source, to_fs_path(to)))
    return fail("复制失败: " + detail::os_error_text(err));
  return json(nullptr);
}

JsonResult copy_file(const std::string& from, const std::string& to) {
  if (auto g = guard_both(from, to); !g) return fail(std::move(g.error));
  const fs::path source = to_fs_path(from);
  const fs::path dest = to_fs_path(to);
  if (!exists_followed(source)) return json(nullptr);
  std::error_code ec;
  fs::create_directories(detail::parent(dest), ec);
  fs::copy_file(source, dest, fs::copy_options::overwrite_existing, ec);
  if (ec) return fail("复制失败: " + detail::os_error_text(ec));
  return json(nullptr);
}

JsonResult remove_dir(const std::string& path) {
  if (auto g = guard_path(path); !g) return fail(std::move(g.error));
  const fs::path target = to_fs_path(path);
  if (!exists_followed(target)) return json(nullptr);
  std::error_code ec;
  const fs::file_status own = fs::symlink_status(target, ec);
  if (ec) return fail("删除失败: " + detail::os_error_text(ec));
  if (fs::is_symlink(own)) {
    // A link to a folder is removed itself; its target is left alone.
    fs::remove(target, ec);
  } else if (!fs::is_directory(own)) {
    return fail("删除失败: " + detail::os_error_text(ENOTDIR));
  } else {
    fs::remove_all(target, ec);
  }
  if (ec) return fail("删除失败: " + detail::os_error_text(ec));
  return json(nullptr);
}

}  // namespace tova::files
