// read_file_at, write_file_at, write_bytes_at, list_dir, path_exists, file_mtime.
#include <atomic>
#include <cerrno>

#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <tova/files/file_commands.h>

#include "files/test_support.h"

namespace fs = std::filesystem;
using namespace tova::files;
using nlohmann::json;
using tova::test::names_in;
using tova::test::os_text;
using tova::test::read_file;
using tova::test::TempDir;
using tova::test::write_file;

// Fault injection for the listing: when armed with n >= 0, readdir hands out n more
// entries, then fails once with EIO, as a damaged folder does in the middle of a listing.
std::atomic<int> g_readdir_fail_after{-1};

extern "C" dirent* readdir(DIR* dir) {
  using Real = dirent* (*)(DIR*);
  static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "readdir"));
  if (const int n = g_readdir_fail_after.load(); n == 0) {
    g_readdir_fail_after = -1;
    errno = EIO;
    return nullptr;
  } else if (n > 0) {
    g_readdir_fail_after = n - 1;
  }
  return real(dir);
}

namespace {

const fs::path kFixtures = TOVA_ENCODING_FIXTURES;

TEST(ReadFileAt, AnswersDecodedTextOrTheReadFailure) {
  auto gbk = read_file_at((fs::path(kFixtures) / "gbk-chinese.md").string());
  ASSERT_TRUE(gbk.ok()) << gbk.error;
  EXPECT_EQ(*gbk, json(read_file(kFixtures / "utf8-plain.md")));

  TempDir tmp;
  EXPECT_EQ(read_file_at(tmp.str("missing.md")).error, "读取失败: " + os_text(ENOENT));
  EXPECT_EQ(read_file_at(tmp.str()).error, "读取失败: " + os_text(EISDIR));
}

TEST(WriteFileAt, WritesUtf8AndReportsFailuresWithoutLeavingTemporaryFiles) {
  TempDir tmp;
  auto ok = write_file_at(tmp.str("doc.md"), "# 标题\n");
  ASSERT_TRUE(ok.ok()) << ok.error;
  EXPECT_EQ(*ok, json(nullptr));
  EXPECT_EQ(read_file(tmp / "doc.md"), "# 标题\n");

  EXPECT_EQ(write_file_at(tmp.str("missing/doc.md"), "x").error, "写入失败: " + os_text(ENOENT));
  // "/" is a folder holding restricted places: the guard refuses it before the writer
  // could say that it has no parent.
  EXPECT_EQ(write_file_at("/", "x").error, "拒绝访问受限路径: /");
  EXPECT_EQ(write_file_at(tmp.str("sub/.."), "x").error, "写入失败: 路径无文件名");
  EXPECT_EQ(names_in(tmp.path()), std::vector<std::string>{"doc.md"});
}

TEST(WriteBytesAt, DecodesStrictBase64AndCreatesMissingFolders) {
  TempDir tmp;
  const std::string target = tmp.str("images/tab-1/pic.png");
  auto ok = write_bytes_at(target, "iVBORw0KGgo=");
  ASSERT_TRUE(ok.ok()) << ok.error;
  EXPECT_EQ(read_file(target), "\x89PNG\r\n\x1A\n");
  EXPECT_EQ(names_in(tmp / "images" / "tab-1"), std::vector<std::string>{"pic.png"});

  auto bad = write_bytes_at(tmp.str("other/pic.png"), "iVBORw0KGgo");
  EXPECT_EQ(bad.error.rfind("解码失败: ", 0), 0u) << bad.error;
  EXPECT_FALSE(fs::exists(tmp / "other"));  // nothing created before decoding succeeded

  // The target's place is taken by a folder: the write fails after the folders exist.
  fs::create_directories(tmp / "images" / "taken.png");
  EXPECT_EQ(write_bytes_at(tmp.str("images/taken.png"), "AAAA").error,
            "写入失败: " + os_text(EISDIR));
}

TEST(ListDir, ListsFoldersThenDocumentsInByteOrder) {
  TempDir tmp;
  for (const char* f : {"a.MD", "B.md", "c.txt", ".hidden.md", "z.markdown", "page.HTML", "old.htm",
                        "10.md", "9.md", "notes.md.bak", "é.md",
                        "kelvin.MAR\u212ADOWN"}) {  // KELVIN SIGN lower-cases to "k"
    write_file(tmp / f, "x");
  }
  for (const char* d :
       {"node_modules", "docs", "Assets", "target", "__pycache__", ".git", "targets"}) {
    fs::create_directory(tmp / d);
  }
  fs::create_directory_symlink(tmp / "docs", tmp / "docs-link");
  fs::create_symlink(tmp / "a.MD", tmp / "link.md");

  auto answer = list_dir(tmp.str());
  ASSERT_TRUE(answer.ok()) << answer.error;
  std::vector<std::string> got;
  for (const json& e : *answer) {
    got.push_back(e["name"].get<std::string>() + (e["isDir"].get<bool>() ? "/" : ""));
    EXPECT_EQ(e["path"], tmp.str(e["name"].get<std::string>()));
  }
  const std::vector<std::string> expected = {
      "Assets/", "docs/",   "targets/",  "10.md",
      "9.md",    "B.md",    "a.MD",      "kelvin.MAR\u212ADOWN",
      "link.md", "old.htm", "page.HTML", "z.markdown",
      "é.md"};
  EXPECT_EQ(got, expected);
}

TEST(ListDir, KeepsTheFolderStringAsReceivedAndRefusesNonFolders) {
  TempDir tmp;
  write_file(tmp / "a.md", "x");
  auto answer = list_dir(tmp.str() + "/");
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ((*answer)[0]["path"], tmp.str() + "/a.md");
  EXPECT_EQ(list_dir(tmp.str("a.md")).error, "不是目录: " + tmp.str("a.md"));
  EXPECT_EQ(list_dir(tmp.str("nope")).error, "不是目录: " + tmp.str("nope"));
}

// An entry that cannot be read is left out and the listing goes on past it.
TEST(ListDir, SkipsAnEntryThatCannotBeReadAndListsTheRest) {
  TempDir tmp;
  for (const char* f : {"a.md", "b.md", "c.md", "d.md"})
    write_file(tmp / f, "x");
  fs::create_directory(tmp / "sub");
  fs::create_symlink(tmp / "gone.md", tmp / "dangling.md");
  fs::create_symlink("loop.md", tmp / "loop.md");

  const auto listed = [&] {
    std::vector<std::string> names;
    auto answer = list_dir(tmp.str());
    EXPECT_TRUE(answer.ok()) << answer.error;
    if (answer.ok()) {
      for (const json& e : *answer)
        names.push_back(e["name"].get<std::string>());
    }
    return names;
  };
  const std::vector<std::string> all = {"sub", "a.md", "b.md", "c.md", "d.md"};
  // Links that lead nowhere: their metadata cannot be read.
  EXPECT_EQ(listed(), all);

  // Reading the folder fails once, before each of its nine records in turn ("." and ".."
  // included); the records after the failure are still listed.
  for (int before_failure = 0; before_failure < 9; ++before_failure) {
    SCOPED_TRACE(before_failure);
    g_readdir_fail_after = before_failure;
    const std::vector<std::string> got = listed();
    g_readdir_fail_after = -1;
    EXPECT_EQ(got, all);
  }
}

TEST(ListDir, NamesThatAreNotUtf8BecomeReplacementCharacters) {
  TempDir tmp;
  write_file(tmp / "bad\xFF.md", "x");
  auto answer = list_dir(tmp.str());
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ((*answer)[0]["name"], "bad\uFFFD.md");
  EXPECT_NO_THROW((void)answer->dump());
}

TEST(PathExists, FollowsLinksAndNeverFails) {
  TempDir tmp;
  write_file(tmp / "f.md", "x");
  fs::create_symlink(tmp / "f.md", tmp / "good-link");
  fs::create_symlink(tmp / "gone", tmp / "dangling");
  const std::pair<std::string, bool> cases[] = {
      {tmp.str("f.md"), true},
      {tmp.str(), true},
      {tmp.str("good-link"), true},
      {tmp.str("dangling"), false},
      {tmp.str("missing"), false},
      {tmp.str("f.md/x"), false},
      {"", false},
  };
  for (const auto& [path, exists] : cases) {
    auto answer = path_exists(path);
    ASSERT_TRUE(answer.ok());
    EXPECT_EQ(*answer, json(exists)) << path;
  }
}

TEST(FileMtime, AnswersWholeSecondsOrNull) {
  TempDir tmp;
  const auto stamp = [&](const char* name, time_t sec, long nsec) {
    write_file(tmp / name, "x");
    const timespec times[2] = {{sec, nsec}, {sec, nsec}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (tmp / name).c_str(), times, 0), 0);
  };
  stamp("recent.md", 1700000000, 999999999);
  stamp("epoch.md", 0, 0);
  stamp("before.md", -1, 500000000);  // 1969-12-31 23:59:59.5
  stamp("long-ago.md", -86400 * 365, 0);

  const std::pair<std::string, json> cases[] = {
      {"recent.md", 1700000000}, {"epoch.md", 0},         {"before.md", nullptr},
      {"long-ago.md", nullptr},  {"missing.md", nullptr},
  };
  for (const auto& [name, expected] : cases) {
    auto answer = file_mtime(tmp.str(name));
    ASSERT_TRUE(answer.ok());
    EXPECT_EQ(*answer, expected) << name;
  }
}

}  // namespace
