// The dialog commands through the core's dispatcher: which dialog each shows, the wait of
// its worker for the answer, and what it then reads or writes; printing and the icon file.
#include <gtest/gtest.h>

#include <tova/core.h>
#include <tova/dialogs.h>

#include "call_support.h"
#include "dialogs/fake_dialogs.h"
#include "fake_port.h"
#include "files/test_support.h"

namespace tova {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::read_file;
using test::ScopedEnv;
using test::TempDir;
using test::write_file;
using testing::capture;
using testing::FakeDialogs;
using testing::FakePort;
using testing::Reply;

using Kind = FileDialogRequest::Kind;
using Filters = std::vector<FileFilter>;

class DialogCommands : public ::testing::Test {
 protected:
  DialogCommands() {
    CoreOptions options;
    options.dialogs = &dialogs_;
    core_ = std::make_unique<Core>(port_, std::move(options));
  }

  // Starts an asynchronous command and takes the dialog it opens.
  FakeDialogs::Shown start(const std::string& name, const json& args, Reply& reply) {
    core_->dispatch(name, args.dump(), "main", capture(reply));
    auto shown = dialogs_.next_dialog();
    if (!shown) throw std::runtime_error(name + " opened no dialog");
    // The worker waits for the dialog: nothing has been answered yet.
    port_.pump();
    EXPECT_FALSE(reply.done) << name;
    return std::move(*shown);
  }

  // Runs a dialog command whose dialog answers `answer` (nullopt: the user cancels).
  Reply run(const std::string& name, const json& args, std::optional<std::string> answer,
            FileDialogRequest* seen = nullptr) {
    Reply reply;
    FakeDialogs::Shown shown = start(name, args, reply);
    if (seen) *seen = shown.request;
    shown.answer(std::move(answer));
    EXPECT_TRUE(port_.pump_until([&] { return reply.done; })) << name;
    return reply;
  }

  FakePort port_;
  FakeDialogs dialogs_;
  std::unique_ptr<Core> core_;
  TempDir dir_;
};

TEST_F(DialogCommands, PickSavePathProposesTheExportNameAndItsOneFilter) {
  struct Case {
    json args;
    std::string name;
    FileFilter filter;
  };
  const std::vector<Case> cases = {
      {{{"defaultName", "report.md"}, {"format", "pdf"}}, "report.pdf", {"PDF", {"pdf"}}},
      {{{"defaultName", "Notes.Markdown"}}, "Notes.md", {"Markdown", {"md"}}},
      {{{"defaultName", "a.tex.md"}, {"format", "tex"}}, "a.tex.tex", {"LaTeX", {"tex"}}},
      {{{"defaultName", "data.json"}, {"format", "html"}}, "data.json.html", {"HTML", {"html"}}},
      {{{"defaultName", "page.HTM"}, {"format", "html"}}, "page.html", {"HTML", {"html"}}},
      {{{"defaultName", "x.txt"}, {"format", "HTML"}}, "x.md", {"Markdown", {"md"}}},
      {{{"defaultName", "x"}, {"format", nullptr}}, "x.md", {"Markdown", {"md"}}},
      {{{"format", "pdf"}}, "未命名.pdf", {"PDF", {"pdf"}}},
      {{{"defaultName", ""}, {"format", "tex"}}, ".tex", {"LaTeX", {"tex"}}},
      {{{"defaultName", "论文.PDF"}, {"format", "pdf"}}, "论文.pdf", {"PDF", {"pdf"}}},
  };
  for (const Case& c : cases) {
    FileDialogRequest seen;
    Reply r = run("pick_save_path", c.args, std::nullopt, &seen);
    EXPECT_EQ(seen.kind, Kind::Save) << c.args;
    EXPECT_EQ(seen.file_name, c.name) << c.args;
    EXPECT_EQ(seen.filters, Filters{c.filter}) << c.args;
    EXPECT_TRUE(r.ok && r.value.is_null()) << c.args << r.error;
  }
  // The chosen path is answered; nothing is written there.
  const std::string target = dir_.str("out.pdf");
  Reply r = run("pick_save_path", {{"format", "pdf"}}, target);
  EXPECT_EQ(r.value, target);
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(DialogCommands, SaveAsWritesTheChosenFileAtomically) {
  FileDialogRequest seen;
  const fs::path target = dir_ / "note.md";
  write_file(target, "old content, longer than the new one\n");

  Reply r = run("save_as", {{"content", "# 新\n"}}, target.string(), &seen);
  EXPECT_EQ(seen.kind, Kind::Save);
  EXPECT_EQ(seen.file_name, "未命名.md");
  EXPECT_EQ(seen.filters, (Filters{{"Markdown", {"md", "markdown"}}}));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, target.string());
  EXPECT_EQ(read_file(target), "# 新\n");
  EXPECT_EQ(test::names_in(dir_.path()), std::vector<std::string>{"note.md"});

  // The proposed name is used unchanged, without an extension added.
  run("save_as", {{"content", "x"}, {"defaultName", "draft"}}, std::nullopt, &seen);
  EXPECT_EQ(seen.file_name, "draft");
}

TEST_F(DialogCommands, SaveAsCancelledOrFailing) {
  const fs::path target = dir_ / "keep.md";
  write_file(target, "kept");
  Reply cancelled = run("save_as", {{"content", "lost"}, {"defaultName", "keep.md"}}, std::nullopt);
  EXPECT_TRUE(cancelled.ok && cancelled.value.is_null());
  EXPECT_EQ(read_file(target), "kept");

  Reply missing = run("save_as", {{"content", "x"}}, dir_.str("no/such/folder/a.md"));
  EXPECT_EQ(missing.error, "写入失败: " + test::os_text(ENOENT));
  EXPECT_FALSE(fs::exists(dir_ / "no"));

  Reply root = run("save_as", {{"content", "x"}}, "/");
  EXPECT_EQ(root.error, "写入失败: 路径无父目录");
}

TEST_F(DialogCommands, PickAndReadAnswersTheDecodedFile) {
  const fs::path gbk = dir_ / "中文.txt";
  write_file(gbk, "\xD6\xD0\xCE\xC4\xCE\xC4\xB1\xBE\n");  // 中文文本 in GBK
  const fs::path bom = dir_ / "bom.md";
  write_file(bom, "\xEF\xBB\xBF# 标题\n");

  FileDialogRequest seen;
  Reply r = run("pick_and_read", json::object(), gbk.string(), &seen);
  EXPECT_EQ(seen.kind, Kind::Open);
  EXPECT_EQ(seen.filters, (Filters{{"Markdown", {"md", "markdown", "txt"}},
                                   {"HTML", {"html", "htm"}},
                                   {"所有文件", {"*"}}}));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value,
            (json{{"name", "中文.txt"}, {"path", gbk.string()}, {"content", "中文文本\n"}}));

  r = run("pick_and_read", json::object(), bom.string());
  EXPECT_EQ(r.value["content"], "# 标题\n");

  r = run("pick_and_read", json::object(), dir_.str("gone.md"));
  EXPECT_EQ(r.error, "读取失败: " + test::os_text(ENOENT));

  r = run("pick_and_read", json::object(), std::nullopt);
  EXPECT_TRUE(r.ok && r.value.is_null());
}

TEST_F(DialogCommands, PickAndReadBibOffersBibTeXFirst) {
  const fs::path bib = dir_ / "refs.bib";
  write_file(bib, "@book{k, title={T}}\n");
  FileDialogRequest seen;
  Reply r = run("pick_and_read_bib", json::object(), bib.string(), &seen);
  EXPECT_EQ(seen.filters, (Filters{{"BibTeX", {"bib"}}, {"所有文件", {"*"}}}));
  EXPECT_EQ(
      r.value,
      (json{{"name", "refs.bib"}, {"path", bib.string()}, {"content", "@book{k, title={T}}\n"}}));
}

TEST_F(DialogCommands, PickFolderAnswersTheChosenFolder) {
  FileDialogRequest seen;
  Reply r = run("pick_folder", json::object(), dir_.str(), &seen);
  EXPECT_EQ(seen.kind, Kind::Folder);
  EXPECT_TRUE(seen.filters.empty());
  EXPECT_EQ(r.value, dir_.str());
  EXPECT_TRUE(run("pick_folder", json::object(), std::nullopt).value.is_null());
}

TEST_F(DialogCommands, ADialogThatDeliversNothingFailsWithChannelClosed) {
  for (const char* name :
       {"save_as", "pick_save_path", "pick_and_read", "pick_and_read_bib", "pick_folder"}) {
    Reply reply;
    FakeDialogs::Shown shown = start(name, {{"content", "x"}}, reply);
    shown.answer = nullptr;  // the shell dropped the dialog's answer
    ASSERT_TRUE(port_.pump_until([&] { return reply.done; })) << name;
    EXPECT_EQ(reply.error, "channel closed") << name;
  }
}

TEST_F(DialogCommands, PrintAsksForTheCallersWindow) {
  Reply ok;
  core_->dispatch("print_webview", "{}", "file-3", capture(ok));
  EXPECT_TRUE(ok.done && ok.ok && ok.value.is_null());
  EXPECT_EQ(dialogs_.printed, std::vector<std::string>{"file-3"});

  dialogs_.print_error = "no printer";
  Reply failed;
  core_->dispatch("print_webview", "{}", "main", capture(failed));
  EXPECT_EQ(failed.error, "打印失败: no printer");
}

TEST(DialogCommandsWithoutPort, FailInsteadOfWaiting) {
  FakePort port;
  Core core(port);
  for (const char* name : {"save_as", "pick_and_read", "pick_folder", "print_webview"}) {
    Reply r;
    core.dispatch(name, R"({"content":"x"})", "main", capture(r));
    ASSERT_TRUE(port.pump_until([&] { return r.done; })) << name;
    EXPECT_NE(r.error.find("channel closed"), std::string::npos) << name << ": " << r.error;
  }
}

TEST(AppIconPath, WritesTheIconOnceIntoTheApplicationDataFolder) {
  TempDir dir;
  ScopedEnv xdg("XDG_DATA_HOME", dir.str());
  FakePort port;
  Core core(port);
  Reply first;
  core.dispatch("app_icon_path", "{}", "main", capture(first));
  const fs::path icon = dir / "com.tova.app" / "tova_icon.png";
  ASSERT_TRUE(first.ok) << first.error;
  EXPECT_EQ(first.value, icon.string());

  // A 32 x 32 PNG, 8 bits per channel, RGBA (colour type 6).
  const std::string png = read_file(icon);
  EXPECT_EQ(png, std::string(dialogs::app_icon_png()));
  ASSERT_GT(png.size(), 33u);
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  EXPECT_EQ(png.substr(16, 10), std::string("\0\0\0\x20\0\0\0\x20\x08\x06", 10));

  // Present already: answered as it is, not rewritten.
  write_file(icon, "edited");
  Reply second;
  core.dispatch("app_icon_path", "{}", "main", capture(second));
  EXPECT_EQ(second.value, icon.string());
  EXPECT_EQ(read_file(icon), "edited");
}

TEST(AppIconPath, FailsWhenTheFolderCannotHoldIt) {
  TempDir dir;
  write_file(dir / "com.tova.app", "a file where the folder should be");
  ScopedEnv xdg("XDG_DATA_HOME", dir.str());
  FakePort port;
  Core core(port);
  Reply r;
  core.dispatch("app_icon_path", "{}", "main", capture(r));
  EXPECT_EQ(r.error, "写入图标失败: " + test::os_text(ENOTDIR));
}

}  // namespace
}  // namespace tova
