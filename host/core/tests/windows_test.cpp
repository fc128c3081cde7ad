#include <memory>

#include <gtest/gtest.h>

#include <tova/core.h>
#include <tova/window_events.h>

#include "fake_port.h"

namespace tova {
namespace {

using nlohmann::json;
using testing::FakePort;
using testing::ManualDelayer;
using OnTop = std::vector<std::pair<std::string, bool>>;

class WindowEventsTest : public ::testing::Test {
 protected:
  WindowEventsTest() {
    auto delayer = std::make_unique<ManualDelayer>();
    delayer_ = delayer.get();
    core_ = std::make_unique<Core>(port_, CoreOptions{.delayer = std::move(delayer)});
    // Two loaded panels, one panel still loading, and a non-panel label in the loaded set.
    port_.windows = {"main", "file-1", "ai-panel-2", "ai-panel-3", "ai-panel-4", "mermaid-5"};
    state().loaded_ai_panels.set({"ai-panel-2", "ai-panel-4", "mermaid-5", "ai-panel-9"});
  }

  WindowState& state() { return core_->state(); }

  FakePort port_;
  ManualDelayer* delayer_ = nullptr;
  std::unique_ptr<Core> core_;
};

TEST_F(WindowEventsTest, FocusGainPinsOnlyLoadedOpenPanels) {
  core_->focus_changed("file-1", true);
  EXPECT_EQ(state().last_focused.get(), "file-1");
  EXPECT_EQ(state().focus_generation, 1u);
  EXPECT_EQ(port_.on_top, (OnTop{{"ai-panel-2", true}, {"ai-panel-4", true}}));
}

TEST_F(WindowEventsTest, FocusLossUnpinsAfterTheDelayWhenNoWindowHasFocus) {
  core_->focus_changed("main", true);
  port_.on_top.clear();
  core_->focus_changed("main", false);
  EXPECT_EQ(state().focus_generation, 2u);
  ASSERT_EQ(delayer_->pending.size(), 1u);
  EXPECT_EQ(delayer_->pending[0].delay, std::chrono::milliseconds(150));
  EXPECT_TRUE(port_.on_top.empty());

  delayer_->fire_all();
  port_.pump();
  EXPECT_EQ(port_.on_top, (OnTop{{"ai-panel-2", false}, {"ai-panel-4", false}}));
  EXPECT_EQ(state().last_focused.get(), "main");  // a loss does not clear it
}

TEST_F(WindowEventsTest, FocusMovingBetweenOwnWindowsKeepsPanelsPinned) {
  core_->focus_changed("main", false);
  core_->focus_changed("file-1", true);  // arrives within the delay
  port_.on_top.clear();
  delayer_->fire_all();
  port_.pump();
  EXPECT_TRUE(port_.on_top.empty());
}

TEST_F(WindowEventsTest, FocusReturningWhileTheCheckIsQueuedKeepsPanelsPinned) {
  core_->focus_changed("main", false);
  delayer_->fire_all();  // the check is now queued for the UI thread
  core_->focus_changed("main", true);
  port_.on_top.clear();
  port_.pump();
  EXPECT_TRUE(port_.on_top.empty());
}

TEST_F(WindowEventsTest, NoUnpinWhileSomeWindowReportsFocus) {
  core_->focus_changed("main", false);
  port_.focused = true;
  delayer_->fire_all();
  port_.pump();
  EXPECT_TRUE(port_.on_top.empty());
}

TEST_F(WindowEventsTest, FocusChangesDoNothingToPanelsWhileFloatingIsOff) {
  state().ai_panels_on_top = false;
  core_->focus_changed("file-1", true);
  core_->focus_changed("file-1", false);
  EXPECT_EQ(state().last_focused.get(), "file-1");
  EXPECT_EQ(state().focus_generation, 0u);
  EXPECT_TRUE(delayer_->pending.empty());
  EXPECT_TRUE(port_.on_top.empty());
}

TEST(FocusCheck, OutlivedContextIsLeftAlone) {
  FakePort port;
  ManualDelayer delayer;
  auto ctx = std::make_shared<HostContext>(port);
  on_focus_lost(ctx, delayer);
  ctx.reset();
  delayer.fire_all();
  EXPECT_EQ(port.pump(), 0);
}

struct DestroyCase {
  std::string label;
  std::vector<FakePort::Sent> sent;
  std::vector<std::string> close_requests;
};

void PrintTo(const DestroyCase& c, std::ostream* os) {
  *os << c.label;
}

class DestroyTest : public WindowEventsTest, public ::testing::WithParamInterface<DestroyCase> {};

TEST_P(DestroyTest, RemovesTheWindowsEntriesAndNotifies) {
  const DestroyCase& c = GetParam();
  state().file_owners.set({{"/k/a", c.label}, {"/k/b", "file-8"}, {"/k/c", c.label}});
  state().pending_files.set({{c.label, "/p"}, {"keep", "/q"}});
  state().viewer_contents.set({{c.label, "<svg/>"}, {"keep", "<img>"}});
  state().ai_panel_payloads.set({{c.label, "{}"}, {"keep", "{}"}});
  state().ai_panel_owners.set(
      {{"ai-panel-2", "file-1"}, {"ai-panel-4", "file-77"}, {"ai-panel-3", "main"}});
  state().loaded_ai_panels.set({c.label, "keep"});
  state().last_focused.set(c.label);
  state().main_ai_panel.set(c.label);

  std::erase(port_.windows, c.label);
  core_->window_destroyed(c.label);

  EXPECT_EQ(state().file_owners.get(), (StringMap{{"/k/b", "file-8"}}));
  EXPECT_EQ(state().pending_files.get(), (StringMap{{"keep", "/q"}}));
  EXPECT_EQ(state().viewer_contents.get(), (StringMap{{"keep", "<img>"}}));
  EXPECT_EQ(state().ai_panel_payloads.get(), (StringMap{{"keep", "{}"}}));
  EXPECT_EQ(state().loaded_ai_panels.get(), std::set<std::string>{"keep"});
  EXPECT_EQ(state().last_focused.get(), std::nullopt);
  EXPECT_EQ(state().main_ai_panel.get(), c.label);  // a stale name is cleared later, on reuse
  EXPECT_FALSE(state().ai_panel_owners.get().count(c.label));
  EXPECT_EQ(port_.sent, c.sent);
  EXPECT_EQ(port_.close_requests, c.close_requests);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, DestroyTest,
    ::testing::Values(
        // the panel's owner is open: it alone is told
        DestroyCase{"ai-panel-2", {{"file-1", "ai-panel-closed", "ai-panel-2"}}, {}},
        // the owner has closed: nobody is told
        DestroyCase{"ai-panel-4", {}, {}},
        // a viewer or a file window: nothing is sent
        DestroyCase{"mermaid-5", {}, {}}, DestroyCase{"file-1", {}, {}},
        // closing main asks every other window to close
        DestroyCase{"main", {}, {"file-1", "ai-panel-2", "ai-panel-3", "ai-panel-4", "mermaid-5"}}),
    [](const auto& info) {
      std::string name = info.param.label;
      std::erase(name, '-');
      return name;
    });

TEST_F(WindowEventsTest, AiPanelOwnerEntrySurvivesWhenItsOwnerCloses) {
  state().ai_panel_owners.set({{"ai-panel-2", "file-1"}});
  std::erase(port_.windows, "file-1");
  core_->window_destroyed("file-1");
  EXPECT_EQ(state().ai_panel_owners.get(), (StringMap{{"ai-panel-2", "file-1"}}));
}

TEST_F(WindowEventsTest, DropsSendTheValidUtf8PathsInOrder) {
  core_->files_dropped("file-1", {"/d/one.md", "/d/bad\xff.md", "/d/folder", "/d/二.md"});
  EXPECT_EQ(port_.sent,
            (std::vector<FakePort::Sent>{
                {"file-1", "file-drop", json::array({"/d/one.md", "/d/folder", "/d/二.md"})}}));

  port_.sent.clear();
  core_->files_dropped("main", {"/d/\xc3\x28.md", "/d/\xed\xa0\x80.md"});  // bad, surrogate
  core_->files_dropped("main", {});
  EXPECT_TRUE(port_.sent.empty());
}

}  // namespace
}  // namespace tova
