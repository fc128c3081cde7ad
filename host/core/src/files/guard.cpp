#include <cstdlib>

#include <tova/files/guard.h>
#include <tova/files/text_decode.h>

#include "path_components.h"

namespace fs = std::filesystem;

namespace tova::files {

namespace {

constexpr const char* kHomeRelative[] = {
    ".ssh",
    ".gnupg",
    ".aws",
    ".config/gcloud",
    ".docker",
    ".kube",
    ".config/gh",
    ".netrc",
    ".npmrc",
    "Library/LaunchAgents",
    "Library/Keychains",
    "Library/Cookies",
};

constexpr const char* kAbsolute[] = {
    "/etc", "/private/etc", "/var/db",           "/usr", "/sbin", "/bin", "/System", "/boot",
    "/efi", "C:\\Windows",  "C:\\Program Files",
};

std::optional<fs::path> try_canonical(const fs::path& path) {
  std::error_code ec;
  fs::path out = fs::canonical(path, ec);
  if (ec) return std::nullopt;
  return out;
}

}  // namespace

std::vector<fs::path> restricted_entries(const char* home, const char* appdata) {
  std::vector<fs::path> entries;
  if (home != nullptr) {
    for (const char* part : kHomeRelative)
      entries.push_back(fs::path(home) / part);
  }
  if (appdata != nullptr) {
    entries.push_back(fs::path(appdata) / "Microsoft/Windows/Start Menu/Programs/Startup");
  }
  for (const char* entry : kAbsolute)
    entries.emplace_back(entry);
  return entries;
}

fs::path resolve_guard_candidate(const fs::path& received) {
  if (auto canonical = try_canonical(received)) return *canonical;

  // The path does not exist (yet): resolve its longest existing ancestor and
  // apply the rest lexically, so a new file inside a restricted folder, or a
  // climb into one through "..", is judged by where it would land.
  const auto parts = detail::components(received);
  if (parts.size() < 2) return received;
  for (std::size_t keep = parts.size() - 1; keep >= 1; --keep) {
    fs::path ancestor;
    for (std::size_t i = 0; i < keep; ++i)
      ancestor /= parts[i].text;
    auto base = try_canonical(ancestor);
    if (!base) continue;
    for (std::size_t i = keep; i < parts.size(); ++i) {
      switch (parts[i].kind) {
        case detail::ComponentKind::kParentDir:
          if (base->has_relative_path()) *base = base->parent_path();
          break;
        case detail::ComponentKind::kNormal:
          *base /= parts[i].text;
          break;
        default:
          break;
      }
    }
    return *base;
  }
  return received;
}

bool lies_inside(const fs::path& candidate, const fs::path& entry) {
  const auto inner = detail::components(candidate);
  const auto outer = detail::components(entry);
  if (outer.size() > inner.size()) return false;
  for (std::size_t i = 0; i < outer.size(); ++i) {
    if (!detail::same_component(inner[i], outer[i])) return false;
  }
  return true;
}

Status guard_path(std::string_view path) {
  // The system calls would see only the part before a NUL, which the checks below never
  // judged: no real file has one in its name.
  if (path.find('\0') != std::string_view::npos) {
    return fail(std::string(kRestrictedPrefix) + std::string(path));
  }
  const fs::path candidate = resolve_guard_candidate(to_fs_path(path));
  for (const fs::path& entry : restricted_entries(std::getenv("HOME"), std::getenv("APPDATA"))) {
    bool refused = lies_inside(candidate, entry);
    if (!refused) {
      // The entry may itself be reached through a link (a symlinked home, /bin
      // pointing into /usr): compare against its canonical form as well.
      if (auto canonical = try_canonical(entry); canonical && *canonical != entry) {
        refused = lies_inside(candidate, *canonical);
      }
    }
    if (refused) return fail(std::string(kRestrictedPrefix) + std::string(path));
  }
  return success();
}

}  // namespace tova::files
