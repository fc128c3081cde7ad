#pragma once

#include <QString>

#include "bridge_object.h"

// API keys in the platform's protected per-user store (the Secret Service on Linux, the
// credential store on Windows), one entry per name under the service "Tova". Operations
// answer asynchronously through `reply`: "shell:secret-get" {name} gives the text or null
// when there is no entry, "shell:secret-set" {name, value} and "shell:secret-delete" {name}
// give null once the store confirmed. A store that cannot be reached fails with its own
// message; there is no plain-text fallback. Values never reach a log.
bool isSecretOp(const QString& name);
void runSecretOp(const QString& name, const QString& argsJson, const BridgeObject::ReplyFn& reply);
