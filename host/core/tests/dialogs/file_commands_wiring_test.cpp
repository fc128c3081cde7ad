// The file service's commands as the page calls them: through the dispatcher, by name and
// with the catalogue's argument keys.
#include <set>
#include <tuple>

#include <gtest/gtest.h>

#include <tova/core.h>

#include "call_support.h"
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
using testing::FakePort;
using testing::Reply;

class FileCommandWiring : public ::testing::Test {
 protected:
  // Every call runs to its reply, the asynchronous ones included.
  Reply call(const std::string& name, const json& args) {
    Reply r;
    core_.dispatch(name, args.dump(), "main", capture(r));
    EXPECT_TRUE(port_.pump_until([&] { return r.done; })) << name;
    return r;
  }
  std::string at(const std::string& rel) const { return dir_.str(rel); }

  TempDir dir_;
  ScopedEnv home_{"HOME", dir_.str("home")};
  ScopedEnv data_{"XDG_DATA_HOME", dir_.str("data")};
  ScopedEnv tmp_{"TMPDIR", dir_.str("tmp")};
  FakePort port_;
  Core core_{port_};
};

TEST_F(FileCommandWiring, EachCommandReachesItsOperationWithItsKeys) {
  // [command, args, expected answer]; run in order, each step builds on the previous ones.
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "rest";
  struct Step {
    std::string name;
    json args;
    json answer;
  };
  const std::vector<Step> steps = {
      {"write_bytes_at", {{"path", at("a/img.png")}, {"data", "iVBORw0KGgpyZXN0"}}, nullptr},
      {"write_file_at", {{"path", at("a/doc.md")}, {"content", "# 文档\n"}}, nullptr},
      {"read_file_at", {{"path", at("a/doc.md")}}, "# 文档\n"},
      {"path_exists", {{"path", at("a/doc.md")}}, true},
      {"path_exists", {{"path", at("a/none.md")}}, false},
      {"file_mtime", {{"path", at("a/none.md")}}, nullptr},
      {"read_image_data_url",
       {{"path", at("a/img.png")}},
       "data:image/png;base64,iVBORw0KGgpyZXN0"},
      {"list_dir",
       {{"dir", at("a")}},
       json::array({{{"name", "doc.md"}, {"path", at("a/doc.md")}, {"isDir", false}}})},
      {"copy_file", {{"from", at("a/doc.md")}, {"to", at("b/copy.md")}}, nullptr},
      {"copy_dir", {{"from", at("a")}, {"to", at("c")}}, nullptr},
      {"move_dir", {{"from", at("c")}, {"to", at("d")}}, nullptr},
      {"read_file_at", {{"path", at("d/doc.md")}}, "# 文档\n"},
      {"path_exists", {{"path", at("c")}}, false},
      {"remove_dir", {{"path", at("d")}}, nullptr},
      {"path_exists", {{"path", at("d")}}, false},
      {"resolve_doc_link", {{"baseDir", at("b")}, {"href", "copy.md"}}, at("b/copy.md")},
      {"resolve_doc_link",
       {{"baseDir", at("b")}, {"href", "https://example.com/copy.md"}},
       nullptr},
      {"draft_images_base", json::object(), at("data/com.tova.app/tova_draft_images")},
  };
  fs::create_directories(dir_ / "tmp");
  for (const Step& s : steps) {
    Reply r = call(s.name, s.args);
    ASSERT_TRUE(r.ok) << s.name << " " << s.args << ": " << r.error;
    EXPECT_EQ(r.value, s.answer) << s.name << " " << s.args;
  }
  EXPECT_EQ(read_file(dir_ / "a/img.png"), png);
  EXPECT_EQ(read_file(dir_ / "b/copy.md"), "# 文档\n");
  EXPECT_TRUE(fs::is_directory(dir_ / "data/com.tova.app/tova_draft_images"));

  Reply mtime = call("file_mtime", {{"path", at("a/doc.md")}});
  EXPECT_TRUE(mtime.value.is_number_integer()) << mtime.value;

  Reply vault = call("create_wiki_example", json::object());
  EXPECT_EQ(vault.value, at("tmp/tova-wiki-example"));
  EXPECT_TRUE(fs::exists(dir_ / "tmp/tova-wiki-example/wiki-example.md"));
}

TEST_F(FileCommandWiring, FailuresArriveAsTheirMessages) {
  const std::string ssh_key = at("home/.ssh/id_ed25519");
  const std::string outside = at("outside.md");
  write_file(outside, "x");
  const std::vector<std::tuple<std::string, json, std::string>> cases = {
      {"write_file_at", {{"path", ssh_key}, {"content", "k"}}, "拒绝访问受限路径: " + ssh_key},
      {"read_file_at",
       {{"path", at("home/.ssh/../.ssh/config")}},
       "拒绝访问受限路径: " + at("home/.ssh/../.ssh/config")},
      {"move_dir", {{"from", outside}, {"to", ssh_key}}, "拒绝访问受限路径: " + ssh_key},
      {"write_bytes_at", {{"path", at("x.bin")}, {"data", "QQ"}}, "解码失败: "},
      {"write_file_at", {{"path", at("no/folder.md")}, {"content", "x"}}, "写入失败: "},
      {"list_dir", {{"dir", outside}}, "不是目录: " + outside},
      {"scan_wiki_index", {{"root", outside}}, "不是目录: " + outside},
      {"read_file_at", {{"path", at("missing.md")}}, "读取失败: "},
  };
  for (const auto& [name, args, message] : cases) {
    Reply r = call(name, args);
    EXPECT_FALSE(r.ok) << name;
    EXPECT_EQ(r.error.substr(0, message.size()), message) << name << ": " << r.error;
  }
  EXPECT_FALSE(fs::exists(dir_ / "home/.ssh"));
  EXPECT_EQ(read_file(outside), "x");  // move_dir left `from` alone
}

TEST_F(FileCommandWiring, ScanWikiIndexRunsOffTheCallingThread) {
  write_file(dir_ / "vault/a.md", "[[b]] and [[c|Cee]]\n");
  write_file(dir_ / "vault/sub/b.md", "back to [[a]]\n");
  write_file(dir_ / "vault/page.html", "[[not indexed]]");

  Reply r;
  core_.dispatch("scan_wiki_index", json{{"root", at("vault")}}.dump(), "main", capture(r));
  EXPECT_FALSE(r.done) << "the scan must not answer on the calling thread";
  ASSERT_TRUE(port_.pump_until([&] { return r.done; }));
  ASSERT_TRUE(r.ok) << r.error;

  std::set<std::string> files;
  for (const json& f : r.value["files"]) {
    files.insert(f["path"].get<std::string>());
    EXPECT_TRUE(f["mtime"].is_number_integer());
  }
  EXPECT_EQ(files, (std::set<std::string>{"a.md", "sub/b.md"}));
  std::set<std::tuple<std::string, std::string, json>> links;
  for (const json& l : r.value["links"]) {
    links.insert({l["src"].get<std::string>(), l["target"].get<std::string>(), l["alias"]});
  }
  EXPECT_EQ(links, (std::set<std::tuple<std::string, std::string, json>>{
                       {"a.md", "b", nullptr}, {"a.md", "c", "Cee"}, {"sub/b.md", "a", nullptr}}));
}

}  // namespace
}  // namespace tova
