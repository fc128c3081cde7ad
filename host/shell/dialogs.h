#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <QIcon>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <tova/dialog_port.h>

class QFileDialog;
class QtShell;

// Answers for dialogs and prints read from a file instead of asking the user, for automated
// tests: each use takes the file's next line, a JSON value. A string is the chosen path;
// null, a line that is not a string, or no line left cancels. The file is read again on
// every use, so a test may append lines while the application runs.
class DialogAnswers {
 public:
  static constexpr const char* kEnvironmentVariable = "TOVA_TEST_DIALOG_ANSWERS";

  // From the environment variable; none when it is unset or empty.
  static std::unique_ptr<DialogAnswers> fromEnvironment();

  explicit DialogAnswers(QString path) : path_(std::move(path)) {}
  std::optional<QString> next();

 private:
  QString path_;
  int used_ = 0;
};

// The platform's file dialogs and printing for the core. A dialog opens window-modal over the
// active window and answers when it closes; with DialogAnswers in the environment, no dialog
// appears and the answers come from that file.
class QtDialogs final : public QObject, public tova::DialogPort {
  Q_OBJECT

 public:
  explicit QtDialogs(QtShell& shell);
  ~QtDialogs() override;

  void show_file_dialog(const tova::FileDialogRequest& request, Answer answer) override;
  tova::Status print_window(const std::string& label) override;

  // Closes open dialogs and refuses new ones; commands still waiting get no result. Called
  // once the event loop has ended, before the core goes, so that no worker waits for ever.
  void shutdown();

 private:
  void show(const tova::FileDialogRequest& request, Answer answer);

  QtShell& shell_;
  std::unique_ptr<DialogAnswers> answers_;
  QList<QPointer<QFileDialog>> open_;
  std::mutex mutex_;  // guards closed_ against workers asking for dialogs
  bool closed_ = false;
};

// The application icon compiled into the core.
QIcon applicationIcon();
