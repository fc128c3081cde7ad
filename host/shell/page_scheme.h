#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

// The page is served from the "tova" scheme so that it is a secure context whose own origin
// is what its content security policy calls 'self'.
// Must be called before the application object exists.
void registerPageScheme();

// The page's address; a document window's carries its label (`window`), so that the page
// it is served comes with the document the window is about to open.
QUrl pageUrl(const QString& window = {});

// Answers tova://app/index.html with the page embedded at build time, tova://app/lazy/<name>.js
// (or .css) with the libraries it loads at first use, and tova://app/text/<token> with a
// file's decoded text kept under that one-time token; anything else fails. The page of a
// window that has a document waiting carries it in its data element "tova-first-document".
class PageSchemeHandler : public QWebEngineUrlSchemeHandler {
  Q_OBJECT

 public:
  // The text kept under a token, handed out once; nullopt when there is none.
  using TextSource = std::function<std::optional<std::string>(std::string_view token)>;
  // The JSON text (safe inside a script element) of the document waiting for a window;
  // nullopt when there is none.
  using FirstDocumentSource = std::function<std::optional<std::string>(const std::string& label)>;

  using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
  void requestStarted(QWebEngineUrlRequestJob* job) override;
  static const QByteArray& schemeName();

  // Where texts come from; an empty function (before the core exists and after it is gone)
  // answers every text request with not found.
  void setTextSource(TextSource source) { textSource_ = std::move(source); }
  // The same for the documents that go with the page.
  void setFirstDocumentSource(FirstDocumentSource source) { firstDocument_ = std::move(source); }

 private:
  void serveText(QWebEngineUrlRequestJob* job, const QString& token);
  // The page's bytes with the waiting document of the window named in the address, or
  // nothing when there is none to add.
  std::optional<QByteArray> pageWithDocument(const QUrl& url, const QString& resource) const;

  TextSource textSource_;
  FirstDocumentSource firstDocument_;
};
