// The desktop host: single-instance guard, then the Qt application with the core behind the
// port, the main window, and the files named on the command line.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTimer>
#include <QWebEngineProfile>

#include <tova/core.h>
#include <tova/export_args.h>
#include <tova/identity.h>

#include "dialogs.h"
#include "headless_export.h"
#include "page_scheme.h"
#include "qt_shell.h"
#include "single_instance.h"
#include "termination.h"
#include "web_window.h"
#include "webengine_env.h"

namespace {

// How long the pages have to answer a termination signal before their windows close anyway.
constexpr int kTerminationGraceMs = 3000;

QString appDataDir() {
  const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  return QDir(base).filePath(
      QString::fromUtf8(tova::kAppIdentifier.data(), tova::kAppIdentifier.size()));
}

// One persistent profile for every window, so that the pages share their web storage.
QWebEngineProfile* makeProfile(QObject* parent, PageSchemeHandler* pages) {
  auto* profile = new QWebEngineProfile(QStringLiteral("tova"), parent);
  const QString dir = appDataDir();
  profile->setPersistentStoragePath(QDir(dir).filePath(QStringLiteral("webview")));
  profile->setCachePath(QDir(dir).filePath(QStringLiteral("webview-cache")));
  pages->setParent(profile);
  profile->installUrlSchemeHandler(PageSchemeHandler::schemeName(), pages);
  return profile;
}

int run(int argc, char** argv, const std::vector<std::string>& args) {
  SingleInstance instance;
  if (instance.handOver(args)) return 0;

  prepareWebEngineEnvironment();
  registerPageScheme();
  QApplication app(argc, argv);
  QApplication::setApplicationName(
      QString::fromUtf8(tova::kProductName.data(), tova::kProductName.size()));
  QApplication::setApplicationVersion(
      QString::fromUtf8(tova::kVersion.data(), tova::kVersion.size()));
  QApplication::setDesktopFileName(
      QString::fromUtf8(tova::kAppIdentifier.data(), tova::kAppIdentifier.size()));
  QApplication::setWindowIcon(applicationIcon());

  // A termination signal asks every page to close as a user's close would (each saves its
  // session first). A page that cannot answer, because its renderer went with the same
  // signal (the end of a session signals the whole process group) or hangs, does not hold
  // the exit up: after a grace period its window closes without it.
  TerminationSignals termination;
  QObject::connect(&termination, &TerminationSignals::terminationRequested, &app, [&app] {
    QApplication::quit();
    QTimer::singleShot(kTerminationGraceMs, &app, [] {
      for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<WebWindow*>(top)) window->closeForGood();
      }
    });
  });

  auto* pages = new PageSchemeHandler;
  QWebEngineProfile* profile = makeProfile(&app, pages);
  int status = 0;
  {
    QtShell shell(profile);
    QtDialogs dialogs(shell);
    tova::CoreOptions options;
    options.dialogs = &dialogs;
    tova::Core core(shell, std::move(options));
    shell.attach(&core);
    pages->setTextSource(
        [&core](std::string_view token) { return core.text_tokens().take(token); });
    pages->setFirstDocumentSource(
        [&core](const std::string& label) { return core.first_document_json(label); });
    instance.listen([&core](const std::vector<std::string>& launchArgs, const std::string& cwd) {
      core.second_launch(launchArgs, cwd);
    });
    // Shutdown begins when the last window has closed or a quit was asked for: from then on
    // a new launch starts an instance of its own, and no AI reply still streaming holds up
    // the exit. The scope object drops both connections before the core goes.
    const auto beginShutdown = [&instance, &core] {
      instance.retire();
      core.begin_shutdown();
    };
    QObject shutdownScope;
    QObject::connect(&app, &QGuiApplication::lastWindowClosed, &shutdownScope, beginShutdown);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &shutdownScope, beginShutdown);
    if (!shell.create_window(tova::main_window_options())) {
      throw std::runtime_error("the main window could not be created");
    }
    // After the main window, whose page loads meanwhile.
    if (tova::Status menu = shell.install_application_menu("zh"); !menu) {
      throw std::runtime_error(menu.error);
    }
    core.start_up(args);
    status = app.exec();
    beginShutdown();
    dialogs.shutdown();  // before the core joins its workers: none may wait for a dialog
    shell.shutdown();
    pages->setTextSource({});  // the core goes at the end of this scope
    pages->setFirstDocumentSource({});
  }
  delete profile;
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv, argv + argc);
  try {
    // A conversion is a process of its own: it never reaches the single-instance guard.
    if (tova::is_export_request(args)) return runHeadlessExport(argc, argv, args);
    return run(argc, argv, args);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "构建应用失败: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "构建应用失败\n");
  }
  return 1;
}
