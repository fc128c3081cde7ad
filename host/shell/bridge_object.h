#pragma once

#include <functional>

#include <QObject>
#include <QString>
#include <QVector>

// The object published to the page as "tova" on its web channel. It passes strings only and
// knows no command: calls go to `Handler`, replies and events come back as signals.
// Events sent before the page's bridge has connected wait here until it has. Each document
// announces itself with "shell:ready"; replies still owed to an earlier document are dropped.
class BridgeObject : public QObject {
  Q_OBJECT

 public:
  using ReplyFn = std::function<void(bool ok, const QString& json)>;
  using Handler = std::function<void(const QString& name, const QString& argsJson, ReplyFn reply)>;

  BridgeObject(Handler handler, QObject* parent);

  void sendEvent(const QString& name, const QString& payloadJson);

 public slots:
  void call(int id, const QString& name, const QString& argsJson);

 signals:
  void reply(int id, bool ok, const QString& json);
  void event(const QString& name, const QString& payloadJson);
  // A new document's bridge has connected.
  void documentConnected();

 private:
  Handler handler_;
  quint64 document_ = 0;
  bool connected_ = false;
  QVector<QPair<QString, QString>> waitingEvents_;
};
