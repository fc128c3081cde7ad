#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <tova/core.h>
#include <tova/routing.h>
#include <tova/window_document.h>

#include "fake_port.h"
#include "files/test_support.h"

namespace tova {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::TempDir;
using testing::FakePort;

TEST(PathKey, SpellingsOfOneExistingFileMeet) {
  TempDir dir;
  const std::string file = dir.file("notes/a.md");
  // The spelling through this link is the one that tidying the text alone could not match: the key
  // has to come from the file system.
  fs::create_directory_symlink(dir.path() / "notes", dir.path() / "link");
  // The expected key is computed, not written out, because the temporary folder may itself lie
  // behind a symbolic link, as /tmp does on macOS.
  const std::string canonical = fs::canonical(file).string();

  for (const fs::path& spelling :
       {fs::path(file), dir.path() / "notes/./a.md", dir.path() / "notes/../notes/a.md",
        dir.path() / "link/a.md", dir.path() / "notes//a.md"}) {
    EXPECT_EQ(path_key(spelling.string()), canonical) << spelling;
  }
}

// A path that cannot be resolved is not even tidied: "./" stays in the key, so two spellings of a
// missing file count as two files. The empty path stays empty and does not become the current
// directory.
TEST(PathKey, MissingFilesAreKeyedByTheirText) {
  TempDir dir;
  const std::string a = (dir.path() / "gone.md").string();
  const std::string b = (dir.path() / "./gone.md").string();
  EXPECT_EQ(path_key(a), a);
  EXPECT_EQ(path_key(b), b);
  EXPECT_NE(path_key(a), path_key(b));
  EXPECT_EQ(path_key(""), "");
}

TEST(FileWindowTitle, IsTheLastComponent) {
  EXPECT_EQ(file_window_title("/home/u/docs/Plan 2024.md"), "Plan 2024.md");
  EXPECT_EQ(file_window_title("relative/x.markdown"), "x.markdown");
  EXPECT_EQ(file_window_title("/"), "Tova");
  EXPECT_EQ(file_window_title(""), "Tova");
  // The invalid byte is replaced by U+FFFD, which is EF BF BD in UTF-8, so the title stays valid
  // text.
  EXPECT_EQ(file_window_title("/d/bad\xff.md"), "bad\xEF\xBF\xBD.md");
}

class RouteTest : public ::testing::Test {
 protected:
  // The callback writes to a local by reference, so this relies on dispatch answering before it
  // returns. "unset" shows that no answer came, and an error becomes a string that matches neither
  // a path nor null.
  json take(const std::string& label) {
    json out = "unset";
    core_.dispatch("take_window_file", "{}", label,
                   [&](const CommandResult& r) { out = r ? *r : json("error: " + r.error); });
    return out;
  }

  TempDir dir_;
  FakePort port_;
  Core core_{port_};
};

TEST_F(RouteTest, FirstFileGoesToMainThenEachGetsAWindowFromTheSharedCounter) {
  const std::string a = dir_.file("a.md"), b = dir_.file("sub/b.md"), c = dir_.file("c.md");
  core_.route_file(a);
  EXPECT_TRUE(port_.created.empty());
  // The slot closes when main is given a file, before its page has taken it; otherwise b.md would
  // go to main as well.
  EXPECT_TRUE(core_.state().main_slot_taken);

  core_.route_file(b);
  core_.state().next_window_number();  // e.g. a viewer window took number 2
  core_.route_file(c);

  ASSERT_EQ(port_.created.size(), 2u);
  const WindowOptions& w = port_.created[0];
  EXPECT_EQ(w.label, "file-1");
  EXPECT_EQ(w.title, "b.md");
  EXPECT_EQ(std::tie(w.width, w.height, w.min_width, w.min_height),
            std::make_tuple(1200, 750, 720, 450));
  EXPECT_EQ(w.menu_lang, "zh");
  EXPECT_EQ(port_.created[1].label, "file-3");

  EXPECT_EQ(core_.state().file_owners.get(),
            (StringMap{{path_key(a), "main"}, {path_key(b), "file-1"}, {path_key(c), "file-3"}}));
  EXPECT_EQ(take("main"), a);
  EXPECT_EQ(take("file-1"), b);
  EXPECT_EQ(take("file-3"), c);
  EXPECT_EQ(take("file-1"), nullptr);  // a take, not a read
  EXPECT_TRUE(port_.sent.empty());
}

TEST_F(RouteTest, NewFileWindowsUseTheCurrentLanguage) {
  core_.state().main_slot_taken = true;
  core_.state().lang.set("fr");
  core_.route_file(dir_.file("a.md"));
  ASSERT_EQ(port_.created.size(), 1u);
  EXPECT_EQ(port_.created[0].menu_lang, "fr");
}

// Main asks, gets null, and the slot is closed all the same. late.md therefore opens "file-1" and
// is not left waiting for a page that has already asked.
TEST_F(RouteTest, MainTakingItsFileClosesTheStartupSlot) {
  EXPECT_EQ(take("main"), nullptr);
  EXPECT_TRUE(core_.state().main_slot_taken);
  core_.route_file(dir_.file("late.md"));
  ASSERT_EQ(port_.created.size(), 1u);
  EXPECT_EQ(port_.created[0].label, "file-1");
}

TEST_F(RouteTest, OtherWindowsTakingDoesNotCloseTheSlot) {
  EXPECT_EQ(take("file-9"), nullptr);
  EXPECT_FALSE(core_.state().main_slot_taken);
}

// Main owns a.md from the first call even though it has not taken it yet. The second spelling has
// the same key, so main is raised, and the event carries the new text, not the key or the first
// spelling.
TEST_F(RouteTest, AnOpenFileFocusesItsWindowWithThePathAsGiven) {
  const std::string a = dir_.file("a.md");
  core_.route_file(a);
  const std::string other_spelling = (dir_.path() / "./a.md").string();
  core_.route_file(other_spelling);

  EXPECT_TRUE(port_.created.empty());
  EXPECT_EQ(port_.forward, std::vector<std::string>{"main"});
  EXPECT_EQ(port_.sent, (std::vector<FakePort::Sent>{{"main", "focus-file", other_spelling}}));
}

TEST_F(RouteTest, AnOwnerThatIsGoneLosesTheFile) {
  const std::string a = dir_.file("a.md");
  core_.state().main_slot_taken = true;
  core_.state().file_owners.set({{path_key(a), "file-40"}});  // no such window
  core_.route_file(a);

  ASSERT_EQ(port_.created.size(), 1u);
  EXPECT_TRUE(port_.sent.empty());
  EXPECT_EQ(core_.state().file_owners.get(), (StringMap{{path_key(a), "file-1"}}));
}

// The number is used up before creation can fail: a.md consumes 1, and b.md gets "file-2". No
// owner or pending path may remain for a window that does not exist.
TEST_F(RouteTest, FailedCreationStoresNothingButUsesTheNumber) {
  core_.state().main_slot_taken = true;
  port_.creation_fails = true;
  core_.route_file(dir_.file("a.md"));
  EXPECT_TRUE(core_.state().file_owners.get().empty());
  EXPECT_TRUE(core_.state().pending_files.get().empty());

  port_.creation_fails = false;
  core_.route_file(dir_.file("b.md"));
  ASSERT_EQ(port_.created.size(), 1u);
  EXPECT_EQ(port_.created[0].label, "file-2");
}

TEST(LaunchArgs, KeepsValidUtf8NamesOfExistingRegularFiles) {
  TempDir dir;
  const std::string md = dir.file("a.md"), html = dir.file("b.html");
  const std::string bad_name = dir.file("bad\xff.md");
  // The file must really exist, so that its absence from the result is due to its name and not to
  // a missing file.
  ASSERT_TRUE(fs::exists(bad_name));
  // The program is a real file too, so it would pass the other checks: the first argument is
  // skipped by its position.
  const std::string program = dir.file("tova-binary");

  const std::vector<std::string> argv = {program,
                                         md,
                                         (dir.path() / "missing.md").string(),
                                         dir.path().string(),  // a folder
                                         bad_name,
                                         "",
                                         "--flag",
                                         html,
                                         md};
  // Arguments keep their order and duplicates stay, so md appears twice. An empty argument list
  // must also work, although there is no program name to skip.
  EXPECT_EQ(startup_files(argv), (std::vector<std::string>{md, html, md}));
  EXPECT_TRUE(startup_files({program}).empty());
  EXPECT_TRUE(startup_files({}).empty());
}

TEST(LaunchArgs, SecondLaunchResolvesRelativePathsAgainstItsOwnDirectory) {
  TempDir here, there;
  const std::string there_file = there.file("doc.md");
  here.file("only-here.md");
  const fs::path saved = fs::current_path();
  fs::current_path(here.path());  // the running instance's directory

  const std::vector<std::string> argv = {"tova", "doc.md", "only-here.md", there_file, "./doc.md"};
  const auto files = second_launch_files(argv, there.path().string());
  // The current directory belongs to the whole process, so it is restored before the assertions; a
  // failing ASSERT returns at once and would leave later tests in a temporary folder.
  fs::current_path(saved);

  // Of the four arguments "only-here.md" drops out, as it exists in the running instance's
  // directory but not in the second launch's. The absolute path must come back unchanged, while
  // the relative ones are compared by the file they reach.
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(fs::canonical(files[0]), fs::canonical(there_file));
  EXPECT_EQ(files[1], there_file);
  EXPECT_EQ(fs::canonical(files[2]), fs::canonical(there_file));
  EXPECT_TRUE(fs::path(files[0]).is_absolute());
}

// The document that goes with a window's page: what the window is about to take, read
// ahead through the same guard and decoding as the commands, and left for them to take.
class FirstDocumentTest : public RouteTest {
 protected:
  // Reads ahead as the core's workers would, but only when run_reads() is called.
  void prepare() {
    prepare_first_documents(
        core_.state(), [this](std::function<void()> task) { reads_.push_back(std::move(task)); });
  }
  void run_reads() {
    for (auto& task : reads_)
      task();
    reads_.clear();
  }
  std::vector<std::function<void()>> reads_;
};

TEST_F(FirstDocumentTest, IsTheWaitingFileReadAheadAndLeftInPlace) {
  const std::string a = dir_.file("a.md", "# A </script><!-- x\n");
  const std::string b = dir_.file("b.md", std::string("\xFF\xFE", 2) + std::string("#\0 \0B\0", 6));
  core_.route_file(a);
  core_.route_file(b);
  prepare();
  EXPECT_FALSE(core_.first_document_json("main")) << "not read yet: nothing is waited for";
  run_reads();

  const std::optional<std::string> main = core_.first_document_json("main");
  ASSERT_TRUE(main);
  EXPECT_EQ(main->find('<'), std::string::npos) << *main;
  EXPECT_EQ(json::parse(*main), (json{{"path", a}, {"text", "# A </script><!-- x\n"}}));
  EXPECT_FALSE(core_.first_document_json("main")) << "handed out once";
  const std::optional<std::string> other = core_.first_document_json("file-1");
  ASSERT_TRUE(other);
  EXPECT_EQ(json::parse(*other)["text"], "# B");  // decoded from UTF-16 as the commands do
  EXPECT_EQ(take("main"), a);                     // still there for the page to take
  EXPECT_FALSE(core_.first_document_json("file-9"));
}

TEST_F(FirstDocumentTest, IsDroppedWhenTheWindowNoLongerWaitsForIt) {
  const std::string a = dir_.file("a.md"), b = dir_.file("b.md", "# B\n");
  core_.route_file(a);
  prepare();
  put_entry(core_.state().pending_files, "main", b);  // the window now waits for another file
  run_reads();
  EXPECT_FALSE(core_.first_document_json("main")) << "read for a file no longer waited for";

  prepare();
  run_reads();
  EXPECT_EQ(json::parse(core_.first_document_json("main").value())["path"], b);

  prepare();
  run_reads();
  EXPECT_EQ(take("main"), b);
  EXPECT_FALSE(core_.first_document_json("main")) << "the window took its file";
}

TEST_F(FirstDocumentTest, LeavesOutWhatThePageMustReadItself) {
  test::ScopedEnv home("HOME", dir_.str("home"));
  struct Case {
    const char* what;
    std::string path;
  };
  const std::vector<Case> cases = {
      {"an HTML document", dir_.file("page.HTML", "<p>x</p>")},
      {"a file in a restricted place", dir_.file("home/.ssh/notes.md")},
      {"a file that is gone", (dir_.path() / "gone.md").string()},
      {"a file above the limit", dir_.file("big.md", std::string(kFirstDocumentLimit + 1, 'x'))},
  };
  for (const Case& c : cases) {
    put_entry(core_.state().pending_files, "main", c.path);
    prepare();
    run_reads();
    EXPECT_FALSE(core_.first_document_json("main")) << c.what;
  }
  put_entry(core_.state().pending_files, "main",
            dir_.file("edge.md", std::string(kFirstDocumentLimit, 'x')));
  prepare();
  run_reads();
  EXPECT_TRUE(core_.first_document_json("main")) << "a file of exactly the limit";
}

TEST(FirstDocument, StartUpReadsTheFilesAheadOnTheCoresWorkers) {
  TempDir dir;
  FakePort port;
  Core core(port);
  const std::string a = dir.file("a.md", "# A\n");
  core.start_up({"tova", a});
  std::optional<std::string> got;
  for (int i = 0; i < 200 && !got; ++i) {
    got = core.first_document_json("main");
    if (!got) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(got);
  EXPECT_EQ(json::parse(*got)["text"], "# A\n");
}

TEST(JsonForScriptElement, WritesEveryAngleBracketAsAnEscape) {
  const json value = {{"t", "</script><script>alert(1)</script><!--"}, {"bad", "a\xFFz"}};
  const std::string text = json_for_script_element(value);
  EXPECT_EQ(text.find('<'), std::string::npos);
  const json back = json::parse(text);
  EXPECT_EQ(back["t"], value["t"]);
  EXPECT_EQ(back["bad"], "a\xEF\xBF\xBDz");
}

TEST(LaunchArgs, SecondLaunchRoutesWithoutRaisingWhenNothingQualifies) {
  TempDir dir;
  FakePort port;
  Core core(port);
  core.second_launch({"tova", "missing.md", dir.path().string()}, dir.path().string());
  EXPECT_FALSE(core.state().main_slot_taken);
  EXPECT_TRUE(port.forward.empty());
  EXPECT_TRUE(port.created.empty());

  const std::string a = dir.file("a.md");
  core.second_launch({"tova", "a.md"}, dir.path().string());
  EXPECT_EQ(core.state().pending_files.get(),
            (StringMap{{"main", (dir.path() / "a.md").string()}}));
  EXPECT_EQ(core.state().file_owners.get(), (StringMap{{path_key(a), "main"}}));
}

// nope.md is dropped before routing, so it uses no number and b.md gets "file-1".
TEST(LaunchArgs, StartUpRoutesFirstToMainAndTheRestToFileWindows) {
  TempDir dir;
  FakePort port;
  Core core(port);
  const std::string a = dir.file("a.md"), b = dir.file("b.md");
  core.start_up({"tova", a, (dir.path() / "nope.md").string(), b});
  EXPECT_EQ(core.state().pending_files.get(), (StringMap{{"main", a}, {"file-1", b}}));
  ASSERT_EQ(port.created.size(), 1u);
  EXPECT_EQ(port.created[0].title, "b.md");
}

}  // namespace
}  // namespace tova
