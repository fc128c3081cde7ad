#include <optional>
#include <set>
#include <stdexcept>
#include <thread>
#include <type_traits>

#include <gtest/gtest.h>

#include <tova/command_catalogue.h>
#include <tova/command_table.h>
#include <tova/core.h>
#include <tova/result.h>
#include <tova/task_runner.h>

#include "call_support.h"
#include "fake_port.h"
#include "files/test_support.h"

namespace tova {
namespace {

using nlohmann::json;
using testing::FakePort;

using testing::capture;
using testing::Reply;

// Valid arguments for a command, built from its argument list.
json valid_args(const CommandInfo& command) {
  json args = json::object();
  for (const ArgInfo& arg : command.args) {
    switch (arg.type) {
      case ArgType::String:
        args[std::string(arg.key)] = "x";
        break;
      case ArgType::OptionalString:
        break;  // absent is valid
      case ArgType::Boolean:
        args[std::string(arg.key)] = true;
        break;
      case ArgType::Number:
        args[std::string(arg.key)] = 0.5;
        break;
      case ArgType::ChatHistory:
        args[std::string(arg.key)] = json::array({{{"role", "user"}, {"content", "hi"}}});
        break;
    }
  }
  return args;
}

TEST(Catalogue, HasTheFortyThreeCommandsWithTheirKinds) {
  const auto& all = command_catalogue();
  std::set<std::string_view> names, async;
  for (const CommandInfo& c : all) {
    names.insert(c.name);
    if (c.kind == CommandKind::Async) async.insert(c.name);
  }
  EXPECT_EQ(all.size(), 43u);
  EXPECT_EQ(names.size(), 43u);
  EXPECT_EQ(async, (std::set<std::string_view>{"open_viewer_window", "open_ai_panel", "save_as",
                                               "pick_save_path", "pick_and_read",
                                               "pick_and_read_bib", "pick_folder",
                                               "scan_wiki_index", "ai_rewrite", "compile_latex"}));
  for (std::string_view caller :
       {"take_window_file", "register_file", "claim_file", "unregister_file", "take_viewer_content",
        "take_ai_panel_content", "ai_panel_loaded", "apply_ai_edit", "print_webview"}) {
    EXPECT_TRUE(find_command(caller)->caller_aware) << caller;
  }
  const CommandInfo* rewrite = find_command("ai_rewrite");
  ASSERT_NE(rewrite, nullptr);
  std::vector<std::string_view> keys;
  for (const ArgInfo& a : rewrite->args)
    keys.push_back(a.key);
  EXPECT_EQ(keys, (std::vector<std::string_view>{"jobId", "provider", "endpoint", "apiKey", "model",
                                                 "temperature", "selected", "instruction",
                                                 "contextBefore", "contextAfter", "history"}));
  EXPECT_EQ(rewrite->args[5].type, ArgType::Number);
  EXPECT_EQ(rewrite->args[10].type, ArgType::ChatHistory);
  EXPECT_EQ(find_command("pick_save_path")->args[1].type, ArgType::OptionalString);
}

TEST(CommandTable, AcceptsOnlyCatalogueNamesOnce) {
  CommandTable table;
  auto noop = [](const Args&, const Caller&) { return CommandResult::success(); };
  EXPECT_THROW(table.add("no_such_command", noop), std::invalid_argument);
  table.add("read_file_at", noop);
  EXPECT_THROW(table.add("read_file_at", noop), std::invalid_argument);
}

// A dispatcher over a table where every command has a recording handler.
class DispatchTest : public ::testing::Test {
 protected:
  DispatchTest() : dispatcher_(table_, runner_, port_) {
    for (const CommandInfo& c : command_catalogue()) {
      table_.add(c.name, [this, name = std::string(c.name)](const Args& args, const Caller& who) {
        calls_.push_back(name);
        last_caller_ = who.label;
        if (name == "save_as") {
          return CommandResult::success(args.opt_str("defaultName") ? json("named")
                                                                    : json(nullptr));
        }
        if (name == "ai_rewrite")
          return CommandResult::success(args.object().at("history").at(0).at("content"));
        if (name == "read_file_at") return CommandResult::success(args.str("path"));
        if (name == "write_file_at") throw std::runtime_error("disk on fire");
        if (name == "path_exists") throw 42;
        if (name == "pick_folder") throw std::runtime_error("no dialog");
        return CommandResult::success();
      });
    }
  }

  Reply call(std::string_view name, std::string_view args_json, std::string caller = "main") {
    Reply r;
    dispatcher_.dispatch(name, args_json, Caller{caller}, capture(r));
    port_.pump_until([&] { return r.done; });
    return r;
  }

  FakePort port_;
  CommandTable table_;
  TaskRunner runner_;
  Dispatcher dispatcher_;
  std::vector<std::string> calls_;
  std::string last_caller_;
};

TEST_F(DispatchTest, RejectsBadCallsBeforeTheHandler) {
  struct Case {
    std::string name;
    std::string args;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"nope", "{}", "command nope not found"},
      {"Read_File_At", R"({"path":"a"})", "command Read_File_At not found"},
      {"read_file_at ", R"({"path":"a"})", "command read_file_at  not found"},
      {"", "{}", "command  not found"},
      {"read_file_at", "{}", "invalid args for command read_file_at: missing required key path"},
      {"read_file_at", R"({"Path":"a"})",
       "invalid args for command read_file_at: missing required key path"},
      {"read_file_at", R"({"path":5})",
       "invalid args for command read_file_at: key path must be string"},
      {"read_file_at", R"({"path":null})",
       "invalid args for command read_file_at: key path must be string"},
      {"write_file_at", R"({"path":"a"})",
       "invalid args for command write_file_at: missing required key content"},
      // keys are read in table order: the first bad one is named
      {"write_file_at", R"({"content":1})",
       "invalid args for command write_file_at: missing required key path"},
      {"copy_file", R"({"from":true,"to":1})",
       "invalid args for command copy_file: key from must be string"},
      {"save_as", R"({"content":"c","defaultName":3})",
       "invalid args for command save_as: key defaultName must be string or null"},
      {"open_ai_panel", R"({"payload":"p","dark":"yes"})",
       "invalid args for command open_ai_panel: key dark must be boolean"},
      {"set_ai_panels_on_top", R"({"onTop":1})",
       "invalid args for command set_ai_panels_on_top: key onTop must be boolean"},
      {"read_file_at", "[1,2]",
       "invalid args for command read_file_at: arguments must be a JSON object"},
      {"app_version", R"("text")",
       "invalid args for command app_version: arguments must be a JSON object"},
      {"app_version", "{not json",
       "invalid args for command app_version: arguments must be a JSON object"},
  };
  for (const Case& c : cases) {
    Reply r = call(c.name, c.args);
    EXPECT_TRUE(r.done) << c.name << " " << c.args;
    EXPECT_FALSE(r.ok) << c.name << " " << c.args;
    EXPECT_EQ(r.error, c.error) << c.name << " " << c.args;
    EXPECT_EQ(r.text, json(c.error).dump());
  }
  EXPECT_TRUE(calls_.empty());
}

TEST_F(DispatchTest, ChecksEveryArgumentOfAiRewrite) {
  json args = valid_args(*find_command("ai_rewrite"));
  const std::vector<std::pair<json, std::string>> bad_history = {
      {json::object(), "array"},
      {json::array({"text"}), "array of strings"},
      {json::array({{{"role", "user"}}}), "no content"},
      {json::array({{{"role", 1}, {"content", "c"}}}), "numeric role"},
  };
  for (const auto& [history, why] : bad_history) {
    json a = args;
    a["history"] = history;
    Reply r = call("ai_rewrite", a.dump());
    EXPECT_EQ(r.error,
              "invalid args for command ai_rewrite: key history must be array of "
              "{role, content} objects")
        << why;
  }
  json a = args;
  a["temperature"] = "0.7";
  EXPECT_EQ(call("ai_rewrite", a.dump()).error,
            "invalid args for command ai_rewrite: key temperature must be number");
  a = args;
  a.erase("contextAfter");
  EXPECT_EQ(call("ai_rewrite", a.dump()).error,
            "invalid args for command ai_rewrite: missing required key contextAfter");
  EXPECT_TRUE(calls_.empty());

  a = args;
  a["history"].push_back({{"role", "assistant"}, {"content", "more"}, {"extra", 1}});
  Reply ok = call("ai_rewrite", a.dump());
  EXPECT_TRUE(ok.ok) << ok.error;
  EXPECT_EQ(ok.value, "hi");
}

TEST_F(DispatchTest, AcceptsNullOrAbsentOptionalsAndIgnoresExtraKeys) {
  struct Case {
    std::string name;
    std::string args;
    json value;
  };
  const std::vector<Case> cases = {
      {"save_as", R"({"content":"c"})", nullptr},
      {"save_as", R"({"content":"c","defaultName":null})", nullptr},
      {"save_as", R"({"content":"c","defaultName":"a.md"})", "named"},
      {"read_file_at", R"({"path":"p","unused":[1],"other":null})", "p"},
      {"app_version", "", nullptr},
      {"app_version", "null", nullptr},
      {"app_version", R"({"x":1})", nullptr},
  };
  for (const Case& c : cases) {
    Reply r = call(c.name, c.args, "file-7");
    EXPECT_TRUE(r.ok) << c.name << " " << c.args << ": " << r.error;
    EXPECT_EQ(r.value, c.value) << c.name << " " << c.args;
    EXPECT_EQ(last_caller_, "file-7");
  }
  EXPECT_EQ(calls_.size(), cases.size());
}

TEST_F(DispatchTest, HandlerExceptionsBecomeErrorStrings) {
  EXPECT_EQ(call("write_file_at", R"({"path":"p","content":"c"})").error,
            "command write_file_at failed: disk on fire");
  EXPECT_EQ(call("path_exists", R"({"path":"p"})").error, "command path_exists failed");
  EXPECT_EQ(call("pick_folder", "{}").error, "command pick_folder failed: no dialog");
}

TEST_F(DispatchTest, SyncRepliesAtOnceAsyncRepliesThroughTheUiThread) {
  Reply sync;
  dispatcher_.dispatch("read_file_at", R"({"path":"p"})", Caller{"main"}, capture(sync));
  EXPECT_TRUE(sync.done);

  // The asynchronous handler runs on a worker, and its reply waits for the UI loop.
  std::thread::id handler_thread;
  CommandTable table;
  table.add("pick_folder", [&](const Args&, const Caller&) {
    handler_thread = std::this_thread::get_id();
    return CommandResult::success("/picked");
  });
  Dispatcher dispatcher(table, runner_, port_);
  Reply async;
  std::thread::id reply_thread;
  dispatcher.dispatch("pick_folder", "{}", Caller{"main"}, [&](const CommandResult& r) {
    reply_thread = std::this_thread::get_id();
    capture(async)(r);
  });
  EXPECT_FALSE(async.done);
  ASSERT_TRUE(port_.pump_until([&] { return async.done; }));
  EXPECT_EQ(async.value, "/picked");
  EXPECT_NE(handler_thread, std::this_thread::get_id());
  EXPECT_EQ(reply_thread, std::this_thread::get_id());
}

TEST(CoreCommands, EveryCatalogueCommandHasItsHandler) {
  // The file commands act on "x" for real: keep them inside a scratch folder.
  test::TempDir scratch;
  test::ScopedEnv home("HOME", scratch.str("home"));
  test::ScopedEnv data("XDG_DATA_HOME", scratch.str("data"));
  test::ScopedEnv tmp("TMPDIR", scratch.str());
  const std::filesystem::path cwd = std::filesystem::current_path();
  std::filesystem::current_path(scratch.path());
  struct RestoreCwd {
    std::filesystem::path path;
    ~RestoreCwd() { std::filesystem::current_path(path); }
  } restore{cwd};

  FakePort port;
  Core core(port);
  for (const CommandInfo& c : command_catalogue()) {
    Reply r;
    core.dispatch(c.name, valid_args(c).dump(), "main", capture(r));
    port.pump_until([&] { return r.done; });
    ASSERT_TRUE(r.done) << c.name;
    const std::string not_available = "command " + std::string(c.name) + " is not available yet";
    // Each command answers for itself (ai_rewrite refuses the blank endpoint, say).
    EXPECT_NE(r.error, not_available) << c.name;
  }
}

TEST(CoreCommands, AppVersion) {
  FakePort port;
  Core core(port);
  Reply r;
  core.dispatch("app_version", "{}", "main", capture(r));
  EXPECT_EQ(r.text, "\"2.4.0\"");
}

TEST(JsonText, ReplacesInvalidUtf8InsteadOfThrowing) {
  EXPECT_EQ(to_json_text(json("a\xff"
                              "b")),
            "\"a\xEF\xBF\xBD"
            "b\"");
  EXPECT_EQ(reply_text(CommandResult::failure("读取失败: x")), "\"读取失败: x\"");
}

TEST(ResultShape, AStringValueIsNeverTakenForAnError) {
  const Result<std::string> value = std::string("读取失败: x");
  const Result<std::string> error = fail("读取失败: x");
  EXPECT_TRUE(value.ok());
  EXPECT_EQ(*value, "读取失败: x");
  EXPECT_FALSE(error.ok());
  EXPECT_EQ(error.error, "读取失败: x");
  // A Result<bool> in a condition would read "no error" as the answer: it is not allowed.
  static_assert(!std::is_constructible_v<bool, Result<bool>>);
  static_assert(std::is_constructible_v<bool, Result<std::string>>);
}

}  // namespace
}  // namespace tova
