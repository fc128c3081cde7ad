#include <gtest/gtest.h>

#include <tova/files/wiki_index.h>

#include "files/test_support.h"

namespace fs = std::filesystem;
using tova::test::TempDir;
using tova::test::write_file;
using tova::wiki::resolve_doc_link;

namespace {

TEST(ResolveDocLink, AnswersTheCanonicalPathOfAnExistingFileOrNothing) {
  TempDir tmp;
  const fs::path docs = tmp / "docs";
  write_file(docs / "other.md", "x");
  write_file(docs / "has#hash.md", "x");
  write_file(docs / "sp%20ace.md", "x");
  write_file(tmp / "top.md", "x");
  fs::create_directories(docs / "sub");
  fs::create_symlink(docs / "other.md", docs / "alias.md");
  const std::string base = docs.string();
  const std::string other = (docs / "other.md").string();

  const std::vector<std::tuple<const char*, std::string, std::optional<std::string>>> cases = {
      {"relative file", "other.md", other},
      {"white space trimmed", "  other.md\n", other},
      {"dot segments resolved", "./sub/../other.md", other},
      {"parent folder", "../top.md", (tmp / "top.md").string()},
      {"link resolved to its target", "alias.md", other},
      {"absolute path", other, other},
      {"file URL", "file://" + other, other},
      {"fragment stays in the name", "other.md#intro", std::nullopt},
      {"a name that really has a hash", "has#hash.md", (docs / "has#hash.md").string()},
      {"percent escapes are not decoded", "sp%20ace.md", (docs / "sp%20ace.md").string()},
      {"folder", "sub/", std::nullopt},
      {"missing", "nope.md", std::nullopt},
      {"web address", "https://example.com/other.md", std::nullopt},
      {"other scheme", "zotero://select/x", std::nullopt},
      {"heading", "#intro", std::nullopt},
      {"empty", "   ", std::nullopt},
      {"embedded NUL", std::string("other.md\0.png", 13), std::nullopt},
  };
  for (const auto& [label, href, expected] : cases) {
    EXPECT_EQ(resolve_doc_link(base, href), expected) << label;
  }
}

TEST(ResolveDocLink, EmptyBaseResolvesAgainstTheWorkingFolder) {
  TempDir tmp;
  write_file(tmp / "here.md", "x");
  const fs::path saved = fs::current_path();
  fs::current_path(tmp.path());
  const auto answer = resolve_doc_link("", "here.md");
  fs::current_path(saved);
  EXPECT_EQ(answer, (tmp / "here.md").string());
}

}  // namespace
