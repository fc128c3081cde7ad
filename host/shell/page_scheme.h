#pragma once

#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

// The page is served from the "tova" scheme so that it is a secure context whose own origin
// is what its content security policy calls 'self'.
// Must be called before the application object exists.
void registerPageScheme();

QUrl pageUrl();

// Answers tova://app/index.html with the page embedded at build time, and tova://app/lazy/<name>.js
// (or .css) with the libraries it loads at first use; anything else fails.
class PageSchemeHandler : public QWebEngineUrlSchemeHandler {
  Q_OBJECT

 public:
  using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
  void requestStarted(QWebEngineUrlRequestJob* job) override;
  static const QByteArray& schemeName();
};
