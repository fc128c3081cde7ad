#pragma once

#include <QString>

#include "bridge_object.h"

class WebWindow;

// Operations for the end-to-end tests, named "shell:test-...", on the calling page's own
// window. They answer only when the process runs with TOVA_TEST_HOOKS=1; otherwise such names
// are unknown like any other.
bool testHooksEnabled();

// "shell:test-window": the window's native state (title, menu bar texts, colours, geometry,
// always-on-top). "shell:test-menu-trigger" {item}: chooses the menu item whose action data
// is `item` ("toggle-sidebar", "standard:quit"), as a click would; answers whether it exists.
// "shell:test-drop" {paths}: drops those local files on the window's view as a drag from
// another program would; answers whether the view took the drop.
void runTestHook(WebWindow& window, const QString& name, const QString& argsJson,
                 const BridgeObject::ReplyFn& reply);
