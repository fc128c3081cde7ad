#pragma once

#include <functional>
#include <string>

#include <QString>

#include <tova/menu/menu_model.h>

class QMenuBar;
class QWidget;

struct MenuHandlers {
  // An ordinary item was chosen; `id` is what "menu-action" carries.
  std::function<void(const std::string& id)> action;
  // A standard item was chosen in the menu bar of `window`.
  std::function<void(tova::menu::Standard item, QWidget* window)> standard;
};

// A fresh menu bar for `lang` (never shared between windows); nullptr, with the reason in
// `error`, when it cannot be built. Each action's data() names it: the item's id, or
// "standard:" and the standard item's name.
QMenuBar* build_menu(const std::string& lang, const MenuHandlers& handlers, QString* error);

// The name of a standard item in action data ("undo", "select-all", ...).
QString standardItemName(tova::menu::Standard item);
