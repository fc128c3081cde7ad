#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <tova/delayer.h>
#include <tova/shell_port.h>

namespace tova::testing {

// A shell without windows: records what the core asks of it. `run_on_ui_thread` queues,
// and `pump` plays the UI thread's event loop.
class FakePort : public ShellPort {
 public:
  struct Sent {
    std::string label;  // "*" for every window
    std::string event;
    nlohmann::json payload;
    bool operator==(const Sent&) const = default;
  };

  std::vector<std::string> windows{"main"};
  std::vector<WindowOptions> created;
  std::vector<Sent> sent;
  std::vector<std::string> forward;
  std::vector<std::pair<std::string, bool>> on_top;
  std::vector<std::string> close_requests;
  bool focused = false;
  bool creation_fails = false;

  bool create_window(const WindowOptions& options) override {
    if (creation_fails) return false;
    created.push_back(options);
    windows.push_back(options.label);
    return true;
  }
  bool window_exists(const std::string& label) override {
    return std::find(windows.begin(), windows.end(), label) != windows.end();
  }
  std::vector<std::string> window_labels() override { return windows; }
  void emit_to(const std::string& label, std::string_view event,
               const nlohmann::json& payload) override {
    sent.push_back({label, std::string(event), payload});
  }
  void emit_all(std::string_view event, const nlohmann::json& payload) override {
    sent.push_back({"*", std::string(event), payload});
  }
  void bring_forward(const std::string& label) override { forward.push_back(label); }
  void set_always_on_top(const std::string& label, bool on) override {
    on_top.emplace_back(label, on);
  }
  void request_close(const std::string& label) override { close_requests.push_back(label); }
  bool any_window_focused() override { return focused; }

  // Focus, geometry and menus.
  std::optional<std::string> focused_label;
  std::vector<std::string> focus_requests;
  std::map<std::string, std::pair<int, int>> positions;  // physical pixels
  std::map<std::string, double> scales;
  std::vector<std::string> app_menus;                             // languages installed
  std::vector<std::pair<std::string, std::string>> window_menus;  // (label, language)
  std::optional<std::string> menu_error;  // install_application_menu fails with it

  std::optional<std::string> focused_window() override { return focused_label; }
  void focus_window(const std::string& label) override { focus_requests.push_back(label); }
  std::optional<std::pair<int, int>> outer_position(const std::string& label) override {
    auto it = positions.find(label);
    if (it == positions.end() || !window_exists(label)) return std::nullopt;
    return it->second;
  }
  std::optional<double> scale_factor(const std::string& label) override {
    auto it = scales.find(label);
    if (it == scales.end() || !window_exists(label)) return std::nullopt;
    return it->second;
  }
  Status install_application_menu(const std::string& lang) override {
    if (menu_error) return fail(*menu_error);
    app_menus.push_back(lang);
    return success();
  }
  bool set_window_menu(const std::string& label, const std::string& lang) override {
    if (!window_exists(label)) return false;
    window_menus.emplace_back(label, lang);
    return true;
  }

  void run_on_ui_thread(std::function<void()> fn) override {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(fn));
    }
    queued_.notify_all();
  }

  // Runs every queued UI function, including ones queued meanwhile; returns how many ran.
  int pump() {
    int ran = 0;
    for (;;) {
      std::function<void()> fn;
      {
        std::lock_guard lock(mutex_);
        if (queue_.empty()) return ran;
        fn = std::move(queue_.front());
        queue_.pop_front();
      }
      fn();
      ++ran;
    }
  }

  // Plays the UI loop until `done` holds or the time runs out (a safety net, not a timing).
  bool pump_until(const std::function<bool()>& done,
                  std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      pump();
      if (done()) return true;
      std::unique_lock lock(mutex_);
      if (!queued_.wait_until(lock, deadline, [this] { return !queue_.empty(); })) return done();
    }
    return true;
  }

  void close_window(const std::string& label) { std::erase(windows, label); }

 private:
  std::mutex mutex_;
  std::condition_variable queued_;
  std::deque<std::function<void()>> queue_;
};

// Holds delayed functions until the test fires them, so no test waits on the clock.
class ManualDelayer : public Delayer {
 public:
  struct Pending {
    std::chrono::milliseconds delay;
    std::function<void()> fn;
  };
  std::vector<Pending> pending;

  void run_after(std::chrono::milliseconds delay, std::function<void()> fn) override {
    pending.push_back({delay, std::move(fn)});
  }

  void fire_all() {
    auto due = std::move(pending);
    pending.clear();
    for (auto& p : due)
      p.fn();
  }
};

}  // namespace tova::testing
