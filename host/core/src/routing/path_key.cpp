#include <filesystem>
#include <system_error>

#include <tova/identity.h>
#include <tova/routing.h>
#include <tova/utf8.h>

namespace fs = std::filesystem;

namespace tova {

std::string path_key(const std::string& path) {
  if (path.empty()) return path;
  std::error_code ec;
  fs::path canonical = fs::canonical(fs::path(path), ec);
  if (ec) return path;
  return to_valid_utf8(canonical.string());
}

std::string file_window_title(const std::string& path) {
  std::string name = fs::path(path).filename().string();
  if (name.empty()) return std::string(kProductName);
  return to_valid_utf8(name);
}

}  // namespace tova
