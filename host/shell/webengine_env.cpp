/*
 * Sets Chromium's sandbox switch for an effective root user, keeping any existing value.
 */
#include "webengine_env.h"

#include <QByteArray>
#include <QtGlobal>
#include <unistd.h>

void prepareWebEngineEnvironment() {
  if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", QByteArrayLiteral("1"));
  }
}
