// Which window owns which file: register_file, claim_file and unregister_file under the
// sequences the page and the operating system produce.
#include <gtest/gtest.h>

#include <tova/core.h>
#include <tova/routing.h>

#include "call_support.h"
#include "files/test_support.h"

namespace tova {
namespace {

using nlohmann::json;
using test::TempDir;
using testing::FakePort;

// One call of a sequence: window `who` calls `command` on the file written as `path`
// (a name in the test folder, "@" marking a second spelling of the same file).
struct Step {
  std::string who;
  std::string command;
  std::string path;
  json result;  // claim_file answers a boolean; the others null
};

// Owners are given by short file name, and the test turns the names into keys with path_key before
// it compares. A window asked for by two refused claims is listed twice in told.
struct OwnershipCase {
  std::string name;
  std::vector<std::string> open_windows;
  StringMap owners_before;  // file name -> owner
  std::vector<Step> steps;
  StringMap owners_after;
  std::vector<std::string> told;  // windows brought forward and sent "focus-file", in order
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// OwnershipCase. Without it a failed case would print the raw bytes of the struct instead of its
// name.
void PrintTo(const OwnershipCase& c, std::ostream* os) {
  *os << c.name;
}

class OwnershipTest : public ::testing::TestWithParam<OwnershipCase> {
 protected:
  // "a.md" is the file itself; "@a.md" the same file reached through "./" and "../".
  std::string spell(const std::string& name) {
    // In a folder /tmp/x, "@a.md" becomes "/tmp/x/sub/.././a.md": joining paths does not normalise
    // them, so the core really receives a second text for the same file.
    if (name.starts_with("@")) return (dir_.path() / "sub/.." / "." / name.substr(1)).string();
    return (dir_.path() / name).string();
  }

  TempDir dir_;
  FakePort port_;
  Core core_{port_};
};

TEST_P(OwnershipTest, Sequence) {
  const OwnershipCase& c = GetParam();
  // The "@" spelling passes through sub, so that folder must exist for the path to be resolved;
  // otherwise the path would be keyed by its text and the two spellings would not meet.
  std::filesystem::create_directories(dir_.path() / "sub");
  for (const char* name : {"a.md", "b.md"})
    dir_.file(name);
  port_.windows = c.open_windows;
  StringMap before;
  for (const auto& [name, owner] : c.owners_before)
    before[path_key(spell(name))] = owner;
  // The map is set directly rather than through calls, so a case can start with an owner that has
  // no window, such as "file-7".
  core_.state().file_owners.set(before);

  std::vector<FakePort::Sent> expected_events;
  for (const Step& step : c.steps) {
    const auto answer =
        testing::call(core_, port_, step.command, {{"path", spell(step.path)}}, step.who);
    ASSERT_TRUE(answer.ok) << answer.error;
    EXPECT_EQ(answer.value, step.result) << step.who << " " << step.command << " " << step.path;
    // A refused claim leaves the owner as it was, so looking it up after the call still gives the
    // window that was told. If the entry were missing, "?" would make the comparison of events
    // fail rather than read an empty optional.
    if (step.result == true) {
      // The owner is told with the path exactly as the caller wrote it.
      const std::string owner =
          find_entry(core_.state().file_owners, path_key(spell(step.path))).value_or("?");
      expected_events.push_back({owner, "focus-file", spell(step.path)});
    }
  }

  StringMap after;
  for (const auto& [name, owner] : c.owners_after)
    after[path_key(spell(name))] = owner;
  // Whole maps are compared, so a leftover entry fails the case just as a missing one does.
  // Likewise an empty told also checks that no window was raised or sent anything.
  EXPECT_EQ(core_.state().file_owners.get(), after);
  EXPECT_EQ(port_.forward, c.told);
  EXPECT_EQ(port_.sent, expected_events);
}

// "file-7" must stay out of this list: the cases that name it as owner rely on its having no
// window.
const std::vector<std::string> kWindows = {"main", "file-1", "file-2"};

// Claim and register differ for an owner without a window: claim_file takes a.md from "file-7" and
// answers false, while register_file leaves b.md with it. The lambda at the end turns the case
// name into the test name, so names must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Files, OwnershipTest,
    ::testing::Values(OwnershipCase{"ClaimOfAFreeFileTakesIt",
                                    kWindows,
                                    {},
                                    {{"file-1", "claim_file", "a.md", false}},
                                    {{"a.md", "file-1"}},
                                    {}},
                      OwnershipCase{"ClaimOfOwnFileChangesNothing",
                                    kWindows,
                                    {{"a.md", "file-1"}},
                                    {{"file-1", "claim_file", "@a.md", false}},
                                    {{"a.md", "file-1"}},
                                    {}},
                      OwnershipCase{"ClaimOfAnotherWindowsFileFocusesIt",
                                    kWindows,
                                    {{"a.md", "file-1"}},
                                    {{"main", "claim_file", "a.md", true},
                                     {"file-2", "claim_file", "@a.md", true}},
                                    {{"a.md", "file-1"}},
                                    {"file-1", "file-1"}},
                      OwnershipCase{"ClaimFromAStaleOwnerTakesIt",
                                    kWindows,
                                    {{"a.md", "file-7"}},  // survived its window
                                    {{"main", "claim_file", "a.md", false}},
                                    {{"a.md", "main"}},
                                    {}},
                      OwnershipCase{"RegisterNeverTakesAnOwnedFile",
                                    kWindows,
                                    {{"a.md", "file-1"}, {"b.md", "file-7"}},
                                    {{"main", "register_file", "@a.md", nullptr},
                                     {"main", "register_file", "b.md", nullptr}},
                                    {{"a.md", "file-1"}, {"b.md", "file-7"}},
                                    {}},
                      OwnershipCase{"RegisterTakesAFreeFile",
                                    kWindows,
                                    {},
                                    {{"file-2", "register_file", "a.md", nullptr},
                                     {"file-1", "register_file", "@a.md", nullptr}},
                                    {{"a.md", "file-2"}},
                                    {}},
                      OwnershipCase{"UnregisterByANonOwnerChangesNothing",
                                    kWindows,
                                    {{"a.md", "file-1"}},
                                    {{"main", "unregister_file", "a.md", nullptr}},
                                    {{"a.md", "file-1"}},
                                    {}},
                      OwnershipCase{"UnregisterByTheOwnerFreesTheFile",
                                    kWindows,
                                    {{"a.md", "file-1"}, {"b.md", "file-1"}},
                                    {{"file-1", "unregister_file", "@a.md", nullptr},
                                     {"main", "claim_file", "a.md", false}},
                                    {{"a.md", "main"}, {"b.md", "file-1"}},
                                    {}}),
    [](const auto& info) { return info.param.name; });

// Neither spelling exists on disk, so path_key cannot resolve them to one key and the second claim
// meets no owner. Both claims answer false, and the map ends with two entries for what would be
// one file.
TEST(Ownership, MissingFilesAreKeyedByTheirText) {
  TempDir dir;
  FakePort port;
  port.windows = {"main", "file-1"};
  Core core(port);
  const std::string gone = (dir.path() / "gone.md").string();
  const std::string gone_too = (dir.path() / "." / "gone.md").string();
  EXPECT_EQ(testing::call(core, port, "claim_file", {{"path", gone}}, "file-1").value, false);
  EXPECT_EQ(testing::call(core, port, "claim_file", {{"path", gone_too}}, "main").value, false);
  EXPECT_EQ(core.state().file_owners.get(), (StringMap{{gone, "file-1"}, {gone_too, "main"}}));
}

TEST(Ownership, ADestroyedWindowsFilesBecomeFree) {
  TempDir dir;
  FakePort port;
  Core core(port);
  const std::string a = dir.file("a.md");
  // With the slot taken, route_file opens a window for the file instead of handing it to main,
  // which gives the test an owner it can close.
  core.state().main_slot_taken = true;
  core.route_file(a);  // opens file-1, the owner of a.md
  ASSERT_EQ(port.created.size(), 1u);
  ASSERT_EQ(port.created[0].label, "file-1");
  EXPECT_EQ(testing::call(core, port, "claim_file", {{"path", a}}, "main").value, true);

  // Both calls act out one close: the window first leaves the port, then the core is told. Main's
  // repeated claim changes from true to false, because main now takes the file.
  port.close_window("file-1");
  core.window_destroyed("file-1");
  EXPECT_EQ(testing::call(core, port, "claim_file", {{"path", a}}, "main").value, false);
  EXPECT_EQ(core.state().file_owners.get(), (StringMap{{path_key(a), "main"}}));
}

}  // namespace
}  // namespace tova
