// The host's folders: where they are, draft_images_base, create_wiki_example.
#include <set>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <tova/files/file_commands.h>
#include <tova/files/host_folders.h>
#include <tova/files/wiki_index.h>

#include "files/test_support.h"

namespace fs = std::filesystem;
using namespace tova::files;
using nlohmann::json;
using tova::test::read_file;
using tova::test::ScopedEnv;
using tova::test::TempDir;
using tova::test::write_file;

namespace {

TEST(HostFolders, FollowTheEnvironment) {
  {
    ScopedEnv xdg("XDG_DATA_HOME", "/data/u");
    ScopedEnv tmp("TMPDIR", "/scratch");
    const HostFolders f = host_folders_from_environment();
    EXPECT_EQ(f.app_data, fs::path("/data/u/com.tova.app"));
    EXPECT_EQ(f.temp, fs::path("/scratch"));
    EXPECT_EQ(f.draft_images(), fs::path("/data/u/com.tova.app/tova_draft_images"));
    EXPECT_EQ(f.example_vault(), fs::path("/scratch/tova-wiki-example"));
    EXPECT_FALSE(f.temp_is_private);
  }
  ScopedEnv xdg("XDG_DATA_HOME", "relative/ignored");
  ScopedEnv home("HOME", "/home/u");
  ScopedEnv tmp("TMPDIR", std::nullopt);
  const HostFolders f = host_folders_from_environment();
  EXPECT_EQ(f.app_data, fs::path("/home/u/.local/share/com.tova.app"));
  // Without TMPDIR the temporary folder is this user's own folder inside /tmp.
  EXPECT_EQ(f.temp, fs::path("/tmp/tova-" + std::to_string(::getuid())));
  EXPECT_TRUE(f.temp_is_private);
  EXPECT_EQ(f.example_vault(), f.temp / "tova-wiki-example");
}

// The private folder stands in for the shared /tmp: it is made private when missing and
// used only when it is a real folder of this user that no one else can enter. Anything
// else at its name may have been put there by another user and is refused, unchanged.
TEST(PrivateFolder, IsCreatedPrivateAndAcceptedOnlyWhenItIsOurs) {
  TempDir tmp;
  const fs::path mine = private_folder_in(tmp.path());
  EXPECT_EQ(mine, tmp / ("tova-" + std::to_string(::getuid())));
  ASSERT_TRUE(ensure_private_folder(mine).ok());
  ASSERT_TRUE(ensure_private_folder(mine).ok());
  struct stat st {};
  ASSERT_EQ(::lstat(mine.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(st.st_uid, ::getuid());

  fs::create_directory(tmp / "open");
  fs::permissions(tmp / "open", fs::perms::all);
  fs::create_directory_symlink(mine, tmp / "link");
  write_file(tmp / "file", "x");
  fs::create_directory(tmp / "theirs");
  fs::permissions(tmp / "theirs", fs::perms::owner_all, fs::perm_options::replace);
  const bool can_give_away = ::chown((tmp / "theirs").c_str(), 65534, 65534) == 0;

  const std::pair<const char*, std::string> cases[] = {
      {"open", ": mode 0777, not the private 0700"},
      {"link", ": a symbolic link, not a private folder"},
      {"file", ": " + tova::test::os_text(ENOTDIR)},
      {"theirs", ": owned by another user (uid 65534)"},
  };
  for (const auto& [name, problem] : cases) {
    if (std::string(name) == "theirs" && !can_give_away) continue;
    const fs::path folder = tmp / name;
    EXPECT_EQ(ensure_private_folder(folder).error, folder.string() + problem) << name;
  }
  EXPECT_EQ(fs::status(tmp / "open").permissions(), fs::perms::all);
  EXPECT_EQ(read_file(tmp / "file"), "x");
}

TEST(DraftImagesBase, CreatesAndAnswersTheFolder) {
  TempDir tmp;
  const HostFolders folders{tmp / "data" / "com.tova.app", tmp / "t"};
  auto answer = draft_images_base(folders);
  ASSERT_TRUE(answer.ok()) << answer.error;
  EXPECT_EQ(*answer, json(tmp.str("data/com.tova.app/tova_draft_images")));
  EXPECT_TRUE(fs::is_directory(tmp / "data" / "com.tova.app" / "tova_draft_images"));

  write_file(tmp / "blocked", "a file");
  auto failed = draft_images_base(HostFolders{tmp / "blocked" / "app", tmp / "t"});
  EXPECT_EQ(failed.error.rfind("创建目录失败: ", 0), 0u) << failed.error;
}

TEST(CreateWikiExample, WritesTheFourFilesAndRewritesThemOnEveryCall) {
  TempDir tmp;
  const HostFolders folders{tmp / "data", tmp / "t"};
  auto first = create_wiki_example(folders);
  ASSERT_TRUE(first.ok()) << first.error;
  const fs::path vault = tmp / "t" / "tova-wiki-example";
  EXPECT_EQ(*first, json(vault.string()));

  const std::pair<const char*, const char*> headings[] = {
      {"wiki-example.md", "# Wikilink 工作区示例\n"},
      {"术语表.md", "# 术语表\n"},
      {"概念/注意力机制.md", "# 注意力机制\n"},
      {"笔记/ideas.md", "# 想法\n"},
  };
  for (const auto& [name, heading] : headings) {
    EXPECT_EQ(read_file(vault / name).rfind(heading, 0), 0u) << name;
  }
  const std::string entry = read_file(vault / "wiki-example.md");
  for (const char* piece : {"## 文档内跳转", "[[#核心概念]]", "[[#核心概念|看这里]]",
                            "## 跨文件链接（点击在新标签打开）", "[[术语表]]", "[[注意力机制]]",
                            "## 反向链接", "## 语法排斥（不会被误伤）"}) {
    EXPECT_NE(entry.find(piece), std::string::npos) << piece;
  }
  EXPECT_NE(entry.rfind("## 核心概念"), std::string::npos);
  EXPECT_GT(entry.rfind("## 核心概念"), entry.find("## 语法排斥"));

  // Edited example files are restored; the user's own files stay.
  write_file(vault / "术语表.md", "edited");
  write_file(vault / "mine.md", "mine");
  auto second = create_wiki_example(folders);
  ASSERT_TRUE(second.ok()) << second.error;
  EXPECT_EQ(*second, *first);
  EXPECT_EQ(read_file(vault / "术语表.md").rfind("# 术语表\n", 0), 0u);
  EXPECT_EQ(read_file(vault / "mine.md"), "mine");
}

// The example's links are exactly the ones it teaches: in-document, embed,
// Markdown-link and escaped forms produce none.
TEST(CreateWikiExample, ItsIndexHoldsExactlyTheTaughtLinks) {
  TempDir tmp;
  const HostFolders folders{tmp / "data", tmp / "t"};
  ASSERT_TRUE(create_wiki_example(folders).ok());
  auto index = tova::wiki::scan_wiki_index(folders.example_vault().string());
  ASSERT_TRUE(index.ok()) << index.error;
  std::multiset<std::string> links;
  for (const auto& l : index->links)
    links.insert(l.src + " -> " + l.target + (l.alias ? "|" + *l.alias : ""));
  const std::multiset<std::string> expected = {
      "wiki-example.md -> 术语表",
      "wiki-example.md -> 注意力机制",
      "术语表.md -> 注意力机制",
      "术语表.md -> wiki-example|入口",
      "概念/注意力机制.md -> 术语表",
      "概念/注意力机制.md -> wiki-example|入口",
      "笔记/ideas.md -> wiki-example|入口文档",
      "笔记/ideas.md -> 术语表",
  };
  EXPECT_EQ(links, expected);
  EXPECT_EQ(index->files.size(), 4u);
}

TEST(CreateWikiExample, UsesThePrivateTemporaryFolderOnlyWhenItIsPrivate) {
  TempDir tmp;
  fs::create_directory(tmp / "planted-target");
  const fs::path planted = private_folder_in(tmp.path());
  fs::create_directory_symlink(tmp / "planted-target", planted);
  const HostFolders hostile{planted / "tova", planted, true, true};
  const std::string problem = planted.string() + ": a symbolic link, not a private folder";
  EXPECT_EQ(create_wiki_example(hostile).error, "创建示例目录失败: " + problem);
  EXPECT_EQ(draft_images_base(hostile).error, "创建目录失败: " + problem);
  EXPECT_TRUE(tova::test::names_in(tmp / "planted-target").empty());

  // Missing, it is created private and the vault goes into it.
  fs::create_directory(tmp / "base");
  const fs::path fresh = private_folder_in(tmp / "base");
  auto answer = create_wiki_example(HostFolders{tmp / "data", fresh, true});
  ASSERT_TRUE(answer.ok()) << answer.error;
  EXPECT_EQ(*answer, json((fresh / "tova-wiki-example").string()));
  EXPECT_EQ(fs::status(fresh).permissions(), fs::perms::owner_all);
}

TEST(CreateWikiExample, ReportsAFolderThatCannotBeCreated) {
  TempDir tmp;
  write_file(tmp / "t", "a file where the temporary folder should be");
  auto failed = create_wiki_example(HostFolders{tmp / "data", tmp / "t"});
  EXPECT_EQ(failed.error.rfind("创建示例目录失败: ", 0), 0u) << failed.error;

  fs::create_directories(tmp / "t2" / "tova-wiki-example");
  write_file(tmp / "t2" / "tova-wiki-example" / "概念", "a file where a folder should be");
  failed = create_wiki_example(HostFolders{tmp / "data", tmp / "t2"});
  EXPECT_EQ(failed.error.rfind("创建目录失败: ", 0), 0u) << failed.error;
}

}  // namespace
