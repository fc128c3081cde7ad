#include "bridge_object.h"

#include <QPointer>

namespace {
// Events kept for a page that has not connected yet; older ones are dropped beyond this.
constexpr int kMaxWaitingEvents = 1000;
}  // namespace

BridgeObject::BridgeObject(Handler handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler)) {}

void BridgeObject::sendEvent(const QString& name, const QString& payloadJson) {
  if (connected_) {
    emit event(name, payloadJson);
    return;
  }
  if (waitingEvents_.size() >= kMaxWaitingEvents) waitingEvents_.removeFirst();
  waitingEvents_.append({name, payloadJson});
}

void BridgeObject::call(int id, const QString& name, const QString& argsJson) {
  if (name == QLatin1String("shell:ready")) {
    ++document_;
    connected_ = true;
    emit documentConnected();
    const auto waiting = std::exchange(waitingEvents_, {});
    for (const auto& [eventName, payload] : waiting)
      emit event(eventName, payload);
    return;
  }
  QPointer<BridgeObject> self(this);
  const quint64 document = document_;
  handler_(name, argsJson, [self, document, id](bool ok, const QString& json) {
    if (self && self->document_ == document) emit self->reply(id, ok, json);
  });
}
