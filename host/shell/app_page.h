#pragma once

#include <QWebEnginePage>

// The page of every window. Its main frame stays on the application page: navigations
// elsewhere (a stray link, a file dropped past the host) are refused, so a window never
// loses its document. External links go through the bridge's openUrl instead.
class AppPage : public QWebEnginePage {
  Q_OBJECT

 public:
  using QWebEnginePage::QWebEnginePage;

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
};
