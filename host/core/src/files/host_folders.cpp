#include <cstdlib>
#include <optional>
#include <vector>

#include <pwd.h>
#include <unistd.h>

#include <tova/files/host_folders.h>
#include <tova/identity.h>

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

fs::path temp_folder() {
  if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && *tmp != '\0') return fs::path(tmp);
  return fs::path("/tmp");
}

}  // namespace

HostFolders host_folders_from_environment() {
  HostFolders folders;
  folders.temp = temp_folder();
  if (auto local = local_data_folder()) {
    folders.app_data = *local / std::string(tova::kAppIdentifier);
  } else {
    folders.app_data = folders.temp / "tova";
  }
  return folders;
}

}  // namespace tova::files
