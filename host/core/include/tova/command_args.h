#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include <tova/command_catalogue.h>
#include <tova/result.h>

namespace tova {

// Checks `args` against the command's argument list, one key at a time in table order.
// Fails with the bridge's error for the first missing or mistyped key; extra keys are
// ignored. `args` must be a JSON object.
Status check_args(const CommandInfo& command, const nlohmann::json& args);

// Typed read access to arguments that passed `check_args`.
class Args {
 public:
  explicit Args(const nlohmann::json& object) : object_(object) {}

  const std::string& str(std::string_view key) const;
  std::optional<std::string> opt_str(std::string_view key) const;
  bool boolean(std::string_view key) const;
  double number(std::string_view key) const;
  // The whole argument object, for handlers that parse a record of their own.
  const nlohmann::json& object() const { return object_; }

 private:
  const nlohmann::json& at(std::string_view key) const;
  const nlohmann::json& object_;
};

// The bridge's error strings.
std::string error_not_found(std::string_view command);
std::string error_missing_key(std::string_view command, std::string_view key);
std::string error_wrong_type(std::string_view command, std::string_view key, ArgType type);
std::string error_not_object(std::string_view command);
std::string error_not_available(std::string_view command);

}  // namespace tova
