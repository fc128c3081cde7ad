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

const std::string kCopyFailed = "复制失败: ";
const std::string kIntoItself = "复制失败: 目标文件夹位于源文件夹之内";

// Whether `dest` lies strictly inside the folder `source`, both taken as the kernel will
// reach them (links followed, missing tails kept). A copy there would walk into its own
// output and nest copies until the path grows too long.
bool inside_source(const fs::path& source, const fs::path& dest) {
  std::error_code ec;
  const fs::path src = fs::weakly_canonical(source, ec);
  if (ec) return false;
  const fs::path dst = fs::weakly_canonical(dest, ec);
  if (ec) return false;
  auto s = src.begin();
  auto d = dst.begin();
  for (; s != src.end(); ++s, ++d) {
    if (s->empty()) break;  // a trailing separator
    if (d == dst.end() || *s != *d) return false;
  }
  for (; d != dst.end(); ++d)
    if (!d->empty()) return true;
  return false;
}

// Guards both paths of a two-path command, `from` first; the first refusal wins.
Status guard_both(const std::string& from, const std::string& to, GuardScope scope) {
  if (auto g = guard_path(from, scope); !g) return g;
  return guard_path(to, scope);
}

// One pass over the tree of `from` as the recursive copy walks it: folders followed
// through symbolic links, files copied over existing ones, the first error stopping the
// pass. The error is the whole message ("复制失败: " + OS text, or a refusal of the guard).
//
// The top folders passed the guard, so only a link can lead the walk into a restricted
// place: every link in the source is checked before it is followed (refused when it
// points into a restricted place or at a folder holding one, such as the home folder),
// and every destination before it is created or written, since the destination tree may
// hold links of its own. With `write` false the pass creates nothing and only checks.
Status copy_pass(const RestrictedPlaces& places, const fs::path& from, const fs::path& to,
                 bool write) {
  const auto os_failure = [](const std::error_code& ec) {
    return fail(kCopyFailed + detail::os_error_text(ec));
  };
  std::error_code ec;
  if (write) {
    fs::create_directories(to, ec);
    if (ec) return os_failure(ec);
  }
  fs::directory_iterator it(from, ec);
  if (ec) return os_failure(ec);
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return os_failure(ec);
    const fs::path source = it->path();
    const fs::path dest = to / source.filename();
    std::error_code type_ec;
    if (it->is_symlink(type_ec)) {
      if (auto g = places.check(path_text(source), GuardScope::kTree); !g) return g;
    }
    if (auto g = places.check(path_text(dest), GuardScope::kPath); !g) return g;
    if (fs::is_directory(source, type_ec)) {
      if (auto copied = copy_pass(places, source, dest, write); !copied) return copied;
    } else if (write) {
      fs::copy_file(source, dest, fs::copy_options::overwrite_existing, ec);
      if (ec) return os_failure(ec);
    }
  }
  if (ec) return os_failure(ec);
  return success();
}

}  // namespace

JsonResult move_dir(const std::string& from, const std::string& to) {
  if (auto g = guard_both(from, to, GuardScope::kTree); !g) return fail(std::move(g.error));
  const fs::path source = to_fs_path(from);
  const fs::path dest = to_fs_path(to);
  if (!exists_followed(source)) return json(nullptr);
  std::error_code ec;
  fs::rename(source, dest, ec);
  if (!ec) return json(nullptr);
  // The kernel refuses a folder into itself; the copy below would not.
  if (inside_source(source, dest)) return fail(kIntoItself);

  // The rename fails across file systems: copy, then delete the source. A checking pass
  // runs first, so that a link into a restricted place is refused before anything is
  // created; the copying pass checks again as it goes, in case the trees changed.
  const RestrictedPlaces places = RestrictedPlaces::from_environment();
  if (auto checked = copy_pass(places, source, dest, false); !checked)
    return fail(std::move(checked.error));
  fs::create_directories(dest, ec);
  if (ec) return fail("创建目录失败: " + detail::os_error_text(ec));
  if (auto copied = copy_pass(places, source, dest, true); !copied)
    return fail(std::move(copied.error));
  fs::remove_all(source, ec);
  return json(nullptr);
}

JsonResult copy_dir(const std::string& from, const std::string& to) {
  if (auto g = guard_both(from, to, GuardScope::kTree); !g) return fail(std::move(g.error));
  const fs::path source = to_fs_path(from);
  if (!exists_followed(source)) return json(nullptr);
  const fs::path dest = to_fs_path(to);
  if (inside_source(source, dest)) return fail(kIntoItself);
  // As in move_dir: check the whole walk first, then copy.
  const RestrictedPlaces places = RestrictedPlaces::from_environment();
  if (auto checked = copy_pass(places, source, dest, false); !checked)
    return fail(std::move(checked.error));
  if (auto copied = copy_pass(places, source, dest, true); !copied)
    return fail(std::move(copied.error));
  return json(nullptr);
}

JsonResult copy_file(const std::string& from, const std::string& to) {
  if (auto g = guard_both(from, to, GuardScope::kTreeIfFolder); !g) return fail(std::move(g.error));
  const fs::path source = to_fs_path(from);
  const fs::path dest = to_fs_path(to);
  if (!exists_followed(source)) return json(nullptr);
  std::error_code ec;
  fs::create_directories(detail::parent(dest), ec);
  // The folders now exist and the copy opens `to` through whatever they hold: judge the
  // path once more as the copy will reach it.
  if (auto g = guard_path(to, GuardScope::kTreeIfFolder); !g) return fail(std::move(g.error));
  fs::copy_file(source, dest, fs::copy_options::overwrite_existing, ec);
  if (ec) return fail(kCopyFailed + detail::os_error_text(ec));
  return json(nullptr);
}

JsonResult remove_dir(const std::string& path) {
  if (auto g = guard_path(path, GuardScope::kTree); !g) return fail(std::move(g.error));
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
