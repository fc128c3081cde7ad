#include "secret_store.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <qt6keychain/keychain.h>

#include <tova/command_table.h>

namespace {

const QString kService = QStringLiteral("Tova");
// Entry names are short identifiers made by the page; anything longer is a mistake.
constexpr int kMaxNameLength = 200;

const QLatin1String kGet("shell:secret-get");
const QLatin1String kSet("shell:secret-set");
const QLatin1String kDelete("shell:secret-delete");

QString jsonString(const QString& text) {
  return QString::fromStdString(tova::to_json_text(text.toStdString()));
}

QString failureText(const QKeychain::Job& job) {
  QString detail = job.errorString().trimmed();
  if (detail.isEmpty()) detail = QStringLiteral("error %1").arg(int(job.error()));
  return QStringLiteral("the secret store failed: %1").arg(detail);
}

// Reads a string key; on failure replies with the bridge's wording and answers false.
bool readString(const QString& op, const QJsonObject& args, const char* key, QString& out,
                const BridgeObject::ReplyFn& reply) {
  const QJsonValue v = args.value(QLatin1String(key));
  if (v.isUndefined()) {
    reply(false,
          jsonString(
              QStringLiteral("invalid args for command %1: missing required key %2").arg(op, key)));
    return false;
  }
  if (!v.isString()) {
    reply(false,
          jsonString(
              QStringLiteral("invalid args for command %1: key %2 must be string").arg(op, key)));
    return false;
  }
  out = v.toString();
  return true;
}

void startJob(QKeychain::Job* job, const QString& name) {
  job->setAutoDelete(true);
  job->setInsecureFallback(false);
  job->setKey(name);
  job->start();
}

}  // namespace

bool isSecretOp(const QString& name) {
  return name == kGet || name == kSet || name == kDelete;
}

void runSecretOp(const QString& name, const QString& argsJson, const BridgeObject::ReplyFn& reply) {
  const QJsonObject args = QJsonDocument::fromJson(argsJson.toUtf8()).object();
  QString entry;
  if (!readString(name, args, "name", entry, reply)) return;
  if (entry.isEmpty() || entry.size() > kMaxNameLength) {
    reply(false, jsonString(QStringLiteral("invalid args for command %1: key name must be a "
                                           "non-empty string of at most %2 characters")
                                .arg(name)
                                .arg(kMaxNameLength)));
    return;
  }

  if (name == kGet) {
    auto* job = new QKeychain::ReadPasswordJob(kService);
    QObject::connect(job, &QKeychain::Job::finished, job, [reply](QKeychain::Job* done) {
      auto* read = static_cast<QKeychain::ReadPasswordJob*>(done);
      if (done->error() == QKeychain::NoError) {
        reply(true, jsonString(read->textData()));
      } else if (done->error() == QKeychain::EntryNotFound) {
        reply(true, QStringLiteral("null"));
      } else {
        reply(false, jsonString(failureText(*done)));
      }
    });
    startJob(job, entry);
  } else if (name == kSet) {
    QString value;
    if (!readString(name, args, "value", value, reply)) return;
    auto* job = new QKeychain::WritePasswordJob(kService);
    job->setTextData(value);
    QObject::connect(job, &QKeychain::Job::finished, job, [reply](QKeychain::Job* done) {
      if (done->error() == QKeychain::NoError)
        reply(true, QStringLiteral("null"));
      else
        reply(false, jsonString(failureText(*done)));
    });
    startJob(job, entry);
  } else {
    auto* job = new QKeychain::DeletePasswordJob(kService);
    QObject::connect(job, &QKeychain::Job::finished, job, [reply](QKeychain::Job* done) {
      // Nothing to delete is what deleting wanted.
      if (done->error() == QKeychain::NoError || done->error() == QKeychain::EntryNotFound)
        reply(true, QStringLiteral("null"));
      else
        reply(false, jsonString(failureText(*done)));
    });
    startJob(job, entry);
  }
}
