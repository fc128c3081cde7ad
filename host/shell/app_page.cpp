#include "app_page.h"

#include "page_scheme.h"
#include "shell_log.h"

bool AppPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
  if (!isMainFrame || url.scheme() == QLatin1String(PageSchemeHandler::schemeName())) {
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
  }
  qCDebug(lcShell) << "refused navigation to" << url.toDisplayString();
  return false;
}
