/*
 * Turns a named command from a page, with its arguments as JSON text, into an action on the window
 * and answers through the reply callback. Secret commands are handed over first with their
 * arguments unparsed. For the rest, the arguments become an object that is checked before the
 * window is touched, and every path replies once, with JSON on success and a quoted message on
 * failure.
 */
#include "window_ops.h"

#include <QDesktopServices>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QWindow>

#include <tova/command_table.h>

#include "secret_store.h"
#include "web_window.h"

namespace {

QString jsonString(const QString& text) {
  return QString::fromStdString(tova::to_json_text(text.toStdString()));
}

// Holds references to the caller's name and reply, so it must not outlive the call that built it.
struct Op {
  const QString& name;
  QJsonObject args;
  const BridgeObject::ReplyFn& reply;

  void done(const QString& json = QStringLiteral("null")) const { reply(true, json); }
  void fail(const QString& message) const { reply(false, jsonString(message)); }

  // Reads a key of the given JSON type; on failure replies with the bridge's wording.
  bool need(const char* key, QJsonValue::Type type, const char* typeName) const {
    const QJsonValue v = args.value(QLatin1String(key));
    // An absent key is undefined, while an explicit null passes this test and fails the type check
    // below.
    if (v.isUndefined()) {
      fail(QStringLiteral("invalid args for command %1: missing required key %2").arg(name, key));
      return false;
    }
    if (v.type() != type) {
      fail(QStringLiteral("invalid args for command %1: key %2 must be %3")
               .arg(name, key, typeName));
      return false;
    }
    return true;
  }
  // Stops at the first failure so that only one reply is sent: {} reports width and never reaches
  // height.
  bool needSize() const {
    return need("width", QJsonValue::Double, "number") &&
           need("height", QJsonValue::Double, "number");
  }
  // Rounds to the nearest integer, so 800.6 gives 801. A missing or non-numeric key would silently
  // give 0, hence the need() checks beforehand.
  int integer(const char* key) const { return qRound(args.value(QLatin1String(key)).toDouble()); }
};

bool isOpenableLink(const QUrl& url) {
  static const QStringList schemes = {"http", "https", "mailto", "tel"};
  return url.isValid() && schemes.contains(url.scheme());  // QUrl keeps schemes lower case
}

}  // namespace

void runWindowOp(WebWindow& window, const QString& name, const QString& argsJson,
                 const BridgeObject::ReplyFn& reply) {
  // The secret store belongs to the user, not to this window; it answers asynchronously.
  if (isSecretOp(name)) {
    runSecretOp(name, argsJson, reply);
    return;
  }
  // Malformed or non-object JSON yields an empty object, so commands without arguments still run
  // and the others report a missing key.
  const QJsonDocument doc = QJsonDocument::fromJson(argsJson.toUtf8());
  const Op op{name, doc.object(), reply};

  if (name == QLatin1String("shell:intercept-close")) {
    if (!op.need("on", QJsonValue::Bool, "boolean")) return;
    window.setCloseInterception(op.args.value(QLatin1String("on")).toBool());
    op.done();
  } else if (name == QLatin1String("shell:close")) {
    // Reply before closing, while the window is still there.
    op.done();
    window.closeForGood();
  } else if (name == QLatin1String("shell:set-size")) {
    if (!op.needSize()) return;
    window.resize(op.integer("width"), op.integer("height"));
    op.done();
  } else if (name == QLatin1String("shell:set-min-size")) {
    if (!op.needSize()) return;
    window.setMinimumSize(op.integer("width"), op.integer("height"));
    op.done();
  } else if (name == QLatin1String("shell:start-dragging")) {
    if (QWindow* handle = window.windowHandle()) handle->startSystemMove();
    op.done();
  } else if (name == QLatin1String("shell:set-fullscreen")) {
    if (!op.need("on", QJsonValue::Bool, "boolean")) return;
    if (op.args.value(QLatin1String("on")).toBool()) {
      // showNormal() would also undo a maximized state, so turning fullscreen off is ignored
      // unless the window is fullscreen.
      window.showFullScreen();
    } else if (window.isFullScreen()) {
      window.showNormal();
    }
    op.done();
  } else if (name == QLatin1String("shell:is-fullscreen")) {
    op.done(window.isFullScreen() ? QStringLiteral("true") : QStringLiteral("false"));
  } else if (name == QLatin1String("shell:open-url")) {
    if (!op.need("url", QJsonValue::String, "string")) return;
    const QString text = op.args.value(QLatin1String("url")).toString();
    // Strict parsing makes a malformed link invalid instead of repairing it. "example.com/a"
    // parses but has no scheme, so it is refused too.
    const QUrl url(text, QUrl::StrictMode);
    if (!isOpenableLink(url)) {
      op.fail(QStringLiteral("only http, https, mailto and tel links can be opened: %1").arg(text));
      return;
    }
    QDesktopServices::openUrl(url);
    op.done();
  } else {
    op.fail(QStringLiteral("command %1 not found").arg(name));
  }
}
