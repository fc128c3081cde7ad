#include <gtest/gtest.h>

#include <tova/files/base64.h>
#include <tova/files/file_commands.h>

#include "files/test_support.h"

namespace fs = std::filesystem;
using namespace tova::files;
using tova::test::TempDir;
using tova::test::write_file;

namespace {

struct ImageCase {
  const char* name;
  std::string bytes;
  const char* type;  // nullptr: unsupported
};

TEST(ReadImageDataUrl, ChoosesTheTypeBySignatureThenByExtension) {
  using namespace std::string_literals;
  const std::string png = "\x89PNG\r\n\x1A\n"s + std::string(8, '\0');
  const std::vector<ImageCase> cases = {
      {"a.png", png, "image/png"},
      {"png-bytes.jpg", png, "image/png"},  // bytes win over the name
      {"b.jpeg", "\xFF\xD8\xFF\xE0 jfif", "image/jpeg"},
      {"c.gif", "GIF89a....", "image/gif"},
      {"d.webp", "RIFF\x10\0\0\0WEBPVP8 "s, "image/webp"},
      {"e.bmp", "BM\0\0\0\0"s, "image/bmp"},
      {"f.bin",
       "\0\0\0\x1C"
       "ftypavif\0\0\0\0"s,
       "image/avif"},
      {"g.bin",
       "\0\0\0\x1C"
       "ftypheic\0\0\0\0"s,
       "image/avif"},
      {"h.bin",
       "\0\0\0\x1C"
       "ftypmif1"s,
       "image/avif"},
      {"i.svg", "<svg xmlns='http://www.w3.org/2000/svg'/>", "image/svg+xml"},
      {"J.ICO", "\0\0\1\0"s, "image/x-icon"},
      {"k.tif", "II*\0"s, "image/tiff"},
      {"l.TIFF", "MM\0*"s, "image/tiff"},
      {"m.heic", "not really", "image/avif"},
      {"short.webp", "RIFF\0\0\0\0WEB"s,
       nullptr},  // 11 bytes: no WEBP signature, webp not an extension rule
      {"short.svg", "RIFF\0\0\0\0WEB"s, "image/svg+xml"},
      {"ftyp-unknown.bin",
       "\0\0\0\x1C"
       "ftypmp42"s,
       nullptr},
      {"fake.png", "not a png", nullptr},
      {"noext", "plain", nullptr},
      {".svg", "<svg/>", nullptr},  // a hidden name has no extension
  };
  TempDir tmp;
  for (const auto& c : cases) {
    write_file(tmp / c.name, c.bytes);
    auto answer = read_image_data_url(tmp.str(c.name));
    if (c.type) {
      ASSERT_TRUE(answer.ok()) << c.name << ": " << answer.error;
      EXPECT_EQ(*answer, std::string("data:") + c.type + ";base64," + base64_encode(c.bytes))
          << c.name;
    } else {
      EXPECT_EQ(answer.error, "不支持的图片格式: " + tmp.str(c.name)) << c.name;
    }
  }
}

TEST(ReadImageDataUrl, ResolvesLinksAndReportsAccessFailures) {
  TempDir tmp;
  write_file(tmp / "real" / "pic.data", "\x89PNG");
  fs::create_symlink(tmp / "real" / "pic.data", tmp / "pic.svg");
  auto answer = read_image_data_url(tmp.str("sub/../pic.svg"));
  EXPECT_EQ(answer.error,
            "无法访问 " + tmp.str("sub/../pic.svg") + ": " + tova::test::os_text(ENOENT));
  answer = read_image_data_url(tmp.str("pic.svg"));
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ(*answer, "data:image/png;base64,iVBORw==");

  // The extension is taken from the canonical path, not the link's name.
  write_file(tmp / "real" / "drawing", "<svg/>");
  fs::create_symlink(tmp / "real" / "drawing", tmp / "drawing.svg");
  EXPECT_EQ(read_image_data_url(tmp.str("drawing.svg")).error,
            "不支持的图片格式: " + tmp.str("real/drawing"));

  EXPECT_EQ(read_image_data_url(tmp.str("missing.png")).error,
            "无法访问 " + tmp.str("missing.png") + ": " + tova::test::os_text(ENOENT));
  fs::create_directory(tmp / "dir.png");
  EXPECT_EQ(read_image_data_url(tmp.str("dir.png")).error,
            "读取失败: " + tova::test::os_text(EISDIR));
}

}  // namespace
