#include "menu_standard.h"

#include <QApplication>
#include <QMessageBox>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <tova/identity.h>

namespace {

using tova::menu::Standard;

// The web view that has keyboard focus, else the window's own.
QWebEngineView* focusedView(QWidget* window) {
  for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
    if (auto* view = qobject_cast<QWebEngineView*>(w)) return view;
  }
  return window ? window->findChild<QWebEngineView*>() : nullptr;
}

void editAction(QWidget* window, QWebEnginePage::WebAction action) {
  if (QWebEngineView* view = focusedView(window)) view->page()->triggerAction(action);
}

QString fromView(std::string_view text) {
  return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Not modal: the windows and their pages keep running while it is open.
void showAbout(QWidget* window) {
  const QString name = fromView(tova::kProductName);
  auto* box =
      new QMessageBox(QMessageBox::Information, QStringLiteral("About ") + name,
                      name + QLatin1Char(' ') + fromView(tova::kVersion), QMessageBox::Ok, window);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setObjectName(QStringLiteral("tova-about"));
  box->setWindowModality(Qt::NonModal);
  box->show();
}

}  // namespace

void runStandardItem(Standard item, QWidget* window) {
  switch (item) {
    case Standard::Undo:
      return editAction(window, QWebEnginePage::Undo);
    case Standard::Redo:
      return editAction(window, QWebEnginePage::Redo);
    case Standard::Cut:
      return editAction(window, QWebEnginePage::Cut);
    case Standard::Copy:
      return editAction(window, QWebEnginePage::Copy);
    case Standard::Paste:
      return editAction(window, QWebEnginePage::Paste);
    case Standard::SelectAll:
      return editAction(window, QWebEnginePage::SelectAll);
    case Standard::About:
      return showAbout(window);
    case Standard::Minimize:
      if (window) window->showMinimized();
      return;
    case Standard::Maximize:
      if (window) window->isMaximized() ? window->showNormal() : window->showMaximized();
      return;
    case Standard::Fullscreen:
      if (window) window->isFullScreen() ? window->showNormal() : window->showFullScreen();
      return;
    case Standard::Quit:  // the shell closes every window
    case Standard::Hide:  // macOS only, where the platform carries them out
    case Standard::HideOthers:
    case Standard::ShowAll:
      return;
  }
}
