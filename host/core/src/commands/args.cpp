#include <tova/command_args.h>

namespace tova {

using nlohmann::json;

namespace {

bool is_chat_history(const json& value) {
  if (!value.is_array()) return false;
  for (const json& item : value) {
    if (!item.is_object()) return false;
    auto role = item.find("role");
    auto content = item.find("content");
    if (role == item.end() || !role->is_string()) return false;
    if (content == item.end() || !content->is_string()) return false;
  }
  return true;
}

bool has_type(const json& value, ArgType type) {
  switch (type) {
    case ArgType::String:
      return value.is_string();
    case ArgType::OptionalString:
      return value.is_string() || value.is_null();
    case ArgType::Boolean:
      return value.is_boolean();
    case ArgType::Number:
      return value.is_number();
    case ArgType::ChatHistory:
      return is_chat_history(value);
  }
  return false;
}

std::string invalid_args_prefix(std::string_view command) {
  return "invalid args for command " + std::string(command) + ": ";
}

}  // namespace

Status check_args(const CommandInfo& command, const json& args) {
  for (const ArgInfo& arg : command.args) {
    auto it = args.find(arg.key);
    if (it == args.end()) {
      if (arg.type == ArgType::OptionalString) continue;
      return fail(error_missing_key(command.name, arg.key));
    }
    if (!has_type(*it, arg.type)) return fail(error_wrong_type(command.name, arg.key, arg.type));
  }
  return success();
}

const json& Args::at(std::string_view key) const {
  return object_.at(std::string(key));
}

const std::string& Args::str(std::string_view key) const {
  return at(key).get_ref<const std::string&>();
}

std::optional<std::string> Args::opt_str(std::string_view key) const {
  auto it = object_.find(key);
  if (it == object_.end() || it->is_null()) return std::nullopt;
  return it->get<std::string>();
}

bool Args::boolean(std::string_view key) const {
  return at(key).get<bool>();
}

double Args::number(std::string_view key) const {
  return at(key).get<double>();
}

std::string error_not_found(std::string_view command) {
  return "command " + std::string(command) + " not found";
}

std::string error_missing_key(std::string_view command, std::string_view key) {
  return invalid_args_prefix(command) + "missing required key " + std::string(key);
}

std::string error_wrong_type(std::string_view command, std::string_view key, ArgType type) {
  return invalid_args_prefix(command) + "key " + std::string(key) + " must be " +
         std::string(type_name(type));
}

std::string error_not_object(std::string_view command) {
  return invalid_args_prefix(command) + "arguments must be a JSON object";
}

std::string error_not_available(std::string_view command) {
  return "command " + std::string(command) + " is not available yet";
}

}  // namespace tova
