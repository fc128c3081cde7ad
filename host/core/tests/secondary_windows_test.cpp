// Viewer and AI panel windows: labels, hand-over of first contents, later contents by event,
// the main AI window, owners, the cascade and the pinning rules.
#include <gtest/gtest.h>

#include <tova/core.h>

#include "call_support.h"
#include "files/test_support.h"

namespace tova {
namespace {

using nlohmann::json;
using testing::FakePort;
using OnTop = std::vector<std::pair<std::string, bool>>;
using Sent = std::vector<FakePort::Sent>;

// Remembers what the state held for the new window at the moment it was created.
class RecordingPort : public FakePort {
 public:
  // Null until the fixture sets it, because the port is constructed before the core that holds the
  // state.
  WindowState* state = nullptr;
  std::vector<std::optional<std::string>> stored_at_creation;

  bool create_window(const WindowOptions& options) override {
    // The lookup must come before the base call, as it shows whether the content was stored before
    // the window was created. A window without content adds an empty entry, and a failed creation
    // adds one too, so the positions match those in created as long as no creation fails.
    if (state) {
      auto held = find_entry(state->viewer_contents, options.label);
      if (!held) held = find_entry(state->ai_panel_payloads, options.label);
      stored_at_creation.push_back(held);
    }
    return FakePort::create_window(options);
  }
};

class SecondaryWindowsTest : public ::testing::Test {
 protected:
  SecondaryWindowsTest() {
    // This can only be done in the body: core_ is declared after port_ because it is built from
    // it, and its state exists once both members are constructed.
    port_.state = &core_.state();
    // With the main slot taken, the first routed file already opens a window and uses a number.
    core_.state().main_slot_taken = true;
  }

  testing::Reply call(const std::string& name, const json& args,
                      const std::string& caller = "main") {
    return testing::call(core_, port_, name, args, caller);
  }
  // For tests in which creation succeeds: get throws if the answer is not a string, so a refused
  // viewer fails the test right here.
  std::string open_viewer(const std::string& content) {
    return call("open_viewer_window", {{"content", content}}).value.get<std::string>();
  }
  // Returns the whole reply so that tests can also check a failure. The payload is passed as text,
  // even when it looks like JSON.
  testing::Reply open_panel(const std::string& caller, const std::string& payload = "{}",
                            bool dark = false) {
    return call("open_ai_panel", {{"payload", payload}, {"dark", dark}}, caller);
  }
  WindowState& state() { return core_.state(); }

  test::TempDir dir_;
  RecordingPort port_;
  Core core_{port_};
};

// The prefix depends on the kind of window but the number does not: a.md takes 1, the viewer 2,
// the panel 3 and b.md 4. A number therefore does not repeat across kinds.
TEST_F(SecondaryWindowsTest, TheThreeKindsShareOneCounter) {
  core_.route_file(dir_.file("a.md"));
  const std::string viewer = open_viewer("<svg/>");
  const std::string panel = open_panel("main").value;
  core_.route_file(dir_.file("b.md"));
  EXPECT_EQ(viewer, "mermaid-2");
  EXPECT_EQ(panel, "ai-panel-3");
  std::vector<std::string> labels;
  for (const WindowOptions& s : port_.created)
    labels.push_back(s.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"file-1", "mermaid-2", "ai-panel-3", "file-4"}));
}

TEST_F(SecondaryWindowsTest, AViewerTakesItsContentOnce) {
  const std::string first = open_viewer("<svg id='one'/>");
  const std::string second = open_viewer("<img src='data:,'>");
  EXPECT_EQ(first, "mermaid-1");
  EXPECT_EQ(second, "mermaid-2");
  ASSERT_EQ(port_.created.size(), 2u);
  // The reference is taken after both viewers are open, since a further creation could invalidate
  // it.
  const WindowOptions& w = port_.created[0];
  EXPECT_EQ(w.title, "Tova Viewer");
  EXPECT_EQ(std::tie(w.width, w.height, w.min_width, w.min_height),
            std::make_tuple(960, 720, 360, 280));
  EXPECT_EQ(w.menu_lang, "zh");
  EXPECT_EQ(w.position, std::nullopt);
  // The markup was waiting before the window existed.
  EXPECT_EQ(port_.stored_at_creation,
            (std::vector<std::optional<std::string>>{"<svg id='one'/>", "<img src='data:,'>"}));

  // Main has no content stored, which gives null and not an error. The second viewer then takes
  // before the first, which shows that contents are found by the caller's label and not handed out
  // in the order they were stored.
  EXPECT_EQ(call("take_viewer_content", json::object(), "main").value, nullptr);
  EXPECT_EQ(call("take_viewer_content", json::object(), second).value, "<img src='data:,'>");
  EXPECT_EQ(call("take_viewer_content", json::object(), first).value, "<svg id='one'/>");
  EXPECT_EQ(call("take_viewer_content", json::object(), first).value, nullptr);
}

TEST_F(SecondaryWindowsTest, ViewerUpdatesReachOnlyOpenViewers) {
  const std::string viewer = open_viewer("<svg/>");
  EXPECT_EQ(call("emit_viewer_update", {{"target", viewer}, {"content", "<svg id='2'/>"}}).value,
            true);
  // The window leaves the port first and the core is told afterwards. The update that follows
  // answers false and adds no event, so the caller can tell that the viewer is gone.
  port_.close_window(viewer);
  core_.window_destroyed(viewer);
  EXPECT_EQ(call("emit_viewer_update", {{"target", viewer}, {"content", "<svg id='3'/>"}}).value,
            false);
  EXPECT_EQ(port_.sent, (Sent{{viewer, "viewer-update", "<svg id='2'/>"}}));
}

// Content is stored before the window is created, so a failure has to remove it again; for a panel
// that includes the owner. The numbers are not given back: the viewer used 1, and the panel's
// error names "ai-panel-2".
TEST_F(SecondaryWindowsTest, FailedCreationAnswersTheErrorAndKeepsNothing) {
  port_.creation_fails = true;
  const auto viewer = call("open_viewer_window", {{"content", "<svg/>"}});
  EXPECT_FALSE(viewer.ok);
  EXPECT_EQ(viewer.error, "创建窗口失败: mermaid-1");
  const auto panel = open_panel("main");
  EXPECT_FALSE(panel.ok);
  EXPECT_EQ(panel.error, "创建窗口失败: ai-panel-2");
  EXPECT_TRUE(state().viewer_contents.get().empty());
  EXPECT_TRUE(state().ai_panel_payloads.get().empty());
  EXPECT_TRUE(state().ai_panel_owners.get().empty());
}

TEST_F(SecondaryWindowsTest, APanelStartsWithItsPayloadColoursAndOwner) {
  const auto dark = open_panel("file-1", R"({"sel":"x"})", true);
  ASSERT_TRUE(dark.ok) << dark.error;
  const auto light = open_panel("main", "{}", false);
  ASSERT_EQ(port_.created.size(), 2u);
  const WindowOptions& w = port_.created[0];
  EXPECT_EQ(w.label, "ai-panel-1");
  EXPECT_EQ(w.title, "Tova AI");
  EXPECT_EQ(std::tie(w.width, w.height, w.min_width, w.min_height),
            std::make_tuple(380, 200, 300, 120));
  EXPECT_EQ(w.background, "#0d1117");
  EXPECT_TRUE(w.dark);
  EXPECT_EQ(w.menu_lang, std::nullopt);
  EXPECT_EQ(port_.created[1].background, "#ffffff");
  EXPECT_FALSE(port_.created[1].dark);
  EXPECT_EQ(port_.stored_at_creation[0], R"({"sel":"x"})");
  // The owner is the window that made the call, not main by default: the first panel was opened by
  // "file-1".
  EXPECT_EQ(state().ai_panel_owners.get(),
            (StringMap{{"ai-panel-1", "file-1"}, {"ai-panel-2", "main"}}));
  EXPECT_EQ(state().main_ai_panel.get(), std::nullopt);  // the page decides that

  EXPECT_EQ(call("take_ai_panel_content", json::object(), "ai-panel-1").value, R"({"sel":"x"})");
  EXPECT_EQ(call("take_ai_panel_content", json::object(), "ai-panel-1").value, nullptr);
  EXPECT_EQ(call("take_ai_panel_content", json::object(), "main").value, nullptr);
}

TEST_F(SecondaryWindowsTest, PanelsCascadeFromTheMainWindowAndWrapAfterSix) {
  port_.positions["main"] = {200, 100};  // physical pixels
  port_.scales["main"] = 2.0;
  std::vector<std::pair<int, int>> positions;
  for (int i = 0; i < 7; ++i) {
    ASSERT_TRUE(open_panel("main").ok);
    positions.push_back(*port_.created.back().position);
  }
  // Main's position plus 96 physical pixels is divided by the scale: (200 + 96) / 2 = 148 and (100
  // + 96) / 2 = 98. Each panel already open adds 36 to both coordinates, after the division. The
  // sixth panel finds five open and lands at 148 + 180 = 328; the seventh finds six and starts
  // again at 148.
  const std::vector<std::pair<int, int>> expected = {{148, 98},  {184, 134}, {220, 170}, {256, 206},
                                                     {292, 242}, {328, 278}, {148, 98}};
  EXPECT_EQ(positions, expected);

  // Closed panels no longer count.
  port_.close_window("ai-panel-6");
  // The core is not told about these closings, so the count must come from the port's windows.
  // Five panels remain, which gives 328 and 278 again although the new label has a higher number.
  port_.close_window("ai-panel-7");
  ASSERT_TRUE(open_panel("main").ok);
  EXPECT_EQ(port_.created.back().position, (std::pair<int, int>{328, 278}));
}

TEST_F(SecondaryWindowsTest, PanelPositionWithoutMainOrItsScale) {
  // At scale 1 the offset stays 96, so the first panel lands at 10 + 96 = 106 and 20 + 96 = 116.
  port_.positions["main"] = {10, 20};  // no scale reported: 1
  ASSERT_TRUE(open_panel("main").ok);
  EXPECT_EQ(port_.created.back().position, (std::pair<int, int>{106, 116}));

  port_.close_window("main");
  ASSERT_TRUE(open_panel("file-1").ok);
  // Without a main window the cascade starts from 120 in both directions, and the one open panel
  // adds a step of 36.
  EXPECT_EQ(port_.created.back().position, (std::pair<int, int>{156, 156}));  // one panel open
}

TEST_F(SecondaryWindowsTest, TheMainAiWindowIsReusedAndChangesOwner) {
  port_.windows = {"main", "file-1"};
  const std::string panel = open_panel("main", "first").value;
  EXPECT_EQ(call("is_ai_panel_main", {{"label", panel}}).value, false);
  // Opening a panel does not make it the main AI window; that takes this call, here made by the
  // panel itself.
  ASSERT_TRUE(call("set_ai_panel_main", {{"label", panel}, {"isMain", true}}, panel).ok);
  EXPECT_EQ(call("is_ai_panel_main", {{"label", panel}}).value, true);
  EXPECT_EQ(call("is_ai_panel_main", {{"label", "ai-panel-9"}}).value, false);

  // A second open from another window creates nothing: it returns the same label, asks for focus,
  // sends the payload as an event and makes "file-1" the owner. "first" is still stored, because
  // this panel has not taken it.
  const auto again = open_panel("file-1", "second");
  EXPECT_EQ(again.value, panel);
  EXPECT_EQ(port_.created.size(), 1u);
  EXPECT_EQ(port_.focus_requests, std::vector<std::string>{panel});
  EXPECT_TRUE(port_.forward.empty());  // not restored from minimised
  EXPECT_EQ(port_.sent, (Sent{{panel, "ai-panel-payload", "second"}}));
  EXPECT_EQ(state().ai_panel_payloads.get(), (StringMap{{panel, "first"}}));  // untouched

  // Its results now go to the second document window.
  port_.sent.clear();
  EXPECT_EQ(call("apply_ai_edit", {{"payload", "result"}}, panel).value, true);
  EXPECT_EQ(port_.sent, (Sent{{"file-1", "apply-ai-edit", "result"}}));

  // Only the main AI window itself can be unset.
  ASSERT_TRUE(call("set_ai_panel_main", {{"label", "ai-panel-9"}, {"isMain", false}}).ok);
  // A request to unset a different label is accepted but has no effect, so a panel that was not
  // the main one cannot clear the name of the one that is.
  EXPECT_EQ(state().main_ai_panel.get(), panel);
  ASSERT_TRUE(call("set_ai_panel_main", {{"label", panel}, {"isMain", false}}).ok);
  EXPECT_EQ(state().main_ai_panel.get(), std::nullopt);
}

TEST_F(SecondaryWindowsTest, AClosedMainAiWindowIsForgottenOnTheNextOpen) {
  const std::string panel = open_panel("main").value;
  ASSERT_TRUE(call("set_ai_panel_main", {{"label", panel}, {"isMain", true}}).ok);
  port_.close_window(panel);
  core_.window_destroyed(panel);
  // Closing the panel does not clear the name, and is_ai_panel_main compares names without looking
  // for a window, so it still answers true.
  EXPECT_EQ(state().main_ai_panel.get(), panel);  // a stale name until then
  EXPECT_EQ(call("is_ai_panel_main", {{"label", panel}}).value, true);

  // The open finds no window with the stored name, clears it and creates a panel. The new one is
  // not the main AI window until it is set as such, and nothing stored for the old label remains.
  const auto fresh = open_panel("main", "p");
  EXPECT_EQ(fresh.value, "ai-panel-2");
  EXPECT_EQ(state().main_ai_panel.get(), std::nullopt);
  EXPECT_EQ(state().ai_panel_payloads.get(), (StringMap{{"ai-panel-2", "p"}}));
}

TEST_F(SecondaryWindowsTest, ResultsAndTheCloseNoticeGoToTheOwnerOnly) {
  port_.windows = {"main", "file-1"};
  const std::string panel = open_panel("file-1").value;
  EXPECT_EQ(call("apply_ai_edit", {{"payload", "r1"}}, panel).value, true);
  // Main has no owner entry, so there is nobody to send the result to: the answer is false and
  // "r2" does not appear among the events.
  EXPECT_EQ(call("apply_ai_edit", {{"payload", "r2"}}, "main").value, false);  // not a panel

  port_.close_window(panel);
  core_.window_destroyed(panel);
  // The close notice carries the panel's label, so an owner with several panels can tell which one
  // has gone. It has to be sent while the owner entry can still be read.
  EXPECT_EQ(port_.sent,
            (Sent{{"file-1", "apply-ai-edit", "r1"}, {"file-1", "ai-panel-closed", panel}}));
}

// The panel outlives its owner here. Its result answers false and is not redirected to main, which
// is still open, and its own closing sends no notice.
TEST_F(SecondaryWindowsTest, NoResultOnceTheOwnerHasClosed) {
  port_.windows = {"main", "file-1"};
  const std::string panel = open_panel("file-1").value;
  port_.close_window("file-1");
  core_.window_destroyed("file-1");
  EXPECT_EQ(call("apply_ai_edit", {{"payload", "r"}}, panel).value, false);
  port_.close_window(panel);
  core_.window_destroyed(panel);
  EXPECT_TRUE(port_.sent.empty());
}

// Loading is recorded for both panels, but only the one that loads while a window has focus is
// pinned. The second load does not pin the first panel as well.
TEST_F(SecondaryWindowsTest, ALoadedPanelFloatsAtOnceWhileTheApplicationIsActive) {
  port_.windows = {"main", "ai-panel-1", "ai-panel-2"};
  ASSERT_TRUE(call("ai_panel_loaded", json::object(), "ai-panel-1").ok);
  EXPECT_TRUE(port_.on_top.empty());  // no window has focus
  port_.focused = true;
  ASSERT_TRUE(call("ai_panel_loaded", json::object(), "ai-panel-2").ok);
  EXPECT_EQ(port_.on_top, (OnTop{{"ai-panel-2", true}}));
  EXPECT_EQ(state().loaded_ai_panels.get(), (std::set<std::string>{"ai-panel-1", "ai-panel-2"}));
}

class OnTopTest : public SecondaryWindowsTest {
 protected:
  OnTopTest() {
    port_.windows = {"main", "file-1", "ai-panel-1", "ai-panel-2", "ai-panel-3"};
    // The open and the loaded panels differ: "ai-panel-2" is open but not loaded, "ai-panel-9" is
    // loaded but not open. Only "ai-panel-1" and "ai-panel-3" are both, so they are the panels
    // these tests expect to change.
    state().loaded_ai_panels.set({"ai-panel-1", "ai-panel-3", "ai-panel-9"});
  }
};

TEST_F(OnTopTest, OffMakesMainFloatAndUnpinsOnlyLoadedPanels) {
  port_.focused = true;
  ASSERT_TRUE(call("set_ai_panels_on_top", {{"onTop", false}}, "file-1").ok);
  // The calls come in a fixed order, main first and then the panels. Main is pinned and asked to
  // take focus although the request came from "file-1".
  EXPECT_EQ(port_.on_top, (OnTop{{"main", true}, {"ai-panel-1", false}, {"ai-panel-3", false}}));
  EXPECT_EQ(port_.focus_requests, std::vector<std::string>{"main"});
  EXPECT_FALSE(state().ai_panels_on_top);
  EXPECT_EQ(state().focus_generation, 1u);
}

TEST_F(OnTopTest, OnPinsWhileActiveAndUnpinsOtherwise) {
  state().ai_panels_on_top = false;
  port_.focused = true;
  ASSERT_TRUE(call("set_ai_panels_on_top", {{"onTop", true}}).ok);
  EXPECT_EQ(port_.on_top, (OnTop{{"main", false}, {"ai-panel-1", true}, {"ai-panel-3", true}}));
  EXPECT_TRUE(port_.focus_requests.empty());
  EXPECT_TRUE(state().ai_panels_on_top);

  // The fake port adds to this list, so it is emptied before the second half.
  port_.on_top.clear();
  port_.focused = false;
  ASSERT_TRUE(call("set_ai_panels_on_top", {{"onTop", true}}).ok);
  // Switching on while no window has focus keeps the setting but unpins the panels, so they do not
  // float above other applications. The setting was already on, and the call still applies it to
  // the windows again.
  EXPECT_EQ(port_.on_top, (OnTop{{"main", false}, {"ai-panel-1", false}, {"ai-panel-3", false}}));
}

// A missing main window is skipped for both pinning and focus; it must not stop the panels from
// being unpinned.
TEST_F(OnTopTest, WithoutAMainWindowOnlyThePanelsChange) {
  port_.close_window("main");
  ASSERT_TRUE(call("set_ai_panels_on_top", {{"onTop", false}}, "file-1").ok);
  EXPECT_EQ(port_.on_top, (OnTop{{"ai-panel-1", false}, {"ai-panel-3", false}}));
  EXPECT_TRUE(port_.focus_requests.empty());
}

}  // namespace
}  // namespace tova
