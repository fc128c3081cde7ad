// The native menu under the offscreen platform: texts per language, the accelerator, and
// the standard items doing their native job.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include "event_loop.h"
#include "menu_bar.h"
#include "menu_standard.h"

namespace {

using tova::menu::Standard;

using tova::shelltest::processUntil;

struct Chosen {
  std::vector<std::string> ids;
  std::vector<Standard> standard;
  MenuHandlers handlers() {
    return {[this](const std::string& id) { ids.push_back(id); },
            [this](Standard item, QWidget*) { standard.push_back(item); }};
  }
};

std::unique_ptr<QMenuBar> menuFor(const std::string& lang, Chosen& chosen) {
  QString error;
  std::unique_ptr<QMenuBar> bar(build_menu(lang, chosen.handlers(), &error));
  EXPECT_TRUE(bar) << error.toStdString();
  return bar;
}

QStringList titles(const QMenuBar& bar) {
  QStringList out;
  for (QAction* a : bar.actions())
    out << a->text();
  return out;
}

// A submenu's texts, "-" for separators.
QStringList texts(const QMenuBar& bar, int menu) {
  QStringList out;
  for (QAction* a : bar.actions().at(menu)->menu()->actions())
    out << (a->isSeparator() ? "-" : a->text());
  return out;
}

QStringList standardTexts(const QMenuBar& bar) {
  QStringList out;
  for (QAction* top : bar.actions()) {
    for (QAction* a : top->menu()->actions()) {
      if (a->data().toString().startsWith("standard:")) out << a->text();
    }
  }
  return out;
}

QAction* item(const QMenuBar& bar, const QString& data) {
  for (QAction* top : bar.actions()) {
    for (QAction* a : top->menu()->actions()) {
      if (a->data().toString() == data) return a;
    }
  }
  return nullptr;
}

TEST(BuildMenu, LabelsFollowTheLanguageAndTheShellItemsDoNot) {
  Chosen chosen;
  auto fr = menuFor("fr", chosen);
  auto zh = menuFor("zh", chosen);
  auto fallback = menuFor("fr-FR", chosen);
  ASSERT_TRUE(fr && zh && fallback);
  EXPECT_EQ(titles(*fr), (QStringList{"Tova", "Fichier", "Édition", "Format", "Affichage", "Langue",
                                      "Fenêtre", "Aide"}));
  EXPECT_EQ(titles(*zh),
            (QStringList{"Tova", "文件", "编辑", "格式", "视图", "语言", "窗口", "帮助"}));
  EXPECT_EQ(titles(*fallback), titles(*zh));
  EXPECT_EQ(texts(*fr, 1).mid(0, 3), (QStringList{"Nouveau", "Ouvrir…", "Ouvrir un dossier…"}));
  EXPECT_EQ(item(*fr, "ai-settings")->text(), "Paramètres AI");

  // No Hide, Hide Others or Show All outside macOS; the shell's own texts in every language.
  EXPECT_EQ(texts(*fr, 0), (QStringList{"About Tova", "-", "Quit Tova"}));
  EXPECT_EQ(texts(*fr, 2).mid(0, 7),
            (QStringList{"Undo", "Redo", "-", "Cut", "Copy", "Paste", "Select All"}));
  EXPECT_EQ(texts(*fr, 6), (QStringList{"Minimize", "Maximize", "-", "Fullscreen"}));
  EXPECT_EQ(standardTexts(*fr), standardTexts(*zh));
  EXPECT_EQ(standardTexts(*fr).size(), 11);
  EXPECT_EQ(texts(*fr, 5), texts(*zh, 5));  // language names
  EXPECT_EQ(texts(*fr, 5).size(), 17);
  EXPECT_EQ(item(*fr, "lang-mn")->text(), "Монгол (Кирилл)");

  for (QAction* top : fr->actions()) {
    for (QAction* a : top->menu()->actions()) {
      if (a->isSeparator()) continue;
      EXPECT_TRUE(a->isEnabled());
      EXPECT_FALSE(a->isCheckable());
      const bool sidebar = a->data().toString() == "toggle-sidebar";
      EXPECT_EQ(a->shortcut(), sidebar ? QKeySequence("Ctrl+Shift+B") : QKeySequence())
          << a->data().toString().toStdString();
    }
  }
}

TEST(BuildMenu, ItemsReportTheirIdsAndEveryBarIsFresh) {
  Chosen chosen;
  auto a = menuFor("en", chosen);
  auto b = menuFor("en", chosen);
  EXPECT_NE(item(*a, "save"), item(*b, "save"));
  item(*a, "save-as")->trigger();
  item(*b, "lang-fr")->trigger();
  item(*a, "standard:select-all")->trigger();
  EXPECT_EQ(chosen.ids, (std::vector<std::string>{"save-as", "lang-fr"}));
  EXPECT_EQ(chosen.standard, std::vector<Standard>{Standard::SelectAll});
}

// A window whose page holds a focused text area, with the menu in its menu bar.
class MenuWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    QString error;
    bar_ = build_menu("en", handlers(), &error);
    ASSERT_TRUE(bar_) << error.toStdString();
    window_.setMenuBar(bar_);
    view_ = new QWebEngineView(&window_);
    window_.setCentralWidget(view_);
    window_.resize(600, 400);
    QSignalSpy loaded(view_, &QWebEngineView::loadFinished);
    view_->setHtml("<textarea id=t>hello world</textarea>");
    window_.show();
    ASSERT_TRUE(processUntil([&] { return loaded.count() > 0; }));
    window_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
    view_->setFocus();
    js("document.getElementById('t').focus(); true");
  }

  MenuHandlers handlers() {
    return {[this](const std::string& id) { ids_.push_back(id); },
            [this](Standard item, QWidget* window) { runStandardItem(item, window); }};
  }

  QVariant js(const QString& script) {
    QVariant result;
    bool done = false;
    view_->page()->runJavaScript(script, [&](const QVariant& v) {
      result = v;
      done = true;
    });
    processUntil([&] { return done; });
    return result;
  }

  bool jsUntil(const QString& script) {
    return processUntil([&] { return js(script).toBool(); });
  }

  void choose(const QString& data) {
    QAction* a = item(*bar_, data);
    ASSERT_TRUE(a) << data.toStdString();
    a->trigger();
  }

  QMainWindow window_;
  QMenuBar* bar_ = nullptr;
  QWebEngineView* view_ = nullptr;
  std::vector<std::string> ids_;
};

TEST_F(MenuWindow, CtrlShiftBChoosesToggleSidebarWhileThePageHasFocus) {
  QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : view_;
  QTest::keyClick(target, Qt::Key_B, Qt::ControlModifier);
  QTest::keyClick(target, Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(processUntil([&] { return !ids_.empty(); }));
  EXPECT_EQ(ids_, std::vector<std::string>{"toggle-sidebar"});
}

TEST_F(MenuWindow, EditItemsActOnTheFocusedWebView) {
  QApplication::clipboard()->clear();
  choose("standard:select-all");
  EXPECT_TRUE(
      jsUntil("(() => { const area = document.getElementById('t');"
              "return area.selectionStart === 0 && area.selectionEnd === 11; })()"));
  choose("standard:copy");
  EXPECT_TRUE(processUntil([] { return QApplication::clipboard()->text() == "hello world"; }));
  choose("standard:cut");
  EXPECT_TRUE(jsUntil("document.getElementById('t').value === ''"));
  choose("standard:paste");
  choose("standard:paste");
  EXPECT_TRUE(jsUntil("document.getElementById('t').value === 'hello worldhello world'"));
  choose("standard:undo");
  EXPECT_TRUE(jsUntil("document.getElementById('t').value === 'hello world'"));
  choose("standard:redo");
  EXPECT_TRUE(jsUntil("document.getElementById('t').value === 'hello worldhello world'"));
}

TEST_F(MenuWindow, WindowItemsActOnTheWindow) {
  choose("standard:fullscreen");
  EXPECT_TRUE(processUntil([&] { return window_.isFullScreen(); }));
  choose("standard:fullscreen");
  EXPECT_TRUE(processUntil([&] { return !window_.isFullScreen(); }));
  choose("standard:maximize");
  EXPECT_TRUE(processUntil([&] { return window_.isMaximized(); }));
  choose("standard:maximize");
  EXPECT_TRUE(processUntil([&] { return !window_.isMaximized(); }));
  choose("standard:minimize");
  EXPECT_TRUE(processUntil([&] { return window_.isMinimized(); }));
}

TEST_F(MenuWindow, AboutShowsTheNameAndVersionWithoutBlocking) {
  choose("standard:about");  // returns: the box is not modal
  QMessageBox* box = nullptr;
  ASSERT_TRUE(processUntil([&] {
    box = window_.findChild<QMessageBox*>("tova-about");
    return box && box->isVisible();
  }));
  EXPECT_EQ(box->text(), "Tova 2.4.0");
  EXPECT_EQ(box->windowModality(), Qt::NonModal);
  box->close();
}

}  // namespace
