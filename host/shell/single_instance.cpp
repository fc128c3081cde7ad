#include "single_instance.h"

#include <atomic>
#include <filesystem>
#include <utility>

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <tova/command_table.h>
#include <tova/files/host_folders.h>
#include <tova/identity.h>
#include <tova/utf8.h>

namespace {

constexpr int kHandOverTimeoutMs = 800;
// How long a launch waits for the running instance to answer that it took the launch.
constexpr int kAnswerTimeoutMs = 5000;
constexpr qint64 kMaxMessageBytes = 4 * 1024 * 1024;
// A launch message is one line of JSON; the running instance answers with one line.
constexpr char kTakenAnswer[] = "ok\n";

// The folder of the socket and its lock: XDG_RUNTIME_DIR (the user's own by definition),
// else this user's private folder in the temporary folder, since a name in the shared
// temporary folder itself could be taken, or linked elsewhere, by another user. Empty when
// that folder cannot be used (it is someone else's, a link, open to others): the process
// then runs without the single-instance guard rather than not at all.
QString runtimeDir() {
  const QByteArray xdg = qgetenv("XDG_RUNTIME_DIR");
  if (!xdg.isEmpty() && QDir(QString::fromLocal8Bit(xdg)).exists())
    return QString::fromLocal8Bit(xdg);
  const std::filesystem::path folder =
      tova::files::private_folder_in(tova::files::shared_temp_folder());
  if (auto ready = tova::files::ensure_private_folder(folder); !ready) {
    static std::atomic<bool> warned{false};
    if (!warned.exchange(true)) {
      qWarning(
          "tova: running without the single-instance guard, no private folder for its "
          "socket: %s",
          ready.error.c_str());
    }
    return {};
  }
  return QString::fromStdString(folder.string());
}

QByteArray launchMessage(const std::vector<std::string>& argv) {
  // Only valid UTF-8 arguments can travel as JSON text; the others would be ignored by the
  // running instance anyway. The program path keeps its place so that positions line up.
  nlohmann::json args = nlohmann::json::array();
  for (std::size_t i = 0; i < argv.size(); ++i) {
    if (i == 0) {
      args.push_back(tova::to_valid_utf8(argv[0]));
    } else if (tova::is_valid_utf8(argv[i])) {
      args.push_back(argv[i]);
    }
  }
  std::error_code ec;
  const std::string cwd = std::filesystem::current_path(ec).string();
  const nlohmann::json message = {{"argv", args}, {"cwd", tova::to_valid_utf8(cwd)}};
  return QByteArray::fromStdString(tova::to_json_text(message));
}

}  // namespace

SingleInstance::SingleInstance() = default;

SingleInstance::~SingleInstance() = default;

QString SingleInstance::serverName() {
  const QString base = QString::fromUtf8(tova::kAppIdentifier.data(), tova::kAppIdentifier.size()) +
                       QStringLiteral("-%1").arg(::getuid());
  QString name = base;
  if (qgetenv("XDG_RUNTIME_DIR").isEmpty()) {
    const QByteArray home = qgetenv("HOME");
    name += QLatin1Char('-') +
            QString::fromLatin1(
                QCryptographicHash::hash(home, QCryptographicHash::Sha1).toHex().left(12));
  }
  const QString dir = runtimeDir();
  if (dir.isEmpty()) return {};
  return QDir(dir).filePath(name + QStringLiteral(".sock"));
}

bool SingleInstance::handOver(const std::vector<std::string>& argv) {
  if (serverName().isEmpty()) return false;
  // Two launches at once must not both become the running instance: the one holding the
  // lock checks for a server and, finding none, keeps the lock until it listens.
  startLock_ = std::make_unique<QLockFile>(serverName() + QStringLiteral(".lock"));
  startLock_->setStaleLockTime(0);                     // only a dead holder makes the lock stale
  if (!startLock_->tryLock(5000)) startLock_.reset();  // unusable: carry on without it

  QLocalSocket socket;
  socket.connectToServer(serverName());
  if (!socket.waitForConnected(kHandOverTimeoutMs)) return false;

  socket.write(launchMessage(argv) + '\n');
  socket.flush();
  while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(kHandOverTimeoutMs)) {
  }
  // An instance that is shutting down closes the connection without answering: then this
  // process starts instead. One too busy to answer in time has the launch all the same.
  QByteArray answer;
  while (!answer.contains('\n') && socket.waitForReadyRead(kAnswerTimeoutMs))
    answer += socket.readAll();
  answer += socket.readAll();
  if (!answer.contains('\n') && socket.error() != QLocalSocket::SocketTimeoutError) return false;

  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState)
    socket.waitForDisconnected(kHandOverTimeoutMs);
  startLock_.reset();
  return true;
}

bool SingleInstance::listen(LaunchFn onLaunch) {
  if (serverName().isEmpty()) return false;
  onLaunch_ = std::move(onLaunch);
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  QLocalServer::removeServer(serverName());  // a socket left by an instance that was killed
  const bool ok = server_->listen(serverName());
  if (!ok) {
    qWarning("tova: single-instance socket %s: %s", qPrintable(serverName()),
             qPrintable(server_->errorString()));
  }
  connect(server_, &QLocalServer::newConnection, this, &SingleInstance::receive);
  startLock_.reset();
  return ok;
}

void SingleInstance::retire() {
  if (retired_) return;
  retired_ = true;
  onLaunch_ = nullptr;
  // Without waiting: a launch holding the lock now is talking to this server, and gets its
  // answer (none) below.
  if (const QString name = serverName(); !name.isEmpty()) {
    startLock_ = std::make_unique<QLockFile>(name + QStringLiteral(".lock"));
    startLock_->setStaleLockTime(0);
    if (!startLock_->tryLock(0)) startLock_.reset();
  }
  // Deleting the server removes its socket file and closes the connections it accepted.
  delete std::exchange(server_, nullptr);
}

void SingleInstance::receive() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QLocalSocket::readyRead, socket, [this, socket, buffer] {
      if (buffer->contains('\n')) return;  // taken already
      buffer->append(socket->readAll());
      if (buffer->size() > kMaxMessageBytes) return socket->abort();
      const qsizetype end = buffer->indexOf('\n');
      if (end < 0) return;
      const QPointer<QLocalSocket> alive(socket);
      take(buffer->left(end));
      if (!alive) return;  // the launch began this process's shutdown
      socket->write(kTakenAnswer);
      socket->flush();
      socket->disconnectFromServer();
    });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
  }
}

void SingleInstance::take(const QByteArray& line) {
  const auto message = nlohmann::json::parse(line.toStdString(), nullptr, false);
  if (!message.is_object()) return;
  std::vector<std::string> argv;
  if (auto it = message.find("argv"); it != message.end() && it->is_array()) {
    for (const auto& arg : *it)
      argv.push_back(arg.is_string() ? arg.get<std::string>() : "");
  }
  std::string cwd;
  if (auto it = message.find("cwd"); it != message.end() && it->is_string())
    cwd = it->get<std::string>();
  if (onLaunch_) onLaunch_(argv, cwd);
}
