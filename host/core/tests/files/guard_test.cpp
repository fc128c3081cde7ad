#include <gtest/gtest.h>

#include <tova/files/file_commands.h>
#include <tova/files/guard.h>

#include "files/test_support.h"

namespace fs = std::filesystem;
using namespace tova::files;
using tova::test::ScopedEnv;
using tova::test::TempDir;
using tova::test::write_file;

namespace {

const std::string kPrefix(kRestrictedPrefix);

// A scratch HOME holding a key store, a near-miss name and a user folder,
// plus a link from outside into the key store.
class GuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home = tmp / "home";
    write_file(home / ".ssh" / "id_ed25519", "secret");
    write_file(home / ".sshx" / "notes.md", "fine");
    write_file(home / "docs" / "a.md", "fine");
    fs::create_directories(home / ".config");
    fs::create_directory_symlink(home / ".ssh", tmp / "keys-link");
    fs::create_symlink(home / ".ssh" / "id_ed25519", tmp / "key-file-link");
  }

  std::string p(const fs::path& rel) const { return (tmp / rel).string(); }

  TempDir tmp;
  fs::path home;
  ScopedEnv appdata_unset{"APPDATA", std::nullopt};
};

struct GuardCase {
  const char* label;
  std::string path;  // relative to the scratch root unless absolute
  bool refused;
};

TEST_F(GuardTest, RefusesExactlyThePathsInsideRestrictedEntries) {
  ScopedEnv env("HOME", home.string());
  const std::vector<GuardCase> cases = {
      {"existing file in key store", p("home/.ssh/id_ed25519"), true},
      {"the entry itself", p("home/.ssh"), true},
      {"entry with trailing slash", p("home/.ssh/"), true},
      {"new file deep below the entry", p("home/.ssh/new/deeper/key"), true},
      {"dot-dot climb from a user folder", p("home/docs/../.ssh/id_ed25519"), true},
      {"dot-dot climb through a missing folder", p("home/docs/missing/../../.ssh/new"), true},
      {"link to the key store, file below it", p("keys-link/id_ed25519"), true},
      {"link to a file inside the key store", p("key-file-link"), true},
      {"new file below a link into the key store", p("keys-link/new.md"), true},
      {"missing nested entry under an existing parent", p("home/.config/gcloud/credentials.db"),
       true},
      {"near miss: .sshx", p("home/.sshx/notes.md"), false},
      {"near miss: new file in .sshx", p("home/.sshx/new.md"), false},
      {"ordinary user file", p("home/docs/a.md"), false},
      {"new file in the user folder", p("home/docs/b.md"), false},
      {"absolute /etc file", "/etc/passwd", true},
      {"absolute entry itself", "/etc", true},
      {"new file under /usr", "/usr/share/tova-guard-test/new.txt", true},
      {"climb from /tmp into /etc", "/tmp/../etc/hosts", true},
      {"climb through a missing folder into /etc", "/tmp/no-such-dir/../../etc/tova-new", true},
      {"near miss: /etcetera", "/etcetera/file", false},
      {"near miss: /usrlocal", "/usrlocal/x", false},
      {"relative bare name", "newfile.md", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const Status result = guard_path(c.path);
    EXPECT_EQ(result.ok(), !c.refused) << c.path;
    if (c.refused) {
      EXPECT_EQ(result.error, kPrefix + c.path);
    }
  }
}

TEST_F(GuardTest, MessageRepeatsThePathAsReceived) {
  ScopedEnv env("HOME", home.string());
  const std::string received = p("home/docs/..//.ssh/./x");
  EXPECT_EQ(guard_path(received).error, kPrefix + received);
}

// The part before a NUL is what the system would open: a path that climbs out again after
// one must not carry a write into the key store.
TEST_F(GuardTest, PathsWithANulByteAreRefused) {
  ScopedEnv env("HOME", home.string());
  const std::string sneaky = p("home/.ssh/authorized_keys") + std::string(1, '\0') + "/../../../../tmp/z";
  EXPECT_EQ(guard_path(sneaky).error, kPrefix + sneaky);
  const std::string harmless = p("home/docs/a.md") + std::string(1, '\0');
  EXPECT_FALSE(guard_path(harmless).ok());
  EXPECT_FALSE(write_file_at(sneaky, "key").ok());
  EXPECT_FALSE(fs::exists(home / ".ssh" / "authorized_keys"));
}

TEST_F(GuardTest, HomeEntriesExistOnlyWhileHomeIsSet) {
  {
    ScopedEnv env("HOME", std::nullopt);
    EXPECT_TRUE(guard_path(p("home/.ssh/id_ed25519")).ok());
    EXPECT_FALSE(guard_path("/etc/passwd").ok());
  }
  ScopedEnv env("HOME", home.string());
  EXPECT_FALSE(guard_path(p("home/.ssh/id_ed25519")).ok());
}

TEST_F(GuardTest, HomeNamedThroughALinkIsMatchedByItsCanonicalForm) {
  fs::create_directory_symlink(home, tmp / "home-link");
  ScopedEnv env("HOME", (tmp / "home-link").string());
  EXPECT_FALSE(guard_path(p("home/.ssh/id_ed25519")).ok());
  EXPECT_FALSE(guard_path(p("home-link/.ssh/new")).ok());
  EXPECT_TRUE(guard_path(p("home/.sshx/notes.md")).ok());
}

TEST_F(GuardTest, AppDataStartupFolderIsRestricted) {
  ScopedEnv home_env("HOME", home.string());
  const std::string startup = p("appdata/Microsoft/Windows/Start Menu/Programs/Startup/run.lnk");
  EXPECT_TRUE(guard_path(startup).ok());
  fs::create_directories(tmp / "appdata");
  ScopedEnv env("APPDATA", (tmp / "appdata").string());
  EXPECT_EQ(guard_path(startup).error, kPrefix + startup);
  EXPECT_TRUE(guard_path(p("appdata/Microsoft/Windows/Start Menu/Programs/other.lnk")).ok());
}

TEST(GuardEntries, ListOrderAndContentFollowTheEnvironment) {
  const auto all = restricted_entries("/h", "/a");
  ASSERT_EQ(all.size(), 24u);
  EXPECT_EQ(all.front(), fs::path("/h/.ssh"));
  EXPECT_EQ(all[3], fs::path("/h/.config/gcloud"));
  EXPECT_EQ(all[11], fs::path("/h/Library/Cookies"));
  EXPECT_EQ(all[12], fs::path("/a/Microsoft/Windows/Start Menu/Programs/Startup"));
  EXPECT_EQ(all[13], fs::path("/etc"));
  EXPECT_EQ(all.back(), fs::path("C:\\Program Files"));
  EXPECT_EQ(restricted_entries(nullptr, nullptr).size(), 11u);
  EXPECT_EQ(restricted_entries("/h", nullptr).size(), 23u);
}

TEST(GuardLiesInside, IsComponentWise) {
  struct Case {
    const char* candidate;
    const char* entry;
    bool inside;
  } cases[] = {
      {"/etc", "/etc", true},         {"/etc/x/y", "/etc", true},     {"/etc/", "/etc", true},
      {"/etcx", "/etc", false},       {"/et", "/etc", false},         {"/", "/etc", false},
      {"/h/.ssh/k", "/h/.ssh", true}, {"/h/.sshx", "/h/.ssh", false}, {"/H/.ssh", "/h/.ssh", false},
      {"/a/./b", "/a/b", true},       {"etc/x", "/etc", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lies_inside(c.candidate, c.entry), c.inside) << c.candidate << " in " << c.entry;
  }
}

// Each guarded command refuses before touching anything, and a two-path
// command names the first refused argument.
TEST_F(GuardTest, GuardedCommandsRefuseBeforeDoingAnything) {
  ScopedEnv env("HOME", home.string());
  const std::string key = p("home/.ssh/id_ed25519");
  const std::string fresh = p("home/.ssh/planted");
  const std::string safe_dir = p("home/docs");
  const std::string safe_new = p("home/moved");

  EXPECT_EQ(read_file_at(key).error, kPrefix + key);
  EXPECT_EQ(write_file_at(fresh, "x").error, kPrefix + fresh);
  // The guard runs before the payload is decoded.
  EXPECT_EQ(write_bytes_at(fresh, "not base64!").error, kPrefix + fresh);
  EXPECT_EQ(remove_dir(p("home/.ssh")).error, kPrefix + p("home/.ssh"));
  EXPECT_EQ(move_dir(safe_dir, fresh).error, kPrefix + fresh);
  EXPECT_EQ(copy_dir(p("home/.ssh"), fresh).error, kPrefix + p("home/.ssh"));
  EXPECT_EQ(copy_file(key, safe_new).error, kPrefix + key);
  EXPECT_EQ(copy_file(p("home/docs/a.md"), fresh).error, kPrefix + fresh);

  EXPECT_FALSE(fs::exists(fresh));
  EXPECT_FALSE(fs::exists(safe_new));
  EXPECT_TRUE(fs::exists(p("home/docs/a.md")));  // move_dir left `from` untouched
  EXPECT_EQ(tova::test::read_file(key), "secret");
}

}  // namespace
