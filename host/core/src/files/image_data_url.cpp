// Local images as data URLs for the preview.
#include <algorithm>
#include <cctype>

#include <tova/files/base64.h>
#include <tova/files/file_commands.h>
#include <tova/files/text_decode.h>

#include "os_error.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace tova::files {

std::string sniff_image_type(std::string_view b) {
  const auto starts = [&](std::string_view sig) { return b.substr(0, sig.size()) == sig; };
  if (b.size() >= 12 && b.substr(4, 4) == "ftyp") {
    const std::string_view brand = b.substr(8, 4);
    for (std::string_view avif : {"avif", "avis", "mif1", "heic", "heix"}) {
      if (brand == avif) return "image/avif";
    }
  }
  if (starts("\x89PNG")) return "image/png";
  if (starts("\xFF\xD8\xFF")) return "image/jpeg";
  if (starts("GIF8")) return "image/gif";
  if (starts("RIFF") && b.size() >= 12 && b.substr(8, 4) == "WEBP") return "image/webp";
  if (starts("BM")) return "image/bmp";
  return {};
}

namespace {

std::string type_by_extension(const fs::path& path) {
  std::string ext = path.extension().string();
  if (ext.empty()) return {};
  ext.erase(0, 1);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (ext == "svg") return "image/svg+xml";
  if (ext == "ico") return "image/x-icon";
  if (ext == "tif" || ext == "tiff") return "image/tiff";
  if (ext == "avif" || ext == "heic") return "image/avif";
  return {};
}

}  // namespace

JsonResult read_image_data_url(const std::string& path) {
  std::error_code ec;
  const fs::path canonical = fs::canonical(to_fs_path(path), ec);
  if (ec) return fail("无法访问 " + path + ": " + detail::os_error_text(ec));
  auto bytes = read_all_bytes(canonical);
  if (!bytes) return fail("读取失败: " + bytes.error);
  std::string type = sniff_image_type(*bytes);
  if (type.empty()) type = type_by_extension(canonical);
  if (type.empty()) return fail("不支持的图片格式: " + path_text(canonical));
  return json("data:" + type + ";base64," + base64_encode(*bytes));
}

}  // namespace tova::files
