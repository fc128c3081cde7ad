#include "web_window_test_hooks.h"

#include <QAction>
#include <QCoreApplication>
#include <QDropEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QUrl>
#include <QWebEnginePage>

#include "web_window.h"

namespace {

QJsonValue describeMenu(const QMenuBar* bar) {
  if (!bar) return QJsonValue::Null;
  QJsonArray menus;
  for (QAction* top : bar->actions()) {
    QJsonArray items;
    if (QMenu* menu = top->menu()) {
      for (QAction* a : menu->actions()) {
        if (a->isSeparator()) {
          items.append(QStringLiteral("-"));
          continue;
        }
        items.append(QJsonObject{{"item", a->data().toString()},
                                 {"text", a->text()},
                                 {"shortcut", a->shortcut().toString(QKeySequence::PortableText)},
                                 {"enabled", a->isEnabled()},
                                 {"checkable", a->isCheckable()}});
      }
    }
    menus.append(QJsonObject{{"title", top->text()}, {"items", items}});
  }
  return menus;
}

QJsonObject describeWindow(const WebWindow& w) {
  const auto* bar = qobject_cast<const QMenuBar*>(w.menuWidget());
  const QPoint outer = w.outerPositionPhysical();
  const QSize inner = w.view()->size();
  return {
      {"label", QString::fromStdString(w.label())},
      {"title", w.windowTitle()},
      {"menu", describeMenu(bar)},
      {"firstFrameBackground", w.firstFrameBackground().name()},
      {"pageBackground", w.view()->page()->backgroundColor().name()},
      {"windowBackground", w.palette().color(QPalette::Window).name()},
      {"alwaysOnTop", w.alwaysOnTop()},
      {"active", w.isActiveWindow()},
      {"minimized", w.isMinimized()},
      {"x", outer.x()},
      {"y", outer.y()},
      {"scale", w.scaleFactor()},
      {"innerWidth", inner.width()},
      {"innerHeight", inner.height()},
      {"minWidth", w.minimumWidth()},
      {"minHeight", w.minimumHeight() - (bar ? bar->sizeHint().height() : 0)},
  };
}

QAction* findMenuAction(const QMenuBar* bar, const QString& item) {
  if (!bar) return nullptr;
  for (QAction* top : bar->actions()) {
    if (QMenu* menu = top->menu()) {
      for (QAction* a : menu->actions()) {
        if (!a->isSeparator() && a->data().toString() == item) return a;
      }
    }
  }
  return nullptr;
}

// Drops local files on the window's view as the windowing system would: a drag entering
// the view, then the drop, both through the view's own drag handlers.
bool dropFiles(WebWindow& window, const QJsonArray& paths) {
  QMimeData mime;
  QList<QUrl> urls;
  for (const QJsonValue& p : paths)
    urls.append(QUrl::fromLocalFile(p.toString()));
  mime.setUrls(urls);
  QWidget* view = window.view();
  const QPoint centre = view->rect().center();
  QDragEnterEvent enter(centre, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(view, &enter);
  if (!enter.isAccepted()) return false;
  QDropEvent drop(QPointF(centre), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(view, &drop);
  return drop.isAccepted();
}

QString toJson(const QJsonValue& v) {
  return QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact))
      .mid(1)
      .chopped(1);
}

}  // namespace

bool testHooksEnabled() {
  static const bool enabled = qEnvironmentVariable("TOVA_TEST_HOOKS") == QLatin1String("1");
  return enabled;
}

void runTestHook(WebWindow& window, const QString& name, const QString& argsJson,
                 const BridgeObject::ReplyFn& reply) {
  const QJsonObject args = QJsonDocument::fromJson(argsJson.toUtf8()).object();
  if (name == QLatin1String("shell:test-window")) {
    reply(true, toJson(describeWindow(window)));
  } else if (name == QLatin1String("shell:test-menu-trigger")) {
    QAction* action = findMenuAction(qobject_cast<const QMenuBar*>(window.menuWidget()),
                                     args.value("item").toString());
    reply(true, action ? QStringLiteral("true") : QStringLiteral("false"));
    // After the answer: the item may close this very window.
    if (action) QMetaObject::invokeMethod(action, &QAction::trigger, Qt::QueuedConnection);
  } else if (name == QLatin1String("shell:test-drop")) {
    reply(true, dropFiles(window, args.value("paths").toArray()) ? QStringLiteral("true")
                                                                 : QStringLiteral("false"));
  } else {
    reply(false, toJson(QStringLiteral("command %1 not found").arg(name)));
  }
}
