#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include <tova/shell_port.h>
#include <tova/window_state.h>

namespace tova::menu {

// Items of the shell's own kind: they act natively and keep the shell's own text in every
// language.
enum class Standard {
  About,
  Hide,
  HideOthers,
  ShowAll,
  Quit,
  Undo,
  Redo,
  Cut,
  Copy,
  Paste,
  SelectAll,
  Minimize,
  Maximize,
  Fullscreen,
};

struct Item {
  enum class Kind { Action, Standard, Separator };

  Kind kind = Kind::Separator;
  std::string id;                       // Action: the payload of "menu-action"
  std::string text;                     // Action: from the label table
  Standard standard = Standard::About;  // Standard only
  std::string accelerator;              // "CmdOrCtrl+Shift+B" style; empty for none
};

struct Submenu {
  std::string title;
  std::vector<Item> items;
};

struct Language {
  std::string_view code;
  std::string_view name;  // the language's own name, the same in every interface language
};

inline constexpr std::string_view kLanguageItemPrefix = "lang-";

// The Language submenu's languages, in menu order.
const std::array<Language, 17>& languages();

// The row keys of the label table: the seven submenu titles ("menu-file" ...), then the item
// ids in menu order.
const std::vector<std::string_view>& label_rows();

// The label column `lang` selects: its own only for an exact two-byte code of one of the
// translated languages; anything else (including "zh", "EN", "en-US") selects "zh".
std::string_view label_column(std::string_view lang);

// A text of the label table. Throws std::runtime_error when the table lacks it.
const std::string& label(std::string_view column, std::string_view row);

// The whole menu bar for `lang`, submenus and items in menu order, with every standard item.
// Throws std::runtime_error when the label table cannot be read.
std::vector<Submenu> build_menu_model(std::string_view lang);

// Leaves out the standard items that mean nothing outside macOS (Hide, Hide Others, Show
// All), and the separators that would then stand doubled or at either end of a submenu.
std::vector<Submenu> for_platform(std::vector<Submenu> menu, bool mac);

}  // namespace tova::menu

namespace tova {

// A chosen ordinary item: "menu-action" with its id goes to the last-focused window, else to
// the window that has focus, else to "main". Runs on the UI thread.
void on_menu_action(WindowState& state, ShellPort& port, const std::string& id);

}  // namespace tova
