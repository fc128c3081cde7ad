#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QLockFile>
#include <QObject>
#include <QString>

class QLocalServer;

// One running instance per user and environment. A later launch hands its arguments and
// working directory to the running instance and exits. The socket and its lock live in
// XDG_RUNTIME_DIR, else in this user's private folder in the temp folder (tova-<uid>, mode
// 0700) under a name that includes HOME, so separate test environments never meet. When
// that folder is not private (another user's, a link), there is no guard: every launch
// starts an instance of its own.
class SingleInstance : public QObject {
  Q_OBJECT

 public:
  using LaunchFn =
      std::function<void(const std::vector<std::string>& argv, const std::string& cwd)>;

  SingleInstance();
  ~SingleInstance() override;

  // Works without an application object. True when a running instance took the launch;
  // otherwise this process holds the start-up lock until `listen` and should start. An
  // instance that is shutting down closes the connection without answering: that launch
  // starts too.
  bool handOver(const std::vector<std::string>& argv);

  // Becomes the running instance (needs the application object). Launches arrive on the UI
  // thread through `onLaunch`. False when the socket cannot be served; the app still runs.
  bool listen(LaunchFn onLaunch);

  // This process is ending: the socket goes at once, launches not yet answered are dropped
  // unanswered (so they start an instance of their own), and the start lock is held until
  // this object is destroyed, so a launch made meanwhile waits for the exit. Idempotent.
  void retire();

  // The socket's path; empty when there is no private folder for it.
  static QString serverName();

 private:
  void receive();
  // One launch message: hands its arguments and working directory to `onLaunch`.
  void take(const QByteArray& line);

  std::unique_ptr<QLockFile> startLock_;
  QLocalServer* server_ = nullptr;
  bool retired_ = false;
  LaunchFn onLaunch_;
};
