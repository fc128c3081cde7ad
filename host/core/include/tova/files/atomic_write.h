// The one routine that replaces a user's file: write a temporary sibling,
// flush it to disk, rename it over the target.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <tova/result.h>

namespace tova::files {

inline constexpr std::string_view kNoParentError = "路径无父目录";
inline constexpr std::string_view kNoFileNameError = "路径无文件名";
inline constexpr std::string_view kTempMarker = ".tova-tmp-";

// The temporary sibling used for `target` by this process:
// <parent>/<file name>.tova-tmp-<pid>.
std::filesystem::path atomic_temp_path(const std::filesystem::path& target);

// Replaces the file at `target` with `bytes`. Fails with kNoParentError,
// kNoFileNameError or the OS error text; the temporary file never outlives a
// failed write. Writes to one target from one process must not overlap.
Status write_atomic(const std::filesystem::path& target, std::string_view bytes);

}  // namespace tova::files
