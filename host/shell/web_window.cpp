/*
 * Builds a native window around a web view, starts its page loading and carries traffic between
 * the two. Page calls arrive through the bridge object at handleCall, which passes them to the
 * test hooks, the window operations or the owner's call hook, while sendEvent carries events back.
 * Whether a close request goes through depends on three shared flags: the page's interception, the
 * final-close mark and whether the render process is alive.
 */
#include "web_window.h"

#include <QCloseEvent>
#include <QColor>
#include <QEvent>
#include <QMenuBar>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWindow>

#include <tova/identity.h>

#include "app_page.h"
#include "heap_trim.h"
#include "page_scheme.h"
#include "web_window_test_hooks.h"
#include "window_ops.h"

WebWindow::WebWindow(const tova::WindowOptions& options, QWebEngineProfile* profile,
                     const QString& bridgeScript, Hooks hooks)
    : label_(options.label), hooks_(std::move(hooks)) {
  // An accepted close deletes the window, so it must live on the heap and pointers to it must not
  // be used afterwards.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QString::fromStdString(options.title));
  // The sizes are those of the page; a menu bar attached later comes on top of them.
  resize(options.width, options.height);
  setMinimumSize(options.min_width, options.min_height);
  if (options.position) move(options.position->first, options.position->second);

  const QColor background(QString::fromStdString(options.background));
  applyBackground(background, options.dark);

  // Reads the member hooks_, because the hooks parameter has already been moved from.
  view_ = new DropView(hooks_.drop, this);
  auto* page = new AppPage(profile, view_);
  page->setBackgroundColor(background);

  QWebEngineScript script;
  script.setName(QStringLiteral("tova-bridge"));
  // Injected at document creation in the main world, the bridge runs before the page's own scripts
  // and shares their globals.
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(QWebEngineScript::MainWorld);
  script.setRunsOnSubFrames(false);
  script.setSourceCode(bridgeScript);
  page->scripts().insert(script);

  bridge_ =
      new BridgeObject([this](const QString& name, const QString& argsJson,
                              BridgeObject::ReplyFn reply) { handleCall(name, argsJson, reply); },
                       this);
  // Interception does not carry over to a newly connected document, which has to ask for it again.
  connect(bridge_, &BridgeObject::documentConnected, this, [this] { interceptClose_ = false; });
  channel_ = new QWebChannel(this);
  channel_->registerObject(QStringLiteral("tova"), bridge_);
  page->setWebChannel(channel_);

  // A dead renderer cannot answer a close request, so closeEvent stops asking it until another
  // load starts.
  connect(page, &QWebEnginePage::renderProcessTerminated, this,
          [this](QWebEnginePage::RenderProcessTerminationStatus, int) { pageAlive_ = false; });
  connect(page, &QWebEnginePage::loadFinished, this, [] { trimHeapSoon(); });
  connect(page, &QWebEnginePage::loadStarted, this, [this, page] {
    pageAlive_ = true;
    // Only the first load records the colour; later loads find it valid and leave it.
    if (!firstFrameBackground_.isValid()) firstFrameBackground_ = page->backgroundColor();
  });

  // Document windows carry the page's title (document name, " — Tova"); viewer and AI panel
  // windows keep the fixed title they were created with.
  const bool documentWindow = tova::is_document_window(label_);
  if (documentWindow) {
    connect(page, &QWebEnginePage::titleChanged, this, [this](const QString& title) {
      if (!title.isEmpty()) setWindowTitle(title);
    });
  }

  view_->setPage(page);
  setCentralWidget(view_);
  // Loading starts last, once the script, channel and signal connections are in place.
  view_->setUrl(pageUrl(documentWindow ? QString::fromStdString(label_) : QString()));
}

void WebWindow::handleCall(const QString& name, const QString& argsJson,
                           const BridgeObject::ReplyFn& reply) {
  // Tested first because these names also match the plain "shell:" prefix; with hooks disabled
  // they fall through to runWindowOp.
  if (name.startsWith(QLatin1String("shell:test-")) && testHooksEnabled()) {
    runTestHook(*this, name, argsJson, reply);
  } else if (name.startsWith(QLatin1String("shell:"))) {
    runWindowOp(*this, name, argsJson, reply);
  } else {
    hooks_.call(name, argsJson, reply);
  }
}

void WebWindow::sendEvent(const QString& name, const QString& payloadJson) {
  bridge_->sendEvent(name, payloadJson);
}

void WebWindow::closeForGood() {
  // Must be set before close(), which calls closeEvent synchronously.
  closingForGood_ = true;
  close();
}

void WebWindow::bringForward() {
  show();
  // Clears just the minimised bit, so a maximised window comes back maximised.
  if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
  raise();
  activateWindow();
}

void WebWindow::focusWindow() {
  show();
  raise();
  activateWindow();
}

void WebWindow::attachMenu(QMenuBar* menu) {
  setMenuBar(menu);
  const int menuHeight = menu->sizeHint().height();
  // The page keeps its size: height 600 with a 25-pixel bar becomes 625, and the minimum grows
  // equally.
  resize(width(), height() + menuHeight);
  setMinimumSize(minimumWidth(), minimumHeight() + menuHeight);
}

void WebWindow::replaceMenu(QMenuBar* menu) {
  setMenuBar(menu);  // the old menu bar is deleted once control returns to the event loop
}

QPoint WebWindow::outerPositionPhysical() const {
  const double scale = scaleFactor();
  const QPoint logical = frameGeometry().topLeft();
  // At scale 1.5, logical (101, 40) gives 151.5 and 60, rounded to (152, 60).
  return {qRound(logical.x() * scale), qRound(logical.y() * scale)};
}

double WebWindow::scaleFactor() const {
  return devicePixelRatioF();
}

// The window and its page show this colour before the page paints; a dark window also gets
// light text colours for anything the toolkit draws itself.
void WebWindow::applyBackground(const QColor& background, bool dark) {
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, background);
  palette.setColor(QPalette::Base, background);
  if (dark) {
    palette.setColor(QPalette::WindowText, QColor(0xe6, 0xed, 0xf3));
    palette.setColor(QPalette::Text, QColor(0xe6, 0xed, 0xf3));
  }
  setPalette(palette);
  setAutoFillBackground(true);
}

bool WebWindow::alwaysOnTop() const {
  const QWindow* handle = windowHandle();
  // Prefers the native window's flags, since setAlwaysOnTop changes those without updating the
  // widget's; before a native window exists, only the widget's are available.
  return (handle ? handle->flags() : windowFlags()).testFlag(Qt::WindowStaysOnTopHint);
}

void WebWindow::setAlwaysOnTop(bool on) {
  if (alwaysOnTop() == on) return;
  if (QWindow* handle = windowHandle()) {
    // On the native window the platform changes the "above" state in place; the widget's
    // own setWindowFlag would recreate the window, hiding it and taking its focus away.
    handle->setFlag(Qt::WindowStaysOnTopHint, on);
  } else {
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
  }
}

void WebWindow::closeEvent(QCloseEvent* e) {
  // All three conditions must hold to defer to the page; otherwise the close proceeds normally.
  if (interceptClose_ && !closingForGood_ && pageAlive_) {
    e->ignore();
    sendEvent(QStringLiteral("tova://close-requested"), QStringLiteral("null"));
    return;
  }
  QMainWindow::closeEvent(e);
}

void WebWindow::changeEvent(QEvent* e) {
  if (e->type() == QEvent::ActivationChange) {
    const bool active = isActiveWindow();
    // Reports real transitions only, so repeated activation events with the same state do not
    // reach the hook.
    if (active != wasActive_) {
      wasActive_ = active;
      if (hooks_.activity) hooks_.activity(active);
    }
  }
  QMainWindow::changeEvent(e);
}
