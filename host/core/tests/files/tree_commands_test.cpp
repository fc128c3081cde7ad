// move_dir, copy_dir, copy_file, remove_dir.
#include <string>
#include <tuple>
#include <vector>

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

namespace {

// a/one.md, a/.hidden, a/sub/two.md
void make_tree(const fs::path& root) {
  write_file(root / "one.md", "1");
  write_file(root / ".hidden", "h");
  write_file(root / "sub" / "two.md", "2");
}

void expect_tree(const fs::path& root) {
  EXPECT_EQ(read_file(root / "one.md"), "1");
  EXPECT_EQ(read_file(root / ".hidden"), "h");
  EXPECT_EQ(read_file(root / "sub" / "two.md"), "2");
}

TEST(MoveDir, RenamesAndAnswersNull) {
  TempDir tmp;
  make_tree(tmp / "a");
  auto answer = move_dir(tmp.str("a"), tmp.str("b"));
  ASSERT_TRUE(answer.ok()) << answer.error;
  EXPECT_EQ(*answer, json(nullptr));
  EXPECT_FALSE(fs::exists(tmp / "a"));
  expect_tree(tmp / "b");

  // A single file moves by the same rename.
  write_file(tmp / "f.md", "f");
  ASSERT_TRUE(move_dir(tmp.str("f.md"), tmp.str("g.md")).ok());
  EXPECT_EQ(read_file(tmp / "g.md"), "f");
}

TEST(MoveDir, MissingSourceDoesNothing) {
  TempDir tmp;
  auto answer = move_dir(tmp.str("nope"), tmp.str("b"));
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ(*answer, json(nullptr));
  EXPECT_TRUE(names_in(tmp.path()).empty());
}

// When the rename fails (here: onto a non-empty folder) the tree is copied in
// and the source deleted.
TEST(MoveDir, FallsBackToCopyThenDelete) {
  TempDir tmp;
  make_tree(tmp / "a");
  write_file(tmp / "b" / "existing.md", "e");
  ASSERT_TRUE(move_dir(tmp.str("a"), tmp.str("b")).ok());
  EXPECT_FALSE(fs::exists(tmp / "a"));
  expect_tree(tmp / "b");
  EXPECT_EQ(read_file(tmp / "b" / "existing.md"), "e");
}

TEST(MoveDir, CopiesAcrossFileSystems) {
  struct stat here {
  }, shm{};
  TempDir tmp;
  if (::stat("/dev/shm", &shm) != 0 || ::stat(tmp.str().c_str(), &here) != 0 ||
      shm.st_dev == here.st_dev || ::access("/dev/shm", W_OK) != 0) {
    GTEST_SKIP() << "no second writable file system";
  }
  std::string pattern = "/dev/shm/tova-move-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path source = pattern;
  make_tree(source / "vault");
  auto answer = move_dir((source / "vault").string(), tmp.str("nested/vault"));
  EXPECT_TRUE(answer.ok()) << answer.error;
  expect_tree(tmp / "nested" / "vault");
  EXPECT_FALSE(fs::exists(source / "vault"));
  fs::remove_all(source);
}

TEST(MoveDir, CopyFailureKeepsTheSource) {
  TempDir tmp;
  make_tree(tmp / "a");
  write_file(tmp / "b" / "sub", "a file where the copy needs a folder");
  auto answer = move_dir(tmp.str("a"), tmp.str("b"));
  EXPECT_EQ(answer.error.rfind("复制失败: ", 0), 0u) << answer.error;
  expect_tree(tmp / "a");
}

TEST(CopyDir, CopiesTheWholeTreeOverwritingFiles) {
  TempDir tmp;
  make_tree(tmp / "a");
  write_file(tmp / "outside" / "deep.md", "d");
  fs::create_directory_symlink(tmp / "outside", tmp / "a" / "linked");
  write_file(tmp / "b" / "one.md", "old");

  auto answer = copy_dir(tmp.str("a"), tmp.str("b"));
  ASSERT_TRUE(answer.ok()) << answer.error;
  EXPECT_EQ(*answer, json(nullptr));
  expect_tree(tmp / "a");
  expect_tree(tmp / "b");
  // A linked folder is copied as a real folder.
  EXPECT_FALSE(fs::is_symlink(tmp / "b" / "linked"));
  EXPECT_EQ(read_file(tmp / "b" / "linked" / "deep.md"), "d");
}

TEST(CopyDir, MissingSourceAnswersNullAndErrorsCarryThePrefix) {
  TempDir tmp;
  EXPECT_TRUE(copy_dir(tmp.str("nope"), tmp.str("b")).ok());
  EXPECT_FALSE(fs::exists(tmp / "b"));

  make_tree(tmp / "a");
  write_file(tmp / "file", "x");
  EXPECT_EQ(copy_dir(tmp.str("a"), tmp.str("file/b")).error, "复制失败: " + os_text(ENOTDIR));
}

TEST(TreeCommands, AFolderIsNeverCopiedOrMovedIntoItself) {
  TempDir tmp;
  make_tree(tmp / "a");
  fs::create_directory_symlink(tmp / "a", tmp / "alias");
  const std::string refused = "复制失败: 目标文件夹位于源文件夹之内";
  // [command, from, to]: inside, deeper inside, and inside through a link to the source.
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"move_dir", "a", "a/b"},
      {"copy_dir", "a", "a/b"},
      {"copy_dir", "a/", "a/sub/c/d"},
      {"copy_dir", "a", "alias/b"},
  };
  for (const auto& [command, from, to] : cases) {
    SCOPED_TRACE(command + " " + from + " -> " + to);
    auto answer = command == "move_dir" ? move_dir(tmp.str(from), tmp.str(to))
                                        : copy_dir(tmp.str(from), tmp.str(to));
    EXPECT_EQ(answer.error, refused);
    expect_tree(tmp / "a");
    EXPECT_EQ(names_in(tmp / "a"), names_in(tmp / "alias"));
    EXPECT_FALSE(fs::exists(tmp / "a" / "b"));
    EXPECT_FALSE(fs::exists(tmp / "a" / "sub" / "c"));
  }
  // A sibling whose name starts with the source's is not inside it.
  ASSERT_TRUE(copy_dir(tmp.str("a"), tmp.str("ab")).ok());
  expect_tree(tmp / "ab");
}

TEST(CopyFile, CreatesParentsOverwritesAndReportsFailures) {
  TempDir tmp;
  write_file(tmp / "src.md", "new");
  ASSERT_TRUE(copy_file(tmp.str("src.md"), tmp.str("x/y/dst.md")).ok());
  EXPECT_EQ(read_file(tmp / "x" / "y" / "dst.md"), "new");

  write_file(tmp / "old.md", "old");
  ASSERT_TRUE(copy_file(tmp.str("src.md"), tmp.str("old.md")).ok());
  EXPECT_EQ(read_file(tmp / "old.md"), "new");

  auto missing = copy_file(tmp.str("nope.md"), tmp.str("z/dst.md"));
  ASSERT_TRUE(missing.ok());
  EXPECT_FALSE(fs::exists(tmp / "z"));

  fs::create_directory(tmp / "folder");
  EXPECT_EQ(copy_file(tmp.str("folder"), tmp.str("f2")).error.rfind("复制失败: ", 0), 0u);
}

TEST(RemoveDir, DeletesTreesButNotFilesNorLinkTargets) {
  TempDir tmp;
  make_tree(tmp / "a");
  write_file(tmp / "keep" / "k.md", "k");
  fs::create_directory_symlink(tmp / "keep", tmp / "a" / "link-to-keep");
  ASSERT_TRUE(remove_dir(tmp.str("a")).ok());
  EXPECT_FALSE(fs::exists(tmp / "a"));
  EXPECT_EQ(read_file(tmp / "keep" / "k.md"), "k");

  // A link to a folder is removed itself.
  fs::create_directory_symlink(tmp / "keep", tmp / "link");
  ASSERT_TRUE(remove_dir(tmp.str("link")).ok());
  EXPECT_FALSE(fs::is_symlink(tmp / "link"));
  EXPECT_TRUE(fs::exists(tmp / "keep" / "k.md"));

  auto missing = remove_dir(tmp.str("nope"));
  ASSERT_TRUE(missing.ok());
  EXPECT_EQ(*missing, json(nullptr));

  write_file(tmp / "file.md", "f");
  EXPECT_EQ(remove_dir(tmp.str("file.md")).error, "删除失败: " + os_text(ENOTDIR));
  EXPECT_TRUE(fs::exists(tmp / "file.md"));
}

}  // namespace
