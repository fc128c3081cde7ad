// The application icon on disk, for pages that show it in their documents.
#include <system_error>

#include <tova/dialogs.h>
#include <tova/files/atomic_write.h>
#include <tova/files/text_decode.h>

namespace fs = std::filesystem;

namespace tova::dialogs {

namespace detail {
// Generated at build time from tova_icon.png beside this file.
extern const unsigned char kTovaIconPng[];
extern const std::size_t kTovaIconPngSize;
}  // namespace detail

std::string_view app_icon_png() {
  return {reinterpret_cast<const char*>(detail::kTovaIconPng), detail::kTovaIconPngSize};
}

Result<std::string> install_app_icon(const fs::path& app_data) {
  std::error_code ignored;
  fs::create_directories(app_data, ignored);
  const fs::path icon = app_data / kIconFileName;
  // An icon already there is answered as it is, even if someone changed it.
  if (fs::exists(icon, ignored)) return files::path_text(icon);
  // Atomic, so that a torn icon is never left behind to be answered from then on.
  if (auto written = files::write_atomic(icon, app_icon_png()); !written) {
    return fail("写入图标失败: " + written.error);
  }
  return files::path_text(icon);
}

}  // namespace tova::dialogs
