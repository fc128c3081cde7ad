#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include <tova/result.h>

namespace tova {

// What a new window looks like. Sizes are logical pixels.
struct WindowOptions {
  std::string label;
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  std::optional<std::pair<int, int>> position;  // logical pixels; none: the shell decides
  std::string background = "#ffffff";           // window and web view, before the first paint
  bool dark = false;                            // window theme
  std::optional<std::string> menu_lang;         // build the application menu in this language
};

// What the core needs from the platform. The shell implements it on its UI toolkit; the
// core's tests implement it with a fake.
//
// Threading: `run_on_ui_thread` may be called from any thread. Every other operation is
// called on the UI thread only. Window operations are best-effort: they never throw and
// report nothing but what their result says.
class ShellPort {
 public:
  virtual ~ShellPort() = default;

  // Creates a window showing the page; false when the window could not be created.
  virtual bool create_window(const WindowOptions& options) = 0;
  virtual bool window_exists(const std::string& label) = 0;
  virtual std::vector<std::string> window_labels() = 0;

  virtual void emit_to(const std::string& label, std::string_view event,
                       const nlohmann::json& payload) = 0;
  virtual void emit_all(std::string_view event, const nlohmann::json& payload) = 0;

  // Show, restore if minimised, focus; each step's failure is ignored.
  virtual void bring_forward(const std::string& label) = 0;
  virtual void set_always_on_top(const std::string& label, bool on) = 0;
  // A close request, as if the user clicked the close button (the page may refuse).
  virtual void request_close(const std::string& label) = 0;
  // Whether any window of the application has focus.
  virtual bool any_window_focused() = 0;
  // The label of the window that has focus, if any.
  virtual std::optional<std::string> focused_window() = 0;
  // Shows the window and gives it focus, without restoring it from minimised.
  virtual void focus_window(const std::string& label) = 0;
  // The window's outer position in physical pixels, and its scale factor (physical pixels per
  // logical pixel); none when there is no such window or it cannot tell.
  virtual std::optional<std::pair<int, int>> outer_position(const std::string& label) = 0;
  virtual std::optional<double> scale_factor(const std::string& label) = 0;

  // Builds the menu for `lang` and installs it as the application menu; fails with the
  // shell's error text when it cannot be built or installed.
  virtual Status install_application_menu(const std::string& lang) = 0;
  // Gives the window a freshly built menu for `lang` in place of its menu; false on failure.
  virtual bool set_window_menu(const std::string& label, const std::string& lang) = 0;

  // Queues `fn` to run on the UI thread. Safe from any thread. Once the shell has shut down,
  // `fn` is destroyed without running.
  virtual void run_on_ui_thread(std::function<void()> fn) = 0;
};

}  // namespace tova
