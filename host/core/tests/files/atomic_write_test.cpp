#include <gtest/gtest.h>
#include <unistd.h>

#include <tova/files/atomic_write.h>

#include "files/test_support.h"

namespace fs = std::filesystem;
using namespace tova::files;
using tova::Status;
using tova::test::names_in;
using tova::test::read_file;
using tova::test::TempDir;
using tova::test::write_file;

namespace {

TEST(WriteAtomic, TemporaryFileIsASiblingNamedWithThePid) {
  const std::string pid = std::to_string(::getpid());
  EXPECT_EQ(atomic_temp_path("/d/note.md"), fs::path("/d/note.md.tova-tmp-" + pid));
  EXPECT_EQ(atomic_temp_path("note.md"), fs::path("note.md.tova-tmp-" + pid));
  EXPECT_EQ(atomic_temp_path("/d/note.md/"), fs::path("/d/note.md.tova-tmp-" + pid));
}

TEST(WriteAtomic, CreatesOrReplacesTheTargetAndLeavesNoTemporaryFile) {
  TempDir tmp;
  const fs::path target = tmp / "note.md";
  ASSERT_TRUE(write_atomic(target, "first").ok());
  EXPECT_EQ(read_file(target), "first");
  ASSERT_TRUE(write_atomic(target, std::string(100000, 'x')).ok());
  EXPECT_EQ(read_file(target), std::string(100000, 'x'));
  ASSERT_TRUE(write_atomic(target, "").ok());
  EXPECT_EQ(read_file(target), "");
  EXPECT_EQ(names_in(tmp.path()), std::vector<std::string>{"note.md"});
}

TEST(WriteAtomic, ReplacesALinkRatherThanWritingThroughIt) {
  TempDir tmp;
  write_file(tmp / "real.md", "real");
  fs::create_symlink(tmp / "real.md", tmp / "link.md");
  ASSERT_TRUE(write_atomic(tmp / "link.md", "new").ok());
  EXPECT_FALSE(fs::is_symlink(tmp / "link.md"));
  EXPECT_EQ(read_file(tmp / "link.md"), "new");
  EXPECT_EQ(read_file(tmp / "real.md"), "real");
}

// The temporary name is predictable. Whatever is planted there (a link to a victim file, a
// folder) never redirects the write: it succeeds to the real target or fails cleanly, and
// the victim keeps its bytes.
TEST(WriteAtomic, SomethingPlantedAtTheTemporaryNameNeverRedirectsTheWrite) {
  TempDir tmp;
  write_file(tmp / "victim" / "authorized_keys", "ssh-ed25519 AAAA owner");
  write_file(tmp / "note.md", "old");
  const fs::path target = tmp / "note.md";
  const fs::path temp = atomic_temp_path(target);

  fs::create_symlink(tmp / "victim" / "authorized_keys", temp);
  ASSERT_TRUE(write_atomic(target, "new").ok());
  EXPECT_EQ(read_file(target), "new");
  EXPECT_FALSE(fs::is_symlink(target));
  EXPECT_EQ(read_file(tmp / "victim" / "authorized_keys"), "ssh-ed25519 AAAA owner");

  // A dangling link would have created its target.
  fs::create_symlink(tmp / "victim" / "created", temp);
  ASSERT_TRUE(write_atomic(target, "newer").ok());
  EXPECT_EQ(read_file(target), "newer");
  EXPECT_FALSE(fs::exists(tmp / "victim" / "created"));
  EXPECT_EQ(names_in(tmp.path()), (std::vector<std::string>{"note.md", "victim"}));

  // A folder cannot be unlinked: the write fails with the system's text and changes nothing.
  write_file(temp / "inside", "planted");
  const Status refused = write_atomic(target, "newest");
  EXPECT_EQ(refused.error, tova::test::os_text(EEXIST));
  EXPECT_EQ(read_file(target), "newer");
  EXPECT_EQ(read_file(temp / "inside"), "planted");
}

struct FailureCase {
  const char* label;
  fs::path target;
  std::string error;
};

TEST(WriteAtomic, FailsWithTheFixedMessagesOrTheSystemTextAndCleansUp) {
  TempDir tmp;
  fs::create_directory(tmp / "existing-folder");
  write_file(tmp / "existing-folder" / "inside.md", "keep");
  const std::vector<FailureCase> cases = {
      {"bare root", "/", std::string(kNoParentError)},
      {"empty path", "", std::string(kNoParentError)},
      {"ends in ..", tmp / "sub" / "..", std::string(kNoFileNameError)},
      {"missing parent folder", tmp / "no-such-folder" / "a.md", tova::test::os_text(ENOENT)},
      {"target is a folder", tmp / "existing-folder", tova::test::os_text(EISDIR)},
  };
  for (const auto& c : cases) {
    const Status result = write_atomic(c.target, "data");
    EXPECT_FALSE(result.ok()) << c.label;
    EXPECT_EQ(result.error, c.error) << c.label;
  }
  // The failed rename over a folder removed its temporary file.
  EXPECT_EQ(names_in(tmp.path()), std::vector<std::string>{"existing-folder"});
  EXPECT_EQ(read_file(tmp / "existing-folder" / "inside.md"), "keep");
}

}  // namespace
