#include "page_scheme.h"

#include <utility>

#include <QBuffer>
#include <QFile>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include <tova/identity.h>

namespace {

const QString kPageRoot = QStringLiteral(":/tova/page");

// The resource and content type that answer a path of tova://app, or an empty resource:
// the page itself, and the libraries it loads at first use (lazy/<name>.js or .css).
struct PageFile {
  QString resource;
  QByteArray contentType;
};

PageFile pageFileFor(const QString& path) {
  if (path == QLatin1String("/") || path == QLatin1String("/index.html")) {
    return {kPageRoot + QStringLiteral("/index.html"),
            QByteArrayLiteral("text/html;charset=utf-8")};
  }
  static const QRegularExpression lazy(QStringLiteral("^/lazy/[a-z0-9-]+\\.(js|css)$"));
  const QRegularExpressionMatch match = lazy.match(path);
  if (!match.hasMatch()) return {};
  const QByteArray type = match.captured(1) == QLatin1String("js")
                              ? QByteArrayLiteral("text/javascript;charset=utf-8")
                              : QByteArrayLiteral("text/css;charset=utf-8");
  return {kPageRoot + path, type};
}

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

QUrl pageUrl(const QString& window) {
  QUrl url(QStringLiteral("tova://app/index.html"));
  if (!window.isEmpty()) {
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("window"), window);
    url.setQuery(query);
  }
  return url;
}

namespace {

// The token of tova://app/text/<token>, or an empty string for any other URL. Only the
// exact shape of an issued token is taken: no query, no fragment, nothing after it.
QString textTokenOf(const QUrl& url) {
  if (url.host() != QLatin1String("app") || url.hasQuery() || url.hasFragment()) return {};
  static const QRegularExpression text(QStringLiteral("^/text/([0-9a-f]{64})$"));
  const QRegularExpressionMatch match = text.match(url.path(QUrl::FullyEncoded));
  return match.hasMatch() ? match.captured(1) : QString();
}

// Answers the job with bytes held in memory; the job owns the buffer.
void replyWith(QWebEngineUrlRequestJob* job, const QByteArray& type, QByteArray bytes) {
  auto* body = new QBuffer(job);
  body->setData(std::move(bytes));
  body->open(QIODevice::ReadOnly);
  job->reply(type, body);
}

}  // namespace

void PageSchemeHandler::serveText(QWebEngineUrlRequestJob* job, const QString& token) {
  const QByteArray key = token.toLatin1();
  std::optional<std::string> text;
  if (textSource_ && job->requestMethod() == "GET")
    text = textSource_(std::string_view(key.constData(), static_cast<std::size_t>(key.size())));
  if (!text) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  QByteArray bytes(text->data(), static_cast<qsizetype>(text->size()));
  text.reset();  // the buffer holds the only copy from here on
  replyWith(job, QByteArrayLiteral("text/plain;charset=utf-8"), std::move(bytes));
}

std::optional<QByteArray> PageSchemeHandler::pageWithDocument(const QUrl& url,
                                                              const QString& resource) const {
  if (!firstDocument_ || !url.hasQuery() || resource != kPageRoot + QStringLiteral("/index.html"))
    return std::nullopt;
  const std::string label = QUrlQuery(url).queryItemValue(QStringLiteral("window")).toStdString();
  if (!tova::is_document_window(label)) return std::nullopt;
  const std::optional<std::string> document = firstDocument_(label);
  if (!document) return std::nullopt;
  QFile file(resource);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  QByteArray page = file.readAll();
  // The page's empty data element; the document's JSON text goes inside it.
  static const QByteArray slot("<script type=\"application/json\" id=\"tova-first-document\">");
  const qsizetype at = page.indexOf(slot);
  if (at < 0) return std::nullopt;
  page.insert(at + slot.size(), document->data(), static_cast<qsizetype>(document->size()));
  return page;
}

void PageSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  const QUrl url = job->requestUrl();
  if (const QString token = textTokenOf(url); !token.isEmpty()) {
    serveText(job, token);
    return;
  }
  const PageFile target = url.host() == QLatin1String("app") ? pageFileFor(url.path()) : PageFile{};
  if (target.resource.isEmpty() || job->requestMethod() != "GET" ||
      !QFile::exists(target.resource)) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  if (std::optional<QByteArray> page = pageWithDocument(url, target.resource)) {
    replyWith(job, target.contentType, std::move(*page));
    return;
  }
  auto* file = new QFile(target.resource, job);
  if (!file->open(QIODevice::ReadOnly)) {
    job->fail(QWebEngineUrlRequestJob::RequestFailed);
    return;
  }
  job->reply(target.contentType, file);
}
