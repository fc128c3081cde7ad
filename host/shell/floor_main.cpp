// The floor of the shell for benchmarks: one Qt WebEngine window with an empty page and
// nothing else, started the same way as the host. The page holds one character so that
// the engine records a first paint to compare with.
#include <QApplication>
#include <QUrl>
#include <QWebEngineView>

#include "webengine_env.h"

int main(int argc, char** argv) {
  prepareWebEngineEnvironment();
  QApplication app(argc, argv);
  QWebEngineView view;
  view.resize(1200, 750);
  view.setHtml(QStringLiteral("<!doctype html><title>Tova</title><body>.</body>"),
               QUrl(QStringLiteral("about:blank")));
  view.show();
  return app.exec();
}
