// The floor of the shell for benchmarks: one Qt WebEngine window with a blank page and
// nothing else, started the same way as the host.
#include <QApplication>
#include <QUrl>
#include <QWebEngineView>

#include "webengine_env.h"

int main(int argc, char** argv) {
  prepareWebEngineEnvironment();
  QApplication app(argc, argv);
  QWebEngineView view;
  view.resize(1200, 750);
  view.setUrl(QUrl(QStringLiteral("about:blank")));
  view.show();
  return app.exec();
}
