// Path components normalised the way the guard and write_atomic reason about
// them: empty elements (trailing or doubled separators) dropped and "." kept
// only as the first component of a relative path.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tova::files::detail {

enum class ComponentKind { kRootName, kRootDir, kCurDir, kParentDir, kNormal };

struct Component {
  ComponentKind kind;
  std::filesystem::path text;
};

std::vector<Component> components(const std::filesystem::path& path);

bool same_component(const Component& a, const Component& b);

// Whether the path has a parent: false for an empty path or one ending in a root.
bool has_parent(const std::filesystem::path& path);
// The components before the last one, joined (empty for a single name).
std::filesystem::path parent(const std::filesystem::path& path);
// The last component when it is a normal name; empty when it is "..", "." or a root.
std::filesystem::path file_name(const std::filesystem::path& path);

}  // namespace tova::files::detail
