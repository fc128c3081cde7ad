#include "qt_shell.h"

#include <QApplication>
#include <QFile>
#include <QMenuBar>
#include <QMetaObject>

#include <tova/command_table.h>

#include "menu_bar.h"
#include "menu_standard.h"
#include "shell_log.h"

Q_LOGGING_CATEGORY(lcShell, "tova.shell", QtWarningMsg)

namespace {

QString readResource(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) qFatal("missing resource %s", qPrintable(path));
  return QString::fromUtf8(file.readAll());
}

QString toQString(const std::string& s) {
  return QString::fromStdString(s);
}

}  // namespace

// qwebchannel.js is compiled into Qt WebChannel; it goes inside the bridge's own function
// so that its names stay out of the page's global scope.
QString bridgeTemplate() {
  QString script = readResource(QStringLiteral(":/tova/shell/bridge.js"));
  script.replace(QStringLiteral("/*__QWEBCHANNEL_JS__*/"),
                 readResource(QStringLiteral(":/qtwebchannel/qwebchannel.js")));
  return script;
}

QString bridgeScriptFor(const QString& bridgeTemplate, const std::string& label) {
  QString script = bridgeTemplate;
  script.replace(QStringLiteral("/*__TOVA_LABEL__*/"),
                 toQString(tova::to_json_text(nlohmann::json(label))));
  return script;
}

QtShell::QtShell(QWebEngineProfile* profile) : profile_(profile), bridgeScript_(bridgeTemplate()) {}

QtShell::~QtShell() {
  shutdown();
}

void QtShell::shutdown() {
  shuttingDown_ = true;
  {
    // Functions still queued for the UI thread never run now; dropping them wakes any worker
    // that waits for one (window creation), so the core can join its workers.
    std::lock_guard lock(uiQueueMutex_);
    uiQueueClosed_ = true;
    QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
  }
  auto windows = std::exchange(windows_, {});
  for (auto& [label, window] : windows)
    delete window.data();
  delete std::exchange(appMenu_, nullptr);
}

bool QtShell::create_window(const tova::WindowOptions& options) {
  if (options.label.empty() || find(options.label)) return false;
  const QString script = bridgeScriptFor(bridgeScript_, options.label);

  const std::string label = options.label;
  WebWindow::Hooks hooks;
  hooks.call = [this, label](const QString& name, const QString& argsJson,
                             BridgeObject::ReplyFn reply) {
    if (!core_) return reply(false, QStringLiteral("\"the host is not ready\""));
    core_->dispatch(name.toStdString(), argsJson.toStdString(), label,
                    [reply](const tova::CommandResult& r) {
                      reply(r.ok(), QString::fromStdString(tova::reply_text(r)));
                    });
  };
  hooks.drop = [this, label](const QList<QByteArray>& paths) {
    std::vector<std::string> raw;
    for (const QByteArray& p : paths)
      raw.emplace_back(p.constData(), p.size());
    if (core_) core_->files_dropped(label, raw);
  };
  hooks.activity = [this, label](bool active) {
    qCDebug(lcShell) << "focus" << (active ? "gained" : "lost") << label.c_str();
    if (core_ && !shuttingDown_) core_->focus_changed(label, active);
  };

  // The page loads while the menu bar is built.
  auto* window = new WebWindow(options, profile_, script, std::move(hooks));
  if (options.menu_lang) {
    QString error;
    QMenuBar* menu = buildMenu(*options.menu_lang, &error);
    if (!menu) {
      qCWarning(lcShell) << "window" << options.label.c_str() << "not created:" << error;
      delete window;
      return false;
    }
    window->attachMenu(menu);
  }
  windows_[label] = window;
  connect(window, &QObject::destroyed, this, [this, label] { windowGone(label); });
  window->show();
  qCDebug(lcShell) << "window created" << label.c_str();
  return true;
}

void QtShell::windowGone(const std::string& label) {
  if (shuttingDown_) return;
  qCDebug(lcShell) << "window destroyed" << label.c_str();
  windows_.erase(label);
  if (core_) core_->window_destroyed(label);
}

WebWindow* QtShell::find(const std::string& label) const {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.data();
}

bool QtShell::window_exists(const std::string& label) {
  return find(label) != nullptr;
}

std::vector<std::string> QtShell::window_labels() {
  std::vector<std::string> labels;
  for (const auto& [label, window] : windows_) {
    if (window) labels.push_back(label);
  }
  return labels;
}

void QtShell::emit_to(const std::string& label, std::string_view event,
                      const nlohmann::json& payload) {
  if (WebWindow* w = find(label)) {
    w->sendEvent(QString::fromUtf8(event.data(), qsizetype(event.size())),
                 toQString(tova::to_json_text(payload)));
  }
}

void QtShell::emit_all(std::string_view event, const nlohmann::json& payload) {
  const QString name = QString::fromUtf8(event.data(), qsizetype(event.size()));
  const QString text = toQString(tova::to_json_text(payload));
  for (const auto& [label, window] : windows_) {
    if (window) window->sendEvent(name, text);
  }
}

void QtShell::bring_forward(const std::string& label) {
  if (WebWindow* w = find(label)) w->bringForward();
}

void QtShell::set_always_on_top(const std::string& label, bool on) {
  if (WebWindow* w = find(label)) w->setAlwaysOnTop(on);
}

void QtShell::request_close(const std::string& label) {
  if (WebWindow* w = find(label)) {
    // Closing from inside another window's destruction: let that finish first.
    QMetaObject::invokeMethod(w, &QWidget::close, Qt::QueuedConnection);
  }
}

bool QtShell::any_window_focused() {
  return QApplication::activeWindow() != nullptr;
}

std::optional<std::string> QtShell::focused_window() {
  if (auto* w = qobject_cast<WebWindow*>(QApplication::activeWindow())) {
    if (find(w->label()) == w) return w->label();
  }
  return std::nullopt;
}

void QtShell::focus_window(const std::string& label) {
  if (WebWindow* w = find(label)) w->focusWindow();
}

std::optional<std::pair<int, int>> QtShell::outer_position(const std::string& label) {
  WebWindow* w = find(label);
  if (!w) return std::nullopt;
  const QPoint p = w->outerPositionPhysical();
  return std::pair<int, int>{p.x(), p.y()};
}

std::optional<double> QtShell::scale_factor(const std::string& label) {
  WebWindow* w = find(label);
  if (!w) return std::nullopt;
  return w->scaleFactor();
}

QMenuBar* QtShell::buildMenu(const std::string& lang, QString* error) {
  MenuHandlers handlers;
  handlers.action = [this](const std::string& id) {
    if (core_ && !shuttingDown_) tova::on_menu_action(core_->state(), *this, id);
  };
  handlers.standard = [this](tova::menu::Standard item, QWidget* window) {
    if (item == tova::menu::Standard::Quit) return closeAllWindows();
    runStandardItem(item, window);
  };
  return build_menu(lang, handlers, error);
}

tova::Status QtShell::install_application_menu(const std::string& lang) {
  QString error;
  QMenuBar* menu = buildMenu(lang, &error);
  if (!menu) return tova::fail(error.toStdString());
#ifndef Q_OS_MACOS
  // Only macOS shows a window-less menu bar. Elsewhere it stays hidden, and must not be
  // exported as a global menu whose accelerators would clash with each window's own.
  menu->setNativeMenuBar(false);
#endif
  delete std::exchange(appMenu_, menu);
  return tova::success();
}

bool QtShell::set_window_menu(const std::string& label, const std::string& lang) {
  WebWindow* w = find(label);
  if (!w) return false;
  QString error;
  QMenuBar* menu = buildMenu(lang, &error);
  if (!menu) {
    qCWarning(lcShell) << "menu of" << label.c_str() << "kept:" << error;
    return false;
  }
  w->replaceMenu(menu);
  return true;
}

void QtShell::closeAllWindows() {
  for (const std::string& label : window_labels())
    request_close(label);
}

void QtShell::run_on_ui_thread(std::function<void()> fn) {
  std::lock_guard lock(uiQueueMutex_);
  if (uiQueueClosed_) return;  // dropped: see shutdown()
  QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}
