#include "path_components.h"

#include <algorithm>
#include <cctype>

namespace fs = std::filesystem;

namespace tova::files::detail {

std::vector<Component> components(const fs::path& path) {
  std::vector<Component> out;
  const bool relative = !path.has_root_path();
  for (const fs::path& element : path) {
    const auto& s = element.native();
    if (s.empty()) continue;
    if (path.has_root_name() && out.empty() && element == path.root_name()) {
      out.push_back({ComponentKind::kRootName, element});
    } else if (path.has_root_directory() && element == path.root_directory() &&
               (out.empty() || (out.size() == 1 && out[0].kind == ComponentKind::kRootName))) {
      out.push_back({ComponentKind::kRootDir, element});
    } else if (element == ".") {
      if (out.empty() && relative) out.push_back({ComponentKind::kCurDir, element});
    } else if (element == "..") {
      out.push_back({ComponentKind::kParentDir, element});
    } else {
      out.push_back({ComponentKind::kNormal, element});
    }
  }
  return out;
}

bool same_component(const Component& a, const Component& b) {
  if (a.kind != b.kind) return false;
  if (a.kind == ComponentKind::kRootName) {
    // Drive letters compare without regard to case.
    const auto& x = a.text.native();
    const auto& y = b.text.native();
    return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin(), [](auto c, auto d) {
             return std::tolower(static_cast<unsigned char>(c)) ==
                    std::tolower(static_cast<unsigned char>(d));
           });
  }
  return a.text.native() == b.text.native();
}

bool has_parent(const fs::path& path) {
  const auto parts = components(path);
  if (parts.empty()) return false;
  const auto last = parts.back().kind;
  return last != ComponentKind::kRootDir && last != ComponentKind::kRootName;
}

fs::path parent(const fs::path& path) {
  auto parts = components(path);
  fs::path out;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i)
    out /= parts[i].text;
  return out;
}

fs::path file_name(const fs::path& path) {
  const auto parts = components(path);
  if (parts.empty() || parts.back().kind != ComponentKind::kNormal) return {};
  return parts.back().text;
}

}  // namespace tova::files::detail
