#pragma once

#include <map>
#include <string>

#include <QObject>
#include <QPointer>
#include <QString>

#include <tova/core.h>
#include <tova/shell_port.h>

#include "web_window.h"

class QWebEngineProfile;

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

  bool create_window(const tova::WindowSpec& spec) override;
  bool window_exists(const std::string& label) override;
  std::vector<std::string> window_labels() override;
  void emit_to(const std::string& label, std::string_view event,
               const nlohmann::json& payload) override;
  void emit_all(std::string_view event, const nlohmann::json& payload) override;
  void bring_forward(const std::string& label) override;
  void set_always_on_top(const std::string& label, bool on) override;
  void request_close(const std::string& label) override;
  bool any_window_focused() override;
  void run_on_ui_thread(std::function<void()> fn) override;

 private:
  WebWindow* find(const std::string& label) const;
  void windowGone(const std::string& label);

  QWebEngineProfile* profile_;
  QString bridgeScript_;
  tova::Core* core_ = nullptr;
  std::map<std::string, QPointer<WebWindow>> windows_;
  bool shuttingDown_ = false;
};
