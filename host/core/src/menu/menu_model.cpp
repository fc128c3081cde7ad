// The menu's structure and its label table. The table is JSON embedded at build time and
// read once, on first use.
#include <map>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include <tova/identity.h>
#include <tova/menu/menu_model.h>

namespace tova::menu {

namespace detail {
extern const std::string_view kMenuLabelsJson;
}  // namespace detail

namespace {

using Table = std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>>;

constexpr std::string_view kChinese = "zh";
constexpr std::string_view kSidebarAccelerator = "CmdOrCtrl+Shift+B";

// One entry of the structure: an ordinary item (its id), a standard item, or a separator.
struct Entry {
  Item::Kind kind;
  std::string_view id;
  Standard standard = Standard::About;
};

constexpr Entry A(std::string_view id) {
  return {Item::Kind::Action, id};
}
constexpr Entry S(Standard s) {
  return {Item::Kind::Standard, {}, s};
}
constexpr Entry kSep{Item::Kind::Separator, {}};

struct SubmenuEntry {
  std::string_view title_row;  // empty: the product name, the same in every language
  std::vector<Entry> items;
  bool languages = false;  // the Language submenu: its items come from languages()
};

const std::vector<SubmenuEntry>& structure() {
  using enum Standard;
  static const std::vector<SubmenuEntry> menus = {
      {"", {S(About), kSep, S(Hide), S(HideOthers), S(ShowAll), kSep, S(Quit)}},
      {"menu-file",
       {A("new"), A("open"), A("open-folder"), A("load-bib"), A("clear-bib"), A("close-file"), kSep,
        A("save"), A("save-as"), kSep, A("convert-md"), A("convert-html"), kSep, A("close")}},
      {"menu-edit",
       {S(Undo), S(Redo), kSep, S(Cut), S(Copy), S(Paste), S(SelectAll), kSep, A("find"),
        A("replace"), kSep, A("ai-settings")}},
      {"menu-format",
       {A("bold"), A("italic"), A("code"), A("link"), kSep, A("h1"), A("h2"), A("h3"), kSep,
        A("quote"), A("ul"), A("ol"), A("task"), kSep, A("formula"), A("image"), A("table"),
        A("hr")}},
      {"menu-view",
       {A("toggle-theme"), A("sync-scroll"), A("toggle-sidebar"), kSep, A("view-split"),
        A("view-editor"), A("view-preview"), kSep, A("close-workspace")}},
      {"menu-language", {}, true},
      {"menu-window", {S(Minimize), S(Maximize), kSep, S(Fullscreen)}},
      {"menu-help",
       {A("help"), kSep, A("tova-example"), A("cite-example"), A("mermaid-example"),
        A("wiki-example")}},
  };
  return menus;
}

const Table& table() {
  // A failed parse throws out of the initialiser, so the next call tries again.
  static const Table labels = [] {
    const auto doc = nlohmann::json::parse(detail::kMenuLabelsJson);
    return doc.get<Table>();
  }();
  return labels;
}

}  // namespace

const std::array<Language, 17>& languages() {
  static constexpr std::array<Language, 17> all = {{
      {"zh", "中文"},
      {"en", "English"},
      {"fr", "Français"},
      {"de", "Deutsch"},
      {"ru", "Русский"},
      {"it", "Italiano"},
      {"ja", "日本語"},
      {"ko", "한국어"},
      {"es", "Español"},
      {"pt", "Português"},
      {"ar", "العربية"},
      {"hi", "हिन्दी"},
      {"pa", "ਪੰਜਾਬੀ"},
      {"vi", "Tiếng Việt"},
      {"id", "Bahasa Indonesia"},
      {"ur", "اردو"},
      {"mn", "Монгол (Кирилл)"},
  }};
  return all;
}

const std::vector<std::string_view>& label_rows() {
  static const std::vector<std::string_view> rows = [] {
    std::vector<std::string_view> out;
    for (const SubmenuEntry& menu : structure()) {
      if (!menu.title_row.empty()) out.push_back(menu.title_row);
    }
    for (const SubmenuEntry& menu : structure()) {
      for (const Entry& e : menu.items) {
        if (e.kind == Item::Kind::Action) out.push_back(e.id);
      }
    }
    return out;
  }();
  return rows;
}

std::string_view label_column(std::string_view lang) {
  if (lang.size() != 2) return kChinese;
  for (const Language& l : languages()) {
    if (l.code == lang) return l.code;
  }
  return kChinese;
}

const std::string& label(std::string_view column, std::string_view row) {
  const Table& labels = table();
  auto col = labels.find(column);
  if (col == labels.end()) {
    throw std::runtime_error("menu label table has no column " + std::string(column));
  }
  auto text = col->second.find(row);
  if (text == col->second.end()) {
    throw std::runtime_error("menu label table has no text for " + std::string(row) + " in " +
                             std::string(column));
  }
  return text->second;
}

std::vector<Submenu> build_menu_model(std::string_view lang) {
  const std::string_view column = label_column(lang);
  std::vector<Submenu> menus;
  for (const SubmenuEntry& entry : structure()) {
    Submenu menu;
    menu.title =
        entry.title_row.empty() ? std::string(kProductName) : label(column, entry.title_row);
    if (entry.languages) {
      for (const Language& l : languages()) {
        Item item;
        item.kind = Item::Kind::Action;
        item.id = std::string(kLanguageItemPrefix) + std::string(l.code);
        item.text = std::string(l.name);
        menu.items.push_back(std::move(item));
      }
    }
    for (const Entry& e : entry.items) {
      Item item;
      item.kind = e.kind;
      if (e.kind == Item::Kind::Action) {
        item.id = std::string(e.id);
        item.text = label(column, e.id);
        if (e.id == "toggle-sidebar") item.accelerator = std::string(kSidebarAccelerator);
      } else if (e.kind == Item::Kind::Standard) {
        item.standard = e.standard;
      }
      menu.items.push_back(std::move(item));
    }
    menus.push_back(std::move(menu));
  }
  return menus;
}

namespace {

bool macos_only(const Item& item) {
  if (item.kind != Item::Kind::Standard) return false;
  return item.standard == Standard::Hide || item.standard == Standard::HideOthers ||
         item.standard == Standard::ShowAll;
}

}  // namespace

std::vector<Submenu> for_platform(std::vector<Submenu> menus, bool mac) {
  if (mac) return menus;
  for (Submenu& menu : menus) {
    std::vector<Item> kept;
    for (Item& item : menu.items) {
      if (macos_only(item)) continue;
      const bool separator = item.kind == Item::Kind::Separator;
      if (separator && (kept.empty() || kept.back().kind == Item::Kind::Separator)) continue;
      kept.push_back(std::move(item));
    }
    while (!kept.empty() && kept.back().kind == Item::Kind::Separator)
      kept.pop_back();
    menu.items = std::move(kept);
  }
  return menus;
}

}  // namespace tova::menu
