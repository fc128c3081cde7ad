#include <functional>
#include <optional>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <tova/files/file_commands.h>
#include <tova/files/guard.h>

#include "files/test_support.h"

namespace fs = std::filesystem;
using namespace tova::files;
using tova::Status;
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
    fs::create_directories(home / ".ssh" / "sub");
    fs::create_directory_symlink(home / ".ssh" / "sub", tmp / "key-sub-link");
    fs::create_symlink(home / ".ssh" / "planted", tmp / "dangling-key-link");
    fs::create_directory_symlink(home, tmp / "home-alias");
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
      // Once the missing folder is created, ".." leads back and the link into the key store.
      {"missing folder, .., then a link into the key store",
       p("home/missing/../../keys-link/authorized_keys"), true},
      // ".." after a link leaves the link's target, not the folder holding the link.
      {"a link into the key store, then ..", p("key-sub-link/../authorized_keys"), true},
      {"a dangling link whose target lies in the key store", p("dangling-key-link"), true},
      {"missing folder and .. staying in the user folder", p("home/docs/new/../b.md"), false},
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
  const std::string sneaky =
      p("home/.ssh/authorized_keys") + std::string(1, '\0') + "/../../../../tmp/z";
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
  // An entry that does not exist yet is matched where it would be created.
  EXPECT_FALSE(guard_path(p("home/.aws/credentials")).ok());
  EXPECT_FALSE(guard_path(p("home"), GuardScope::kTree).ok());
}

// Commands that copy, move or delete a whole tree must not take a restricted place
// along: a folder holding one is refused as well.
TEST_F(GuardTest, TreeScopeAlsoRefusesFoldersHoldingARestrictedPlace) {
  ScopedEnv env("HOME", home.string());
  const struct {
    const char* label;
    std::string path;
    GuardScope scope;
    bool refused;
  } cases[] = {
      {"the home folder", p("home"), GuardScope::kTree, true},
      {"the home folder with a trailing slash", p("home/"), GuardScope::kTree, true},
      {"a folder above the home folder", tmp.str(), GuardScope::kTree, true},
      {"the root", "/", GuardScope::kTree, true},
      {"a folder holding an absolute entry (/var/db)", "/var", GuardScope::kTree, true},
      {"a link to the home folder", p("home-alias"), GuardScope::kTree, true},
      {"a climb back to the home folder", p("home/docs/.."), GuardScope::kTree, true},
      {"a document folder", p("home/docs"), GuardScope::kTree, false},
      {"near miss: .sshx", p("home/.sshx"), GuardScope::kTree, false},
      {"a missing folder", p("home/new-folder"), GuardScope::kTree, false},
      {"the home folder as one path", p("home"), GuardScope::kPath, false},
      {"the home folder where a file was expected", p("home"), GuardScope::kTreeIfFolder, true},
      {"a file where a file was expected", p("home/docs/a.md"), GuardScope::kTreeIfFolder, false},
      {"a new file where a file was expected", p("home/n.md"), GuardScope::kTreeIfFolder, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const Status result = guard_path(c.path, c.scope);
    EXPECT_EQ(result.ok(), !c.refused) << c.path;
    if (c.refused) {
      EXPECT_EQ(result.error, kPrefix + c.path);
    }
  }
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

namespace {

// Attacks on the guard through the commands, each refused with the exact message and
// with nothing touched: the key store, the trees named as sources and the places a copy
// would go stay as they were.
TEST_F(GuardTest, AttacksThroughTheCommandsAreRefusedWithNothingTouched) {
  ScopedEnv env("HOME", home.string());
  write_file(home / ".ssh" / "authorized_keys", "ssh-ed25519 AAAA owner");
  fs::create_directory_symlink(home / ".ssh", home / "link");
  write_file(home / "docs" / "img" / "p.png", "png");
  write_file(tmp / "vault" / "note.md", "n");
  fs::create_directory_symlink(home / ".ssh", tmp / "vault" / "keys");
  write_file(tmp / "vault-home" / "note.md", "n");
  fs::create_directory_symlink(home, tmp / "vault-home" / "me");
  write_file(tmp / "vault-keyfile" / "note.md", "n");
  fs::create_symlink(home / ".ssh" / "id_ed25519", tmp / "vault-keyfile" / "key.md");
  write_file(tmp / "evil" / "keys" / "authorized_keys", "ssh-ed25519 BBBB attacker");
  fs::create_directories(tmp / "dest");
  fs::create_directory_symlink(home / ".ssh", tmp / "dest" / "keys");
  write_file(tmp / "busy" / "existing.md", "e");

  const std::string nul(1, '\0');
  const std::string home_s = p("home");
  const std::string out = p("out");
  const std::string via_missing = p("home/missing/../link/authorized_keys");
  const std::string via_link_up = p("key-sub-link/../authorized_keys");
  const std::string after_nul = p("home/docs/a.md") + nul + "/../../../.ssh/authorized_keys";
  const std::string docs_nul = p("home/docs") + nul;
  const struct {
    const char* label;
    std::function<JsonResult()> run;
    std::string refused;  // the path the message names
  } attacks[] = {
      {"copy_dir of the home folder", [&] { return copy_dir(home_s, out); }, home_s},
      {"copy_dir into the home folder", [&] { return copy_dir(p("evil"), home_s); }, home_s},
      {"move_dir of the home folder", [&] { return move_dir(home_s, out); }, home_s},
      {"move_dir into the home folder", [&] { return move_dir(p("evil"), home_s); }, home_s},
      {"remove_dir of the home folder", [&] { return remove_dir(home_s); }, home_s},
      {"remove_dir of a folder above home", [&] { return remove_dir(tmp.str()); }, tmp.str()},
      {"remove_dir of a link to home", [&] { return remove_dir(p("home-alias")); },
       p("home-alias")},
      {"copy_dir of a tree linking the key store", [&] { return copy_dir(p("vault"), out); },
       p("vault/keys")},
      {"copy_dir of a tree linking home", [&] { return copy_dir(p("vault-home"), out); },
       p("vault-home/me")},
      {"copy_dir of a tree linking a key", [&] { return copy_dir(p("vault-keyfile"), out); },
       p("vault-keyfile/key.md")},
      {"move_dir that falls back to copying a tree linking the key store",
       [&] { return move_dir(p("vault"), p("busy")); }, p("vault/keys")},
      {"copy_dir into a tree holding a link to the key store",
       [&] { return copy_dir(p("evil"), p("dest")); }, p("dest/keys")},
      {"copy_file onto a dangling link into the key store",
       [&] { return copy_file(p("home/docs/a.md"), p("dangling-key-link")); },
       p("dangling-key-link")},
      {"copy_file onto the home folder", [&] { return copy_file(p("home/docs/a.md"), home_s); },
       home_s},
      {"write_bytes_at through a missing folder, .. and a link",
       [&] { return write_bytes_at(via_missing, "a2V5"); }, via_missing},
      {"write_file_at through a missing folder, .. and a link",
       [&] { return write_file_at(via_missing, "key"); }, via_missing},
      {"write_file_at through a link, then ..", [&] { return write_file_at(via_link_up, "key"); },
       via_link_up},
      {"write_file_at onto the home folder", [&] { return write_file_at(home_s, "x"); }, home_s},
      {"write_file_at with a NUL byte", [&] { return write_file_at(after_nul, "key"); }, after_nul},
      {"remove_dir with a NUL byte", [&] { return remove_dir(docs_nul); }, docs_nul},
  };

  const fs::path watched[] = {home / ".ssh",      home / "docs",         tmp / "vault",
                              tmp / "vault-home", tmp / "vault-keyfile", tmp / "evil",
                              tmp / "dest"};
  std::vector<decltype(tova::test::tree_snapshot(tmp.path()))> before;
  for (const fs::path& folder : watched)
    before.push_back(tova::test::tree_snapshot(folder));

  for (const auto& attack : attacks) {
    SCOPED_TRACE(attack.label);
    EXPECT_EQ(attack.run().error, kPrefix + attack.refused);
  }

  for (std::size_t i = 0; i < std::size(watched); ++i)
    EXPECT_EQ(tova::test::tree_snapshot(watched[i]), before[i]) << watched[i];
  EXPECT_EQ(tova::test::read_file(home / ".ssh" / "authorized_keys"), "ssh-ed25519 AAAA owner");
  EXPECT_FALSE(fs::exists(tmp / "out"));
  EXPECT_FALSE(fs::exists(home / "missing"));
  EXPECT_FALSE(fs::exists(home / ".ssh" / "planted"));
  EXPECT_TRUE(fs::exists(home / "docs" / "a.md"));
}

// Runs `fn` in a child process whose root is the empty folder `empty`, so that a command
// that wrongly accepted "/" could not touch the real file system. Answers what `fn`
// answered, or nullopt when the child cannot change its root (not running as root).
std::optional<std::string> in_empty_root(const fs::path& empty,
                                         const std::function<std::string()>& fn) {
  int fds[2];
  if (::pipe(fds) != 0) return std::nullopt;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    std::string out = "\x01";
    if (::chroot(empty.c_str()) == 0 && ::chdir("/") == 0) out = fn();
    (void)!::write(fds[1], out.data(), out.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string out;
  char buf[512];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
    out.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  ::waitpid(pid, nullptr, 0);
  if (out == "\x01") return std::nullopt;
  return out;
}

// "/" holds every absolute entry: no tree command may take it whole.
TEST_F(GuardTest, TreeCommandsRefuseTheRoot) {
  fs::create_directories(tmp / "empty-root");
  const struct {
    const char* label;
    std::function<JsonResult()> run;
  } attacks[] = {
      {"remove_dir", [] { return remove_dir("/"); }},
      {"copy_dir", [] { return copy_dir("/", "/out"); }},
      {"move_dir", [] { return move_dir("/", "/out"); }},
  };
  for (const auto& attack : attacks) {
    SCOPED_TRACE(attack.label);
    const auto error = in_empty_root(tmp / "empty-root", [&] { return attack.run().error; });
    if (!error) GTEST_SKIP() << "changing the root needs root";
    EXPECT_EQ(*error, kPrefix + "/");
  }
  EXPECT_TRUE(tova::test::names_in(tmp / "empty-root").empty());
}

// The ordinary work of the page keeps passing: copying a document folder with its images,
// moving a vault, removing a draft-image folder, writing an image through a folder that
// does not exist yet.
TEST_F(GuardTest, OrdinaryTreeWorkIsStillAllowed) {
  ScopedEnv env("HOME", home.string());
  write_file(home / "docs" / "img" / "p.png", "png");
  write_file(home / "vault" / "wiki.md", "w");
  write_file(home / ".local" / "share" / "com.tova.app" / "tova_draft_images" / "main" / "1.png",
             "d");

  ASSERT_TRUE(copy_dir(p("home/docs"), p("home/export/docs")).ok());
  EXPECT_EQ(tova::test::read_file(home / "export" / "docs" / "img" / "p.png"), "png");
  ASSERT_TRUE(move_dir(p("home/vault"), p("home/notes/vault")).ok());
  EXPECT_EQ(tova::test::read_file(home / "notes" / "vault" / "wiki.md"), "w");
  ASSERT_TRUE(remove_dir(p("home/.local/share/com.tova.app/tova_draft_images/main")).ok());
  EXPECT_FALSE(
      fs::exists(home / ".local" / "share" / "com.tova.app" / "tova_draft_images" / "main"));
  ASSERT_TRUE(write_bytes_at(p("home/docs/new/../img/q.png"), "cG5n").ok());
  EXPECT_EQ(tova::test::read_file(home / "docs" / "img" / "q.png"), "png");
  ASSERT_TRUE(copy_file(p("home/docs/a.md"), p("home/docs/b.md")).ok());
  ASSERT_TRUE(write_file_at(p("home/docs/a.md"), "new").ok());
  EXPECT_EQ(tova::test::read_file(home / "docs" / "a.md"), "new");
}

}  // namespace
