#include <algorithm>
#include <set>

#include <gtest/gtest.h>

#include <tova/core.h>
#include <tova/menu/menu_model.h>

#include "call_support.h"
#include "files/test_support.h"

namespace tova {
namespace {

using nlohmann::json;
using testing::FakePort;
namespace menu = tova::menu;

TEST(LabelColumn, OnlyAnExactTwoByteCodeSelectsItsOwnColumn) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"en", "en"},    {"fr", "fr"},
      {"mn", "mn"},    {"ur", "ur"},
      {"zh", "zh"},    {"EN", "zh"},
      {"en-US", "zh"}, {"en ", "zh"},
      {" en", "zh"},   {"e", "zh"},
      {"", "zh"},      {"xx", "zh"},
      {"zh-TW", "zh"}, {std::string("en\0", 3), "zh"},
      {"Fr", "zh"},
  };
  for (const auto& [lang, column] : cases)
    EXPECT_EQ(menu::label_column(lang), column) << lang;
}

TEST(LabelTable, EveryLanguageHasEveryRow) {
  const auto& rows = menu::label_rows();
  ASSERT_EQ(rows.size(), 48u);
  EXPECT_EQ(std::set<std::string_view>(rows.begin(), rows.end()).size(), 48u);
  for (const menu::Language& lang : menu::languages()) {
    for (std::string_view row : rows) {
      const std::string& text = menu::label(lang.code, row);
      EXPECT_FALSE(text.empty()) << lang.code << " " << row;
      // Items that open a dialog say so with an ellipsis, in every language.
      const bool ellipsis = text.find("…") != std::string::npos;
      EXPECT_EQ(ellipsis, menu::label("en", row).find("…") != std::string::npos)
          << lang.code << " " << row << ": " << text;
      EXPECT_EQ(text.find('&'), std::string::npos) << "menus read & as a mnemonic";
    }
  }
}

TEST(LabelTable, FixedTexts) {
  const std::vector<std::pair<std::string, std::string>> ai_settings = {
      {"zh", "AI 设置"},       {"en", "AI Settings"},
      {"fr", "Paramètres AI"}, {"de", "AI-Einstellungen"},
      {"ru", "Настройки AI"},  {"it", "Impostazioni AI"},
      {"ja", "AI 設定"},       {"ko", "AI 설정"},
      {"es", "Ajustes de IA"}, {"pt", "Configurações de IA"},
      {"ar", "إعدادات AI"},    {"hi", "AI सेटिंग्स"},
      {"pa", "AI ਸੈਟਿੰਗਾਂ"},      {"vi", "Cài đặt AI"},
      {"id", "Pengaturan AI"}, {"ur", "AI ترتیبات"},
      {"mn", "AI тохиргоо"},
  };
  for (const auto& [code, text] : ai_settings)
    EXPECT_EQ(menu::label(code, "ai-settings"), text);

  // The English and Chinese columns, row by row.
  const std::vector<std::string> en = {"File",
                                       "Edit",
                                       "Format",
                                       "View",
                                       "Language",
                                       "Window",
                                       "Help",
                                       "New",
                                       "Open…",
                                       "Open Folder…",
                                       "Load Bibliography…",
                                       "Unload Bibliography",
                                       "Close Tab",
                                       "Save",
                                       "Save As…",
                                       "Convert to Markdown",
                                       "Convert to HTML",
                                       "Close Window",
                                       "Find",
                                       "Replace",
                                       "AI Settings",
                                       "Bold",
                                       "Italic",
                                       "Inline Code",
                                       "Link",
                                       "Heading 1",
                                       "Heading 2",
                                       "Heading 3",
                                       "Quote",
                                       "Bullet List",
                                       "Numbered List",
                                       "Task List",
                                       "Math Block",
                                       "Insert Image…",
                                       "Table",
                                       "Divider",
                                       "Toggle Dark/Light",
                                       "Toggle Sync Scroll",
                                       "Toggle Sidebar",
                                       "Split View",
                                       "Editor Only",
                                       "Preview Only",
                                       "Close Workspace",
                                       "Tova Introduction",
                                       "Tova Example…",
                                       "Citation Example…",
                                       "Mermaid Examples…",
                                       "Wikilink Example…"};
  const std::vector<std::string> zh = {"文件",
                                       "编辑",
                                       "格式",
                                       "视图",
                                       "语言",
                                       "窗口",
                                       "帮助",
                                       "新建",
                                       "打开…",
                                       "打开文件夹…",
                                       "加载文献库…",
                                       "卸载文献库",
                                       "关闭标签页",
                                       "保存",
                                       "另存为…",
                                       "转为 Markdown",
                                       "转为 HTML",
                                       "关闭窗口",
                                       "查找",
                                       "替换",
                                       "AI 设置",
                                       "加粗",
                                       "斜体",
                                       "行内代码",
                                       "链接",
                                       "标题 1",
                                       "标题 2",
                                       "标题 3",
                                       "引用",
                                       "无序列表",
                                       "有序列表",
                                       "任务列表",
                                       "公式块",
                                       "插入图片…",
                                       "表格",
                                       "分割线",
                                       "切换深色/浅色",
                                       "切换同步滚动",
                                       "切换侧栏",
                                       "左右分屏",
                                       "仅编辑",
                                       "仅预览",
                                       "关闭工作区",
                                       "Tova简介",
                                       "Tova 示例…",
                                       "文献引用示例…",
                                       "Mermaid 图示例…",
                                       "Wikilink 示例…"};
  const auto& rows = menu::label_rows();
  ASSERT_EQ(rows.size(), en.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(menu::label("en", rows[i]), en[i]) << rows[i];
    EXPECT_EQ(menu::label("zh", rows[i]), zh[i]) << rows[i];
  }
  EXPECT_THROW(menu::label("xx", "new"), std::runtime_error);
  EXPECT_THROW(menu::label("en", "no-such-row"), std::runtime_error);
}

// A submenu as one line: ids of ordinary items, "<n>" for standard item n, "|" for separators.
std::string outline(const menu::Submenu& m) {
  std::string out;
  for (const menu::Item& item : m.items) {
    if (!out.empty()) out += ' ';
    switch (item.kind) {
      case menu::Item::Kind::Action:
        out += item.id;
        break;
      case menu::Item::Kind::Standard:
        out += "<" + std::to_string(static_cast<int>(item.standard)) + ">";
        break;
      case menu::Item::Kind::Separator:
        out += '|';
        break;
    }
  }
  return out;
}

TEST(BuildMenuModel, StructureAndTexts) {
  const auto bar = menu::build_menu_model("en");
  std::vector<std::string> titles;
  for (const auto& m : bar)
    titles.push_back(m.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"Tova", "File", "Edit", "Format", "View", "Language",
                                              "Window", "Help"}));
  // Standard numbers: About 0, Hide 1, HideOthers 2, ShowAll 3, Quit 4, Undo 5, Redo 6, Cut 7,
  // Copy 8, Paste 9, SelectAll 10, Minimize 11, Maximize 12, Fullscreen 13.
  EXPECT_EQ(outline(bar[0]), "<0> | <1> <2> <3> | <4>");
  EXPECT_EQ(outline(bar[1]),
            "new open open-folder load-bib clear-bib close-file | save save-as | convert-md "
            "convert-html | close");
  EXPECT_EQ(outline(bar[2]), "<5> <6> | <7> <8> <9> <10> | find replace | ai-settings");
  EXPECT_EQ(outline(bar[3]),
            "bold italic code link | h1 h2 h3 | quote ul ol task | formula image table hr");
  EXPECT_EQ(outline(bar[4]),
            "toggle-theme sync-scroll toggle-sidebar | view-split view-editor view-preview | "
            "close-workspace");
  EXPECT_EQ(outline(bar[5]),
            "lang-zh lang-en lang-fr lang-de lang-ru lang-it lang-ja lang-ko lang-es lang-pt "
            "lang-ar lang-hi lang-pa lang-vi lang-id lang-ur lang-mn");
  EXPECT_EQ(outline(bar[6]), "<11> <12> | <13>");
  EXPECT_EQ(outline(bar[7]), "help | tova-example cite-example mermaid-example wiki-example");

  EXPECT_EQ(bar[1].items[8].text, "Save As…");
  EXPECT_EQ(bar[5].items[16].text, "Монгол (Кирилл)");
  for (const auto& m : bar) {
    for (const auto& item : m.items) {
      EXPECT_EQ(item.accelerator, item.id == "toggle-sidebar" ? "CmdOrCtrl+Shift+B" : "")
          << item.id;
      if (item.kind == menu::Item::Kind::Standard) {
        EXPECT_TRUE(item.text.empty());
      }
    }
  }
}

TEST(BuildMenuModel, OnlyTheLabelTableColumnChangesWithTheLanguage) {
  const auto zh = menu::build_menu_model("zh");
  for (const std::string lang : {"fr", "ja", "ar", "xx", "en-US"}) {
    const auto bar = menu::build_menu_model(lang);
    ASSERT_EQ(bar.size(), zh.size());
    EXPECT_EQ(bar[0].title, "Tova") << lang;
    for (std::size_t i = 0; i < bar.size(); ++i) {
      EXPECT_EQ(outline(bar[i]), outline(zh[i])) << lang;
      if (i == 5) {  // language names are the same in every language
        for (std::size_t j = 0; j < bar[i].items.size(); ++j) {
          EXPECT_EQ(bar[i].items[j].text, zh[i].items[j].text);
        }
      }
    }
  }
  EXPECT_EQ(menu::build_menu_model("fr")[1].title, "Fichier");
  EXPECT_EQ(menu::build_menu_model("fr")[1].items[0].text, "Nouveau");
  EXPECT_EQ(menu::build_menu_model("xx")[1].title, "文件");
  EXPECT_EQ(menu::build_menu_model("EN")[2].items.back().text, "AI 设置");
}

TEST(ForPlatform, DropsHideItemsOutsideMacOsWithoutDoubleSeparators) {
  const auto linux_bar = menu::for_platform(menu::build_menu_model("en"), false);
  EXPECT_EQ(outline(linux_bar[0]), "<0> | <4>");
  EXPECT_EQ(outline(linux_bar[2]), "<5> <6> | <7> <8> <9> <10> | find replace | ai-settings");
  EXPECT_EQ(outline(linux_bar[6]), "<11> <12> | <13>");
  const auto mac_bar = menu::for_platform(menu::build_menu_model("en"), true);
  EXPECT_EQ(outline(mac_bar[0]), "<0> | <1> <2> <3> | <4>");

  // Leading, trailing and doubled separators left by removed items go too.
  auto item = [](menu::Item::Kind kind, std::string id = {},
                 menu::Standard standard = menu::Standard::About) {
    menu::Item i;
    i.kind = kind;
    i.id = std::move(id);
    i.standard = standard;
    return i;
  };
  using K = menu::Item::Kind;
  menu::Submenu m{
      "x",
      {item(K::Standard, "", menu::Standard::Hide), item(K::Separator), item(K::Action, "a"),
       item(K::Separator), item(K::Standard, "", menu::Standard::ShowAll), item(K::Separator)}};
  EXPECT_EQ(outline(menu::for_platform({m}, false)[0]), "a");
}

class ChangeLanguageTest : public ::testing::Test {
 protected:
  ChangeLanguageTest() {
    port_.windows = {"main", "file-1", "mermaid-2", "ai-panel-3"};
    core_.state().main_slot_taken = true;
  }
  testing::Reply change(const std::string& lang) {
    return testing::call(core_, port_, "change_language", {{"lang", lang}}, "file-1");
  }

  FakePort port_;
  Core core_{port_};
};

TEST_F(ChangeLanguageTest, RebuildsDocumentAndViewerMenusAndTellsEveryWindow) {
  const auto r = change("fr");
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, nullptr);
  EXPECT_EQ(port_.app_menus, std::vector<std::string>{"fr"});
  using Menus = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(port_.window_menus, (Menus{{"main", "fr"}, {"file-1", "fr"}, {"mermaid-2", "fr"}}));
  EXPECT_EQ(core_.state().lang.get(), "fr");
  EXPECT_EQ(port_.sent, (std::vector<FakePort::Sent>{{"*", "lang-changed", "fr"}}));
}

TEST_F(ChangeLanguageTest, StoresAnUnknownCodeUnchanged) {
  EXPECT_TRUE(change("xx").ok);
  EXPECT_EQ(core_.state().lang.get(), "xx");
  EXPECT_EQ(port_.app_menus, std::vector<std::string>{"xx"});  // built from the Chinese column
  EXPECT_EQ(port_.sent, (std::vector<FakePort::Sent>{{"*", "lang-changed", "xx"}}));
}

TEST_F(ChangeLanguageTest, AMenuThatCannotBeBuiltChangesNothing) {
  port_.menu_error = "menu could not be built";
  const auto r = change("de");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "menu could not be built");
  EXPECT_EQ(core_.state().lang.get(), "zh");
  EXPECT_TRUE(port_.window_menus.empty());
  EXPECT_TRUE(port_.sent.empty());
}

TEST_F(ChangeLanguageTest, WindowsOpenedLaterUseTheNewLanguage) {
  test::TempDir dir;
  ASSERT_TRUE(change("ja").ok);
  core_.route_file(dir.file("a.md"));
  ASSERT_TRUE(testing::call(core_, port_, "open_viewer_window", {{"content", "<svg/>"}}).ok);
  ASSERT_TRUE(
      testing::call(core_, port_, "open_ai_panel", {{"payload", "{}"}, {"dark", false}}).ok);
  ASSERT_EQ(port_.created.size(), 3u);
  EXPECT_EQ(port_.created[0].menu_lang, "ja");          // file window: its own menu
  EXPECT_EQ(port_.created[1].menu_lang, "ja");          // viewer: the application menu
  EXPECT_EQ(port_.created[2].menu_lang, std::nullopt);  // AI panel: none
}

struct TargetCase {
  const char* why;
  std::optional<std::string> last_focused;
  std::optional<std::string> focused;
  std::string target;
};

TEST(MenuAction, GoesToTheLastFocusedElseTheFocusedElseMain) {
  const std::vector<TargetCase> cases = {
      {"last focused wins", "file-1", "mermaid-2", "file-1"},
      {"even when it has gone (the event is lost)", "file-9", "main", "file-9"},
      {"else the focused window", std::nullopt, "mermaid-2", "mermaid-2"},
      {"else main", std::nullopt, std::nullopt, "main"},
  };
  for (const TargetCase& c : cases) {
    FakePort port;
    port.windows = {"main", "file-1", "mermaid-2"};
    port.focused_label = c.focused;
    WindowState state;
    state.last_focused.set(c.last_focused);
    on_menu_action(state, port, "toggle-sidebar");
    EXPECT_EQ(port.sent, (std::vector<FakePort::Sent>{{c.target, "menu-action", "toggle-sidebar"}}))
        << c.why;
  }
}

TEST(MenuAction, FocusGainDecidesTheTarget) {
  FakePort port;
  Core core(port, CoreOptions{.delayer = std::make_unique<testing::ManualDelayer>()});
  core.focus_changed("file-1", true);
  core.focus_changed("file-1", false);
  core.focus_changed("main", true);  // opening main's menu gives main focus
  on_menu_action(core.state(), port, "lang-fr");
  EXPECT_EQ(port.sent, (std::vector<FakePort::Sent>{{"main", "menu-action", "lang-fr"}}));
}

}  // namespace
}  // namespace tova
