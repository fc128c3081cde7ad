#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include <tova/command_args.h>
#include <tova/result.h>

namespace tova {

class ShellPort;
class TaskRunner;

// What a command answers: one JSON value, or one user-facing error text.
using CommandResult = Result<nlohmann::json>;

// The text as a JSON string, or null when there is none.
inline CommandResult text_or_null(const std::optional<std::string>& text) {
  return CommandResult::success(text ? nlohmann::json(*text) : nlohmann::json(nullptr));
}

struct Caller {
  std::string label;  // the calling window
};

using Handler = std::function<CommandResult(const Args& args, const Caller& caller)>;
using ReplyFn = std::function<void(const CommandResult&)>;

// An asynchronous command that finds its own thread: it starts on the UI thread, so that
// what it records there is seen by every later call, and calls `reply` exactly once, from
// any thread, when it is done. Used by work that may block for minutes (an AI stream),
// which must not take a worker of the shared pool.
using StartHandler = std::function<void(const Args& args, const Caller& caller, ReplyFn reply)>;

// Handlers by command name. Only names of the catalogue can be given a handler; a
// catalogue command without one answers that it is not available yet.
class CommandTable {
 public:
  // Throws std::invalid_argument for a name outside the catalogue or one already set.
  void add(std::string_view name, Handler handler);
  // As `add`, for asynchronous commands of the catalogue only.
  void add_started(std::string_view name, StartHandler handler);

  const Handler* find(std::string_view name) const;
  const StartHandler* find_started(std::string_view name) const;

 private:
  void claim(std::string_view name);

  std::map<std::string, Handler, std::less<>> handlers_;
  std::map<std::string, StartHandler, std::less<>> started_;
};

// Runs calls from the bridge: name lookup, argument check, then the handler, inline for
// synchronous commands and on the task runner for asynchronous ones (a StartHandler starts
// inline and answers when it is done). `reply` is called exactly once, always on the UI
// thread (asynchronous replies come back through the port). No exception leaves `dispatch`.
class Dispatcher {
 public:
  Dispatcher(const CommandTable& table, TaskRunner& runner, ShellPort& port)
      : table_(table), runner_(runner), port_(port) {}

  // `args_json` is the JSON text of the argument object; empty or "null" means no arguments.
  void dispatch(std::string_view name, std::string_view args_json, const Caller& caller,
                ReplyFn reply) const;

 private:
  void dispatch_parsed(std::string_view name, const nlohmann::json& args, const Caller& caller,
                       ReplyFn reply) const;
  void run_started(const StartHandler& start, std::string_view name, const nlohmann::json& args,
                   const Caller& caller, ReplyFn reply) const;

  const CommandTable& table_;
  TaskRunner& runner_;
  ShellPort& port_;
};

// Serialises JSON for the bridge; invalid UTF-8 in strings is replaced, never thrown on.
std::string to_json_text(const nlohmann::json& value);

// The text a command's answer sends over the bridge: the value as JSON, or the error as a
// JSON string.
std::string reply_text(const CommandResult& result);

}  // namespace tova
