#pragma once

#include <QString>

#include "bridge_object.h"

class WebWindow;

// Operations a page performs on its own window ("shell:" names), on the UI thread.
void runWindowOp(WebWindow& window, const QString& name, const QString& argsJson,
                 const BridgeObject::ReplyFn& reply);
