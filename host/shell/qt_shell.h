#pragma once

#include <map>
#include <mutex>
#include <string>

#include <QObject>
#include <QPointer>
#include <QString>

#include <tova/core.h>
#include <tova/shell_port.h>

#include "web_window.h"

class QMenuBar;
class QWebEngineProfile;

// The page's bridge script (bridge.js with qwebchannel.js inside it), read from the
// resources; and that script for the window labelled `label`.
QString bridgeTemplate();
QString bridgeScriptFor(const QString& bridgeTemplate, const std::string& label);

// The Qt side of the port: owns the windows by label and forwards their focus changes,
// destruction, drops and bridge calls to the core.
class QtShell final : public QObject, public tova::ShellPort {
  Q_OBJECT

 public:
  explicit QtShell(QWebEngineProfile* profile);
  ~QtShell() override;

  // The core is made after the shell (it needs the port); window events reach it from then on.
  void attach(tova::Core* core) { core_ = core; }
  // Deletes the remaining windows without reporting them to the core; used at exit so that
  // every page goes before the profile does.
  void shutdown();

  bool create_window(const tova::WindowOptions& options) override;
  bool window_exists(const std::string& label) override;
  std::vector<std::string> window_labels() override;
  void emit_to(const std::string& label, std::string_view event,
               const nlohmann::json& payload) override;
  void emit_all(std::string_view event, const nlohmann::json& payload) override;
  void bring_forward(const std::string& label) override;
  void set_always_on_top(const std::string& label, bool on) override;
  void request_close(const std::string& label) override;
  bool any_window_focused() override;
  std::optional<std::string> focused_window() override;
  void focus_window(const std::string& label) override;
  std::optional<std::pair<int, int>> outer_position(const std::string& label) override;
  std::optional<double> scale_factor(const std::string& label) override;
  tova::Status install_application_menu(const std::string& lang) override;
  bool set_window_menu(const std::string& label, const std::string& lang) override;
  void run_on_ui_thread(std::function<void()> fn) override;

  // The window labelled `label`, or nullptr.
  WebWindow* window(const std::string& label) const { return find(label); }

 private:
  WebWindow* find(const std::string& label) const;
  void windowGone(const std::string& label);
  // A fresh menu bar for `lang` whose items reach the core; nullptr with `error` set on failure.
  QMenuBar* buildMenu(const std::string& lang, QString* error);
  // Quit: every window gets a close request, so unsaved work is still asked about.
  void closeAllWindows();

  QWebEngineProfile* profile_;
  QString bridgeScript_;
  tova::Core* core_ = nullptr;
  std::map<std::string, QPointer<WebWindow>> windows_;
  bool shuttingDown_ = false;
  // The application menu. Outside macOS nothing shows it: each document and viewer window
  // carries a copy built in the same language.
  QMenuBar* appMenu_ = nullptr;
  // Guards the hand-over of functions to the UI thread against shutdown, which drops them.
  std::mutex uiQueueMutex_;
  bool uiQueueClosed_ = false;
};
