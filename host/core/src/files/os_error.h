// The operating system's description of a file-system error, as shown to the
// user behind a command's prefix.
#pragma once

#include <string>
#include <system_error>

namespace tova::files::detail {

inline std::string os_error_text(int err) {
  return std::system_category().message(err);
}
inline std::string os_error_text(const std::error_code& ec) {
  return ec.message();
}

}  // namespace tova::files::detail
