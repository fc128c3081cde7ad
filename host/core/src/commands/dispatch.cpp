#include <atomic>
#include <exception>
#include <memory>
#include <stdexcept>

#include <tova/command_table.h>
#include <tova/shell_port.h>
#include <tova/task_runner.h>

namespace tova {

using nlohmann::json;

std::string to_json_text(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string reply_text(const CommandResult& result) {
  return to_json_text(result ? *result : json(result.error));
}

void CommandTable::claim(std::string_view name) {
  if (!find_command(name)) {
    throw std::invalid_argument("no command " + std::string(name) + " in the catalogue");
  }
  if (handlers_.count(name) != 0 || started_.count(name) != 0) {
    throw std::invalid_argument("command " + std::string(name) + " registered twice");
  }
}

void CommandTable::add(std::string_view name, Handler handler) {
  claim(name);
  handlers_.emplace(std::string(name), std::move(handler));
}

void CommandTable::add_started(std::string_view name, StartHandler handler) {
  claim(name);
  if (find_command(name)->kind != CommandKind::Async) {
    throw std::invalid_argument("command " + std::string(name) + " is not asynchronous");
  }
  started_.emplace(std::string(name), std::move(handler));
}

const Handler* CommandTable::find(std::string_view name) const {
  auto it = handlers_.find(name);
  return it == handlers_.end() ? nullptr : &it->second;
}

const StartHandler* CommandTable::find_started(std::string_view name) const {
  auto it = started_.find(name);
  return it == started_.end() ? nullptr : &it->second;
}

namespace {

// Runs a handler; nothing it throws crosses the bridge.
CommandResult run_handler(const Handler& handler, std::string_view name, const json& args,
                          const Caller& caller) {
  try {
    return handler(Args(args), caller);
  } catch (const std::exception& e) {
    return CommandResult::failure("command " + std::string(name) + " failed: " + e.what());
  } catch (...) {
    return CommandResult::failure("command " + std::string(name) + " failed");
  }
}

}  // namespace

void Dispatcher::run_started(const StartHandler& start, std::string_view name, const json& args,
                             const Caller& caller, ReplyFn reply) const {
  // Shared by the handler's reply and the failure path below, so only one of them answers.
  auto answered = std::make_shared<std::atomic<bool>>(false);
  ReplyFn once = [answered, reply, &port = port_](const CommandResult& result) {
    if (answered->exchange(true)) return;
    port.run_on_ui_thread([reply, result] { reply(result); });
  };
  try {
    start(Args(args), caller, once);
  } catch (const std::exception& e) {
    once(CommandResult::failure("command " + std::string(name) + " failed: " + e.what()));
  } catch (...) {
    once(CommandResult::failure("command " + std::string(name) + " failed"));
  }
}

void Dispatcher::dispatch(std::string_view name, std::string_view args_json, const Caller& caller,
                          ReplyFn reply) const {
  json args = json::object();
  if (!args_json.empty()) {
    args = json::parse(args_json, nullptr, /*allow_exceptions=*/false);
    if (args.is_discarded()) args = json::array();  // rejected below as not an object
  }
  dispatch_parsed(name, args, caller, std::move(reply));
}

void Dispatcher::dispatch_parsed(std::string_view name, const json& args, const Caller& caller,
                                 ReplyFn reply) const {
  const CommandInfo* command = find_command(name);
  if (!command) return reply(CommandResult::failure(error_not_found(name)));

  const json empty = json::object();
  const json& object = args.is_null() ? empty : args;
  if (!object.is_object()) return reply(CommandResult::failure(error_not_object(name)));
  if (Status checked = check_args(*command, object); !checked) {
    return reply(CommandResult::failure(std::move(checked.error)));
  }

  if (const StartHandler* start = table_.find_started(name)) {
    return run_started(*start, command->name, object, caller, std::move(reply));
  }
  const Handler* handler = table_.find(name);
  if (!handler) return reply(CommandResult::failure(error_not_available(name)));

  if (command->kind == CommandKind::Sync) return reply(run_handler(*handler, name, object, caller));

  runner_.post([handler, command, object, caller, reply = std::move(reply), &port = port_] {
    CommandResult result = run_handler(*handler, command->name, object, caller);
    port.run_on_ui_thread([reply, result = std::move(result)] { reply(result); });
  });
}

}  // namespace tova
