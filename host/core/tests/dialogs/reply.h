#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include <tova/command_table.h>

namespace tova::testing {

// The reply of one bridge call, as the page would receive it.
struct Reply {
  bool done = false;
  bool ok = false;
  nlohmann::json value;
  std::string error;
};

inline ReplyFn capture(Reply& r) {
  return [&r](const CommandResult& result) {
    r.done = true;
    r.ok = result.ok;
    r.value = result.value;
    r.error = result.error;
  };
}

}  // namespace tova::testing
