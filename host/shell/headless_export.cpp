#include "headless_export.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>

#include <QApplication>
#include <QMetaObject>
#include <QPageLayout>
#include <QPageSize>
#include <QPointer>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>
#include <nlohmann/json.hpp>

#include <tova/command_table.h>
#include <tova/core.h>
#include <tova/export_args.h>
#include <tova/files/file_commands.h>
#include <tova/shell_port.h>

#include "app_page.h"
#include "bridge_object.h"
#include "page_scheme.h"
#include "qt_shell.h"
#include "shell_log.h"
#include "webengine_env.h"

namespace {

using nlohmann::json;

// How long one file may take, from loading the page to the written file.
constexpr int kDefaultTimeoutSeconds = 300;
constexpr const char* kTimeoutVariable = "TOVA_EXPORT_TIMEOUT";
// The page lays out as in a window of the usual size.
constexpr int kViewWidth = 1200;
constexpr int kViewHeight = 750;

int timeoutSeconds() {
  bool ok = false;
  const int seconds = qEnvironmentVariableIntValue(kTimeoutVariable, &ok);
  return ok && seconds > 0 ? seconds : kDefaultTimeoutSeconds;
}

QString jsonText(const json& value) {
  return QString::fromStdString(tova::to_json_text(value));
}

void printLine(std::FILE* stream, const std::string& line) {
  std::fputs((line + "\n").c_str(), stream);
  std::fflush(stream);
}

// The page of a conversion: its console goes to the shell's debug log, not to the terminal
// whose lines report the files.
class ExportPage : public AppPage {
 public:
  using AppPage::AppPage;

 protected:
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                int line, const QString& source) override {
    qCDebug(lcShell) << "export page" << level << source << line << message;
  }
};

// Runs the jobs one after another, each in a fresh page labelled "export-N", and is the
// core's port meanwhile: the only window it knows is the current page, and it creates none.
class ExportHost final : public QObject, public tova::ShellPort {
 public:
  ExportHost(QWebEngineProfile* profile, std::vector<tova::ExportJob> jobs, std::string format)
      : profile_(profile),
        jobs_(std::move(jobs)),
        format_(std::move(format)),
        bridgeTemplate_(bridgeTemplate()),
        timeoutSeconds_(timeoutSeconds()) {}

  ~ExportHost() override { shutdown(); }

  void attach(tova::Core* core) { core_ = core; }

  // Starts the first job; `done` runs once every job has ended.
  void start(std::function<void()> done) {
    done_ = std::move(done);
    next();
  }

  bool allWritten() const { return failures_ == 0; }

  void shutdown() {
    {
      std::lock_guard lock(uiQueueMutex_);
      uiQueueClosed_ = true;
      QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
    }
    dropPage();
    core_ = nullptr;
    // The pages dropped before go now, before the profile they belong to.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // ----- the port -----

  bool create_window(const tova::WindowOptions&) override { return false; }
  bool window_exists(const std::string& label) override { return view_ && label == label_; }
  std::vector<std::string> window_labels() override {
    if (!view_) return {};
    return {label_};
  }
  void emit_to(const std::string& label, std::string_view event, const json& payload) override {
    if (label == label_) emit_all(event, payload);
  }
  void emit_all(std::string_view event, const json& payload) override {
    if (bridge_) {
      bridge_->sendEvent(QString::fromUtf8(event.data(), qsizetype(event.size())),
                         jsonText(payload));
    }
  }
  void bring_forward(const std::string&) override {}
  void set_always_on_top(const std::string&, bool) override {}
  void request_close(const std::string&) override {}
  bool any_window_focused() override { return false; }
  std::optional<std::string> focused_window() override { return std::nullopt; }
  void focus_window(const std::string&) override {}
  std::optional<std::pair<int, int>> outer_position(const std::string&) override {
    return std::nullopt;
  }
  std::optional<double> scale_factor(const std::string&) override { return std::nullopt; }
  tova::Status install_application_menu(const std::string&) override {
    return tova::fail("a conversion has no menu");
  }
  bool set_window_menu(const std::string&, const std::string&) override { return false; }
  void run_on_ui_thread(std::function<void()> fn) override {
    std::lock_guard lock(uiQueueMutex_);
    if (uiQueueClosed_) return;
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
  }

 private:
  void next() {
    while (index_ < jobs_.size() && !jobs_[index_].error.empty()) {
      report(jobs_[index_], false, jobs_[index_].error);
      ++index_;
    }
    if (index_ >= jobs_.size()) {
      if (done_) QMetaObject::invokeMethod(this, done_, Qt::QueuedConnection);
      return;
    }
    startPage();
  }

  void report(const tova::ExportJob& job, bool ok, const std::string& error) {
    if (ok) {
      printLine(stdout, job.input + " -> " + job.output);
    } else {
      ++failures_;
      printLine(stderr, job.input + ": " + error);
    }
  }

  void startPage() {
    label_ = "export-" + std::to_string(index_ + 1);
    const quint64 generation = ++generation_;

    view_ = new QWebEngineView;
    view_->resize(kViewWidth, kViewHeight);
    auto* page = new ExportPage(profile_, view_);

    QWebEngineScript script;
    script.setName(QStringLiteral("tova-bridge"));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(bridgeScriptFor(bridgeTemplate_, label_));
    page->scripts().insert(script);

    bridge_ = new BridgeObject(
        [this, generation](const QString& name, const QString& argsJson,
                           BridgeObject::ReplyFn reply) {
          if (generation == generation_) handleCall(name, argsJson, std::move(reply));
        },
        view_);
    auto* channel = new QWebChannel(view_);
    channel->registerObject(QStringLiteral("tova"), bridge_);
    page->setWebChannel(channel);

    connect(page, &QWebEnginePage::renderProcessTerminated, this,
            [this, generation](QWebEnginePage::RenderProcessTerminationStatus, int) {
              if (generation == generation_) finish(false, "the page stopped before the end");
            });
    connect(page, &QWebEnginePage::loadFinished, this, [this, generation](bool ok) {
      if (!ok && generation == generation_) finish(false, "the page could not be loaded");
    });
    QTimer::singleShot(timeoutSeconds_ * 1000, this, [this, generation] {
      if (generation == generation_) {
        finish(false, "timed out after " + std::to_string(timeoutSeconds_) + " s");
      }
    });

    view_->setPage(page);
    // The offscreen platform shows nothing; shown, the page lays out and gets its frames.
    view_->show();
    view_->setUrl(pageUrl());
  }

  void handleCall(const QString& name, const QString& argsJson, BridgeObject::ReplyFn reply) {
    const tova::ExportJob& job = jobs_[index_];
    if (name == QLatin1String("shell:export-job")) {
      reply(true, jsonText({{"input", job.input}, {"output", job.output}, {"format", format_}}));
    } else if (name == QLatin1String("shell:export-done")) {
      reply(true, QStringLiteral("null"));
      const json args = json::parse(argsJson.toStdString(), nullptr, false);
      const bool ok = args.is_object() && args.value("ok", false) == true;
      std::string error = args.is_object() && args.value("error", json()).is_string()
                              ? args["error"].get<std::string>()
                              : std::string();
      if (!ok && error.empty()) error = "the conversion failed";
      finish(ok, std::move(error));
    } else if (name == QLatin1String("shell:open-url")) {
      reply(false, jsonText("a conversion opens no links"));
    } else if (name.startsWith(QLatin1String("shell:"))) {
      reply(true, QStringLiteral("null"));  // window operations: there is no window
    } else if (name == QLatin1String("print_webview")) {
      printPdf(std::move(reply));
    } else if (name == QLatin1String("app_icon_path") ||
               name == QLatin1String("take_window_file") ||
               name == QLatin1String("take_viewer_content")) {
      // The page learns its file from the job; the user's application folder is not touched.
      reply(true, QStringLiteral("null"));
    } else if (core_) {
      core_->dispatch(name.toStdString(), argsJson.toStdString(), label_,
                      [reply](const tova::CommandResult& r) {
                        reply(r.ok(), QString::fromStdString(tova::reply_text(r)));
                      });
    } else {
      reply(false, jsonText("the host is not ready"));
    }
  }

  // The page's print of a PDF job: the engine's vector PDF, written over the output at once
  // (the same guarded, atomic write as every export). Answers once the file is written.
  void printPdf(BridgeObject::ReplyFn reply) {
    const tova::ExportJob& job = jobs_[index_];
    if (format_ != "pdf" || !view_) {
      reply(false, jsonText("printing is not available in a conversion to " + format_));
      return;
    }
    const quint64 generation = generation_;
    const std::string output = job.output;
    const QPageLayout layout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF());
    view_->page()->printToPdf(
        [this, generation, output, reply](const QByteArray& pdf) {
          if (generation != generation_) return;
          if (pdf.isEmpty()) {
            reply(false, jsonText("the page could not be printed"));
            return;
          }
          const tova::files::JsonResult written =
              tova::files::write_file_at(output, std::string(pdf.constData(), pdf.size()));
          reply(written.ok(), written.ok() ? QStringLiteral("null") : jsonText(written.error));
        },
        layout);
  }

  void finish(bool ok, std::string error) {
    const tova::ExportJob& job = jobs_[index_];
    // The write errors of the file service name no path: the line names the output.
    if (!ok && error.find(job.output) == std::string::npos) error += " (" + job.output + ")";
    report(job, ok, error);
    dropPage();
    ++index_;
    // Out of the page's own call: the page goes first.
    QMetaObject::invokeMethod(
        this, [this] { next(); }, Qt::QueuedConnection);
  }

  void dropPage() {
    ++generation_;
    if (core_ && view_) core_->window_destroyed(label_);
    bridge_ = nullptr;
    if (view_) {
      view_->hide();
      view_->deleteLater();
      view_ = nullptr;
    }
  }

  QWebEngineProfile* profile_;
  std::vector<tova::ExportJob> jobs_;
  std::string format_;
  QString bridgeTemplate_;
  int timeoutSeconds_;
  tova::Core* core_ = nullptr;
  std::function<void()> done_;
  std::size_t index_ = 0;
  int failures_ = 0;
  quint64 generation_ = 0;
  std::string label_;
  QPointer<QWebEngineView> view_;
  QPointer<BridgeObject> bridge_;
  std::mutex uiQueueMutex_;
  bool uiQueueClosed_ = false;
};

// The engine's and the toolkit's notes (graphics back-end, sandbox) would mix with the
// lines that report the files: only the shell's own messages and real failures pass.
void quietMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  const bool ours = context.category && QByteArray(context.category).startsWith("tova.");
  if (!ours && type != QtCriticalMsg && type != QtFatalMsg) return;
  printLine(stderr, "tova: " + message.toStdString());
}

std::string currentFolder() {
  std::error_code ec;
  const std::filesystem::path cwd = std::filesystem::current_path(ec);
  return ec ? std::string() : cwd.string();
}

}  // namespace

int runHeadlessExport(int argc, char** argv, const std::vector<std::string>& args) {
  auto plan = tova::parse_export_args(args, currentFolder());
  if (!plan) {
    printLine(stderr, "tova: " + plan.error);
    printLine(stderr, std::string(tova::export_usage()));
    return tova::kExportBadArguments;
  }

  if (tova::Status folder = tova::prepare_export_folder(*plan); !folder) {
    for (tova::ExportJob& job : plan->jobs)
      if (job.error.empty()) job.error = folder.error;
  }
  // Nothing to convert: no engine is started to say so.
  const bool runnable = std::any_of(plan->jobs.begin(), plan->jobs.end(),
                                    [](const tova::ExportJob& job) { return job.error.empty(); });
  if (!runnable) {
    for (const tova::ExportJob& job : plan->jobs)
      printLine(stderr, job.input + ": " + job.error);
    return tova::kExportFileFailed;
  }

  // Never a window on any display, whatever the environment says.
  qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
  prepareWebEngineEnvironment();
  registerPageScheme();
  qInstallMessageHandler(quietMessages);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);

  // Off the record: no web storage, cache or cookies on disk, and none of the user's.
  auto* profile = new QWebEngineProfile(&app);
  auto* pages = new PageSchemeHandler(profile);
  profile->installUrlSchemeHandler(PageSchemeHandler::schemeName(), pages);

  bool allWritten = false;
  {
    ExportHost host(profile, std::move(plan->jobs), plan->format);
    tova::Core core(host);  // no dialogs: a conversion asks nothing
    host.attach(&core);
    pages->setTextSource(
        [&core](std::string_view token) { return core.text_tokens().take(token); });
    host.start([&app] { app.quit(); });
    app.exec();
    allWritten = host.allWritten();
    host.shutdown();
    core.begin_shutdown();
    pages->setTextSource({});
  }
  delete profile;
  return allWritten ? tova::kExportOk : tova::kExportFileFailed;
}
