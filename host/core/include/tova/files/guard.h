// The restricted-path guard: refuses any path that resolves into a sensitive
// location (key stores, tool credentials, operating-system folders), and, for
// commands that act on a whole tree, any path that holds such a location.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <tova/result.h>

namespace tova::files {

inline constexpr std::string_view kRestrictedPrefix = "拒绝访问受限路径: ";

// What a guarded argument names, and so what it must not touch.
enum class GuardScope {
  // One file: refused when it lies inside a restricted place.
  kPath,
  // A whole tree (copied, moved or deleted): also refused when a restricted place lies
  // inside it, so the home folder or "/" can never be copied out or removed.
  kTree,
  // kTree when the path names an existing folder, kPath otherwise: for single-file
  // commands whose target may turn out to be a folder.
  kTreeIfFolder,
};

// The restricted list of one moment, each entry with the forms it is compared in (as
// written and resolved). guard_path builds one per call; a command that walks a tree
// builds one and checks every entry it follows against it.
class RestrictedPlaces {
 public:
  // From HOME and APPDATA as they are now.
  static RestrictedPlaces from_environment();

  // Succeeds, or fails with kRestrictedPrefix + `path` exactly as received.
  Status check(std::string_view path, GuardScope scope = GuardScope::kPath) const;

 private:
  std::vector<std::vector<std::filesystem::path>> forms_;
};

// Succeeds, or fails with kRestrictedPrefix + `path` exactly as received.
// Stateless: the restricted list is rebuilt from HOME and APPDATA on every call.
Status guard_path(std::string_view path, GuardScope scope = GuardScope::kPath);

// The restricted list in check order, built from the given environment values
// (nullptr = variable unset). Pure path arithmetic, no file-system access.
std::vector<std::filesystem::path> restricted_entries(const char* home, const char* appdata);

// The path the system calls would really reach: the canonical form when the path
// exists; otherwise the path walked one component at a time as the kernel walks it,
// existing names canonicalised (links followed, dangling ones included), ".." taken
// from the folder reached so far, and names that do not exist yet appended as they
// are. A relative path starts at the current directory. The path as received when
// it is empty or the starting folder cannot be resolved.
std::filesystem::path resolve_guard_candidate(const std::filesystem::path& received);

// Component-wise prefix test: true when every component of `entry` equals the
// corresponding leading component of `candidate` (the entry itself included).
bool lies_inside(const std::filesystem::path& candidate, const std::filesystem::path& entry);

}  // namespace tova::files
