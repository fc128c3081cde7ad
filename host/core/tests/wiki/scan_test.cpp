#include <map>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <tova/files/wiki_index.h>

#include "files/test_support.h"

namespace fs = std::filesystem;
using namespace tova::wiki;
using nlohmann::json;
using tova::test::TempDir;
using tova::test::write_file;

namespace {

const fs::path kFixtures = TOVA_ENCODING_FIXTURES;

class ScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(root / "a.md", "[[b]] ![[img.png]] \\[[x]] [[[y]]] [[c|Cee]]");
    write_file(root / "note.MD", "[[a]]");
    write_file(root / "x.markdown", "nothing");
    write_file(root / "page.html", "[[a]]");
    write_file(root / ".hidden.md", "[[a]]");
    write_file(root / "plain.txt", "[[a]]");
    write_file(root / "node_modules" / "pkg" / "readme.md", "[[a]]");
    write_file(root / ".git" / "info.md", "[[a]]");
    write_file(root / "target" / "t.md", "[[a]]");
    write_file(root / "sub" / "target", "a file named target");
    write_file(root / "sub" / "__pycache__", "");
    write_file(root / "sub" / "deeper" / "c.md", "[[a|back]]\n[[b]]");
    fs::copy_file(kFixtures / "gbk-chinese.md", root / "sub" / "中文.md");
    write_file(root / "elsewhere" / "outside.md", "[[z]]");
    fs::create_directory_symlink(root / "elsewhere", root / "linked-folder");
    // Entries that cannot be read as files: left out entirely.
    fs::create_symlink(root / "gone.md", root / "dangling.md");
    fs::create_directory_symlink(root / "sub", root / "folder.md");
  }

  std::map<std::string, std::vector<IndexedLink>> links_by_file(const WikiIndex& index) {
    std::map<std::string, std::vector<IndexedLink>> out;
    for (const auto& l : index.links)
      out[l.src].push_back(l);
    return out;
  }

  TempDir tmp;
  fs::path root = tmp / "vault";
};

TEST_F(ScanTest, IndexesMarkdownFilesAndTheirLinks) {
  auto index = scan_wiki_index(root.string());
  ASSERT_TRUE(index.ok()) << index.error;

  std::vector<std::string> paths;
  for (const auto& f : index->files)
    paths.push_back(f.path);
  std::sort(paths.begin(), paths.end());
  const std::vector<std::string> expected = {
      "a.md", "elsewhere/outside.md", "note.MD", "sub/deeper/c.md", "sub/中文.md", "x.markdown"};
  EXPECT_EQ(paths, expected);

  auto by_file = links_by_file(*index);
  ASSERT_EQ(by_file["a.md"].size(), 2u);
  EXPECT_EQ(by_file["a.md"][0].target, "b");
  EXPECT_FALSE(by_file["a.md"][0].alias);
  EXPECT_EQ(by_file["a.md"][1].target, "c");
  EXPECT_EQ(by_file["a.md"][1].alias, "Cee");
  ASSERT_EQ(by_file["sub/deeper/c.md"].size(), 2u);
  EXPECT_EQ(by_file["sub/deeper/c.md"][0].alias, "back");
  EXPECT_EQ(by_file["sub/deeper/c.md"][1].target, "b");
  // The GBK file was decoded before its links were read.
  ASSERT_EQ(by_file["sub/中文.md"].size(), 2u);
  EXPECT_EQ(by_file["sub/中文.md"][0].target, "术语表");
  EXPECT_EQ(by_file["sub/中文.md"][1].target, "注意力机制");
  EXPECT_EQ(by_file["sub/中文.md"][1].alias, "注意力");
  EXPECT_EQ(by_file.count("note.MD"), 1u);
  ASSERT_EQ(by_file["elsewhere/outside.md"].size(), 1u);
  EXPECT_EQ(by_file.size(), 5u);  // x.markdown holds none
}

TEST_F(ScanTest, LinksFollowTheFileOrderAndFilesAreWalkedDepthFirst) {
  auto index = scan_wiki_index(root.string());
  ASSERT_TRUE(index.ok());
  // Links are grouped by file, in the order of the file records.
  std::vector<std::string> file_order;
  for (const auto& f : index->files)
    file_order.push_back(f.path);
  std::vector<std::string> link_groups;
  for (const auto& l : index->links) {
    if (link_groups.empty() || link_groups.back() != l.src) link_groups.push_back(l.src);
  }
  std::vector<std::string> expected_groups;
  for (const auto& p : file_order) {
    if (std::find(link_groups.begin(), link_groups.end(), p) != link_groups.end())
      expected_groups.push_back(p);
  }
  EXPECT_EQ(link_groups, expected_groups);
  // Depth first: the files under sub/ are contiguous.
  std::vector<bool> under_sub;
  for (const auto& p : file_order)
    under_sub.push_back(p.starts_with("sub/"));
  const auto first = std::find(under_sub.begin(), under_sub.end(), true);
  const auto last = std::find(under_sub.rbegin(), under_sub.rend(), true).base();
  EXPECT_TRUE(std::all_of(first, last, [](bool b) { return b; }));
}

TEST_F(ScanTest, MtimesAreIntegerSeconds) {
  const timespec times[2] = {{1234567890, 750000000}, {1234567890, 750000000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (root / "a.md").c_str(), times, 0), 0);
  const timespec old[2] = {{-100, 0}, {-100, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (root / "x.markdown").c_str(), old, 0), 0);
  auto index = scan_wiki_index(root.string());
  ASSERT_TRUE(index.ok());
  const json answer = *index;
  for (const json& f : answer["files"]) {
    EXPECT_TRUE(f["mtime"].is_number_integer()) << f.dump();
    if (f["path"] == "a.md") {
      EXPECT_EQ(f["mtime"], 1234567890);
    }
    if (f["path"] == "x.markdown") {
      EXPECT_EQ(f["mtime"], 0);
    }
  }
}

TEST_F(ScanTest, JsonFormHasFilesAndLinksWithNullAliases) {
  auto index = scan_wiki_index(root.string());
  ASSERT_TRUE(index.ok());
  const json answer = *index;
  ASSERT_TRUE(answer["files"].is_array());
  ASSERT_TRUE(answer["links"].is_array());
  const json& first = answer["links"][0];
  EXPECT_TRUE(first.contains("src") && first.contains("target") && first.contains("alias"));
  bool saw_null = false;
  for (const json& l : answer["links"])
    saw_null |= l["alias"].is_null();
  EXPECT_TRUE(saw_null);
}

TEST(ScanWikiIndex, RootMustBeAFolder) {
  TempDir tmp;
  write_file(tmp / "file.md", "x");
  for (const std::string& root : {tmp.str("file.md"), tmp.str("missing")}) {
    EXPECT_EQ(scan_wiki_index(root).error, "不是目录: " + root);
  }
  fs::create_directory_symlink(tmp.path(), tmp / "link");
  auto through_link = scan_wiki_index(tmp.str("link"));
  ASSERT_TRUE(through_link.ok());
  ASSERT_EQ(through_link->files.size(), 1u);
  EXPECT_EQ(through_link->files[0].path, "file.md");
}

}  // namespace
