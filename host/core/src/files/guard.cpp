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

// The kernel gives up after 40 links in one lookup (ELOOP); so does the walk.
constexpr int kMaxLinksFollowed = 40;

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

  // The path does not exist (yet). Walk it the way the kernel will once the missing
  // folders are created: a lexical shortcut would misjudge "missing/../link/x", where
  // "link" leads into a restricted folder, and "link/../x", where ".." leaves the
  // link's target rather than the link.
  auto parts = detail::components(received);
  if (parts.empty()) return received;
  fs::path base;
  if (received.is_relative()) {
    auto cwd = try_canonical(".");
    if (!cwd) return received;
    base = *cwd;
  }
  // Still to walk, last component first.
  std::vector<detail::Component> pending(parts.rbegin(), parts.rend());
  int links_followed = 0;
  while (!pending.empty()) {
    const detail::Component part = std::move(pending.back());
    pending.pop_back();
    switch (part.kind) {
      case detail::ComponentKind::kRootName:
        base = part.text;
        break;
      case detail::ComponentKind::kRootDir:
        base = base.root_name() / part.text;
        break;
      case detail::ComponentKind::kCurDir:
        break;
      case detail::ComponentKind::kParentDir:
        // `base` is canonical up to the names that do not exist yet, so dropping its
        // last name is what ".." does on disk.
        if (base.has_relative_path()) base = base.parent_path();
        break;
      case detail::ComponentKind::kNormal: {
        fs::path next = base / part.text;
        std::error_code ec;
        const fs::file_status own = fs::symlink_status(next, ec);
        if (!ec && fs::is_symlink(own) && links_followed < kMaxLinksFollowed) {
          // Followed even when dangling: creating the missing target through the link
          // is exactly what a write would do.
          const fs::path target = fs::read_symlink(next, ec);
          if (!ec) {
            ++links_followed;
            const auto target_parts = detail::components(target);
            pending.insert(pending.end(), target_parts.rbegin(), target_parts.rend());
            break;
          }
        }
        base = std::move(next);
        break;
      }
    }
  }
  return base;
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

RestrictedPlaces RestrictedPlaces::from_environment() {
  RestrictedPlaces places;
  for (fs::path& entry : restricted_entries(std::getenv("HOME"), std::getenv("APPDATA"))) {
    std::vector<fs::path> forms{entry};
    // The entry may itself be reached through a link (a symlinked home, /bin pointing
    // into /usr), or its parent may be one while the entry does not exist yet: compare
    // against where it resolves as well. Relative entries (the Windows ones, seen on
    // another platform) are names, not places, and are compared as written only.
    if (entry.is_absolute()) {
      fs::path resolved = resolve_guard_candidate(entry);
      if (resolved != entry) forms.push_back(std::move(resolved));
    }
    places.forms_.push_back(std::move(forms));
  }
  return places;
}

Status RestrictedPlaces::check(std::string_view path, GuardScope scope) const {
  const auto refuse = [&] { return fail(std::string(kRestrictedPrefix) + std::string(path)); };
  // The system calls would see only the part before a NUL, which the checks below never
  // judged: no real file has one in its name.
  if (path.find('\0') != std::string_view::npos) return refuse();
  const fs::path candidate = resolve_guard_candidate(to_fs_path(path));
  bool tree = scope == GuardScope::kTree;
  if (scope == GuardScope::kTreeIfFolder) {
    std::error_code ec;
    tree = fs::is_directory(candidate, ec);
  }
  for (const auto& forms : forms_) {
    for (const fs::path& form : forms) {
      if (lies_inside(candidate, form)) return refuse();
      if (tree && lies_inside(form, candidate)) return refuse();
    }
  }
  return success();
}

Status guard_path(std::string_view path, GuardScope scope) {
  return RestrictedPlaces::from_environment().check(path, scope);
}

}  // namespace tova::files
