#include "menu_bar.h"

#include <exception>

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

namespace {

using tova::menu::Item;
using tova::menu::Standard;

struct StandardInfo {
  const char* name;
  const char* text;  // the shell's own text, the same in every language
};

StandardInfo standardInfo(Standard item) {
  switch (item) {
    case Standard::About:
      return {"about", "About Tova"};
    case Standard::Hide:
      return {"hide", "Hide Tova"};
    case Standard::HideOthers:
      return {"hide-others", "Hide Others"};
    case Standard::ShowAll:
      return {"show-all", "Show All"};
    case Standard::Quit:
      return {"quit", "Quit Tova"};
    case Standard::Undo:
      return {"undo", "Undo"};
    case Standard::Redo:
      return {"redo", "Redo"};
    case Standard::Cut:
      return {"cut", "Cut"};
    case Standard::Copy:
      return {"copy", "Copy"};
    case Standard::Paste:
      return {"paste", "Paste"};
    case Standard::SelectAll:
      return {"select-all", "Select All"};
    case Standard::Minimize:
      return {"minimize", "Minimize"};
    case Standard::Maximize:
      return {"maximize", "Maximize"};
    case Standard::Fullscreen:
      return {"fullscreen", "Fullscreen"};
  }
  return {"unknown", ""};
}

// Menus read "&" as the mark of a mnemonic; labels mean it literally.
QString literal(const std::string& text) {
  return QString::fromStdString(text).replace(QLatin1Char('&'), QLatin1String("&&"));
}

QKeySequence accelerator(const std::string& text) {
  QString keys = QString::fromStdString(text);
  keys.replace(QLatin1String("CmdOrCtrl"), QLatin1String("Ctrl"));  // Qt's Ctrl is Cmd on macOS
  return QKeySequence::fromString(keys, QKeySequence::PortableText);
}

QAction* addItem(QMenu* menu, QMenuBar* bar, const Item& item, const MenuHandlers& handlers) {
  if (item.kind == Item::Kind::Separator) return menu->addSeparator();
  if (item.kind == Item::Kind::Action) {
    QAction* action = menu->addAction(literal(item.text));
    action->setData(QString::fromStdString(item.id));
    action->setMenuRole(QAction::NoRole);
    if (!item.accelerator.empty()) action->setShortcut(accelerator(item.accelerator));
    QObject::connect(action, &QAction::triggered, bar, [onAction = handlers.action, id = item.id] {
      if (onAction) onAction(id);
    });
    return action;
  }
  const StandardInfo info = standardInfo(item.standard);
  QAction* action = menu->addAction(QString::fromUtf8(info.text));
  action->setData(QStringLiteral("standard:") + QLatin1String(info.name));
  action->setMenuRole(item.standard == Standard::About  ? QAction::AboutRole
                      : item.standard == Standard::Quit ? QAction::QuitRole
                                                        : QAction::NoRole);
  QPointer<QMenuBar> owner(bar);
  QObject::connect(action, &QAction::triggered, bar,
                   [onStandard = handlers.standard, which = item.standard, owner] {
                     if (onStandard && owner) onStandard(which, owner->window());
                   });
  return action;
}

}  // namespace

QString standardItemName(Standard item) {
  return QLatin1String(standardInfo(item).name);
}

QMenuBar* build_menu(const std::string& lang, const MenuHandlers& handlers, QString* error) {
  std::vector<tova::menu::Submenu> model;
  try {
    // Hide, Hide Others and Show All belong to macOS, whose platform plugin adds its own to
    // the application menu; elsewhere they mean nothing.
    model = tova::menu::for_platform(tova::menu::build_menu_model(lang), /*mac=*/false);
  } catch (const std::exception& e) {
    if (error) *error = QStringLiteral("菜单构建失败: ") + QString::fromUtf8(e.what());
    return nullptr;
  }
  auto* bar = new QMenuBar;
  for (const tova::menu::Submenu& submenu : model) {
    QMenu* menu = bar->addMenu(literal(submenu.title));
    for (const Item& item : submenu.items)
      addItem(menu, bar, item, handlers);
  }
  return bar;
}
