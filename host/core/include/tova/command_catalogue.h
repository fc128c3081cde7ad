#pragma once

#include <string_view>
#include <vector>

namespace tova {

enum class ArgType {
  String,          // a JSON string
  OptionalString,  // a JSON string, null, or absent
  Boolean,
  Number,
  ChatHistory,  // an array of {"role": string, "content": string} objects
};

// The word the bridge's error messages use for a type ("... must be <type>").
std::string_view type_name(ArgType type);

struct ArgInfo {
  std::string_view key;
  ArgType type;
};

enum class CommandKind { Sync, Async };

struct CommandInfo {
  std::string_view name;
  std::vector<ArgInfo> args;  // in the order they are read
  CommandKind kind = CommandKind::Sync;
  bool caller_aware = false;  // uses the calling window's label
};

// Every command the host answers, in catalogue order.
const std::vector<CommandInfo>& command_catalogue();

// Exact, case-sensitive lookup; nullptr for a name outside the catalogue.
const CommandInfo* find_command(std::string_view name);

}  // namespace tova
