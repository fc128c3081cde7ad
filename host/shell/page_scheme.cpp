#include "page_scheme.h"

#include <QFile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace {
const QString kPageResource = QStringLiteral(":/tova/page/index.html");
}  // namespace

const QByteArray& PageSchemeHandler::schemeName() {
  static const QByteArray name("tova");
  return name;
}

void registerPageScheme() {
  QWebEngineUrlScheme scheme(PageSchemeHandler::schemeName());
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalAccessAllowed |
                  QWebEngineUrlScheme::CorsEnabled);
  QWebEngineUrlScheme::registerScheme(scheme);
}

QUrl pageUrl() {
  return QUrl(QStringLiteral("tova://app/index.html"));
}

void PageSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  const QUrl url = job->requestUrl();
  const bool isPage =
      url.host() == QLatin1String("app") &&
      (url.path() == QLatin1String("/index.html") || url.path() == QLatin1String("/"));
  if (!isPage || job->requestMethod() != "GET") {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  auto* file = new QFile(kPageResource, job);
  if (!file->open(QIODevice::ReadOnly)) {
    job->fail(QWebEngineUrlRequestJob::RequestFailed);
    return;
  }
  job->reply("text/html;charset=utf-8", file);
}
