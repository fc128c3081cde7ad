#include "dialogs.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QMetaObject>
#include <QPixmap>
#include <QStringList>
#include <QWebEngineView>
#include <nlohmann/json.hpp>

#include <tova/dialogs.h>

#include "print.h"
#include "qt_shell.h"
#include "shell_log.h"

namespace {

QString toQString(const std::string& s) {
  return QString::fromStdString(s);
}

// "Markdown (*.md *.markdown)"; the extension "*" stands for any file.
QStringList nameFilters(const std::vector<tova::FileFilter>& filters) {
  QStringList out;
  for (const tova::FileFilter& f : filters) {
    QStringList patterns;
    for (const std::string& ext : f.extensions)
      patterns << (ext == "*" ? QStringLiteral("*") : QStringLiteral("*.") + toQString(ext));
    out << toQString(f.name) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
               QLatin1Char(')');
  }
  return out;
}

void configure(QFileDialog& dialog, const tova::FileDialogRequest& request) {
  using Kind = tova::FileDialogRequest::Kind;
  switch (request.kind) {
    case Kind::Save:
      dialog.setAcceptMode(QFileDialog::AcceptSave);
      dialog.setFileMode(QFileDialog::AnyFile);
      break;
    case Kind::Open:
      dialog.setAcceptMode(QFileDialog::AcceptOpen);
      dialog.setFileMode(QFileDialog::ExistingFile);
      break;
    case Kind::Folder:
      dialog.setAcceptMode(QFileDialog::AcceptOpen);
      dialog.setFileMode(QFileDialog::Directory);
      dialog.setOption(QFileDialog::ShowDirsOnly);
      break;
  }
  if (!request.filters.empty()) dialog.setNameFilters(nameFilters(request.filters));
  // The proposed name goes in as it is: no default suffix is added to what the user types.
  if (!request.file_name.empty()) dialog.selectFile(toQString(request.file_name));
}

}  // namespace

std::unique_ptr<DialogAnswers> DialogAnswers::fromEnvironment() {
  const QString path = qEnvironmentVariable(kEnvironmentVariable);
  if (path.isEmpty()) return nullptr;
  return std::make_unique<DialogAnswers>(path);
}

std::optional<QString> DialogAnswers::next() {
  QFile file(path_);
  if (!file.open(QIODevice::ReadOnly)) {
    qCWarning(lcShell) << "dialog answers: cannot read" << path_ << file.errorString();
    return std::nullopt;
  }
  QList<QByteArray> lines;
  for (QByteArray line : file.readAll().split('\n')) {
    line = line.trimmed();
    if (!line.isEmpty()) lines << line;
  }
  // No line left: cancel, and leave the next line (if one is added later) to the next use.
  if (used_ >= lines.size()) return std::nullopt;
  const QByteArray line = lines[used_++];
  const auto value = nlohmann::json::parse(line.begin(), line.end(), nullptr, false);
  if (value.is_string()) return QString::fromStdString(value.get<std::string>());
  if (!value.is_null() || value.is_discarded()) {
    qCWarning(lcShell) << "dialog answers: line" << used_ << "is neither a path nor null:" << line;
  }
  return std::nullopt;
}

QtDialogs::QtDialogs(QtShell& shell) : shell_(shell), answers_(DialogAnswers::fromEnvironment()) {}

QtDialogs::~QtDialogs() {
  shutdown();
}

void QtDialogs::show_file_dialog(const tova::FileDialogRequest& request, Answer answer) {
  std::lock_guard lock(mutex_);
  if (closed_) return;  // the answer is dropped: the command gets no result
  QMetaObject::invokeMethod(
      this,
      [this, request, answer = std::move(answer)]() mutable { show(request, std::move(answer)); },
      Qt::QueuedConnection);
}

void QtDialogs::show(const tova::FileDialogRequest& request, Answer answer) {
  if (answers_) {
    const std::optional<QString> path = answers_->next();
    answer(path ? std::optional<std::string>(path->toStdString()) : std::nullopt);
    return;
  }
  auto* dialog = new QFileDialog(QApplication::activeWindow());
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  configure(*dialog, request);
  connect(dialog, &QDialog::finished, dialog, [dialog, answer = std::move(answer)](int result) {
    const QStringList chosen = dialog->selectedFiles();
    if (result == QDialog::Accepted && !chosen.isEmpty()) {
      answer(chosen.first().toStdString());
    } else {
      answer(std::nullopt);
    }
  });
  open_.removeAll(nullptr);
  open_ << dialog;
  dialog->open();
}

tova::Status QtDialogs::print_window(const std::string& label) {
  WebWindow* window = shell_.window(label);
  QWebEngineView* view = window ? window->findChild<QWebEngineView*>() : nullptr;
  if (!view) return tova::fail("no window " + label);
  if (answers_) {
    if (const std::optional<QString> path = answers_->next()) printToPdfFile(view, *path);
    return tova::success();
  }
  showPrintDialog(view);
  return tova::success();
}

void QtDialogs::shutdown() {
  std::lock_guard lock(mutex_);
  if (closed_) return;
  closed_ = true;
  // Dialogs not shown yet, and those still open, take their answer functions with them.
  QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
  for (const QPointer<QFileDialog>& dialog : std::exchange(open_, {}))
    delete dialog.data();
}

QIcon applicationIcon() {
  const std::string_view png = tova::dialogs::app_icon_png();
  QPixmap pixmap;
  pixmap.loadFromData(reinterpret_cast<const uchar*>(png.data()), uint(png.size()), "PNG");
  return QIcon(pixmap);
}
