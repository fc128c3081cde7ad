#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <tova/files/host_folders.h>
#include <tova/identity.h>

#include "os_error.h"

namespace fs = std::filesystem;

namespace tova::files {

namespace {

std::optional<fs::path> home_folder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
    return fs::path(home);
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buf.data(), buf.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && *found->pw_dir != '\0') {
    return fs::path(found->pw_dir);
  }
  return std::nullopt;
}

std::optional<fs::path> local_data_folder() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME");
      xdg != nullptr && fs::path(xdg).is_absolute()) {
    return fs::path(xdg);
  }
  if (auto home = home_folder()) return *home / ".local" / "share";
  return std::nullopt;
}

}  // namespace

fs::path shared_temp_folder() {
  if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && *tmp != '\0') return fs::path(tmp);
  return fs::path("/tmp");
}

fs::path private_folder_in(const fs::path& shared) {
  return shared / ("tova-" + std::to_string(::getuid()));
}

Status ensure_private_folder(const fs::path& folder) {
  const std::string name = folder.string();
  if (::mkdir(folder.c_str(), 0700) == 0) {
    // The umask may have taken bits away; the folder is new and ours, so set them.
    if (::chmod(folder.c_str(), 0700) != 0) return fail(name + ": " + detail::os_error_text(errno));
  } else if (errno != EEXIST) {
    return fail(name + ": " + detail::os_error_text(errno));
  }
  // Whatever is there now may have been put there by someone else: judge the name
  // itself, not what it leads to.
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return fail(name + ": " + detail::os_error_text(errno));
  if (S_ISLNK(st.st_mode)) return fail(name + ": a symbolic link, not a private folder");
  if (!S_ISDIR(st.st_mode)) return fail(name + ": " + detail::os_error_text(ENOTDIR));
  if (st.st_uid != ::getuid()) {
    return fail(name + ": owned by another user (uid " + std::to_string(st.st_uid) + ")");
  }
  if ((st.st_mode & 07777) != 0700) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return fail(name + ": mode " + mode + ", not the private 0700");
  }
  return success();
}

Status HostFolders::prepare_temp() const {
  return temp_is_private ? ensure_private_folder(temp) : success();
}

HostFolders host_folders_from_environment() {
  HostFolders folders;
  if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && *tmp != '\0') {
    folders.temp = fs::path(tmp);
  } else {
    folders.temp = private_folder_in("/tmp");
    folders.temp_is_private = true;
  }
  if (auto local = local_data_folder()) {
    folders.app_data = *local / std::string(tova::kAppIdentifier);
  } else {
    folders.app_data = folders.temp / "tova";
    folders.app_data_in_temp = true;
  }
  return folders;
}

}  // namespace tova::files
