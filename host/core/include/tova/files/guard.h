// The restricted-path guard: refuses any path that resolves into a sensitive
// location (key stores, tool credentials, operating-system folders).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <tova/files/result.h>

namespace tova::files {

inline constexpr std::string_view kRestrictedPrefix = "拒绝访问受限路径: ";

// Succeeds, or fails with kRestrictedPrefix + `path` exactly as received.
// Stateless: the restricted list is rebuilt from HOME and APPDATA on every call.
Status guard_path(std::string_view path);

// The restricted list in check order, built from the given environment values
// (nullptr = variable unset). Pure path arithmetic, no file-system access.
std::vector<std::filesystem::path> restricted_entries(const char* home, const char* appdata);

// The path the guard judges: the canonical form, or the canonical form of the
// longest existing ancestor with the remaining components applied, or the
// path as received when nothing canonicalises.
std::filesystem::path resolve_guard_candidate(const std::filesystem::path& received);

// Component-wise prefix test: true when every component of `entry` equals the
// corresponding leading component of `candidate` (the entry itself included).
bool lies_inside(const std::filesystem::path& candidate, const std::filesystem::path& entry);

}  // namespace tova::files
