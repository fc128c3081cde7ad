#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include <tova/core.h>

#include "fake_port.h"

namespace tova::testing {

// The answer of one bridge call.
struct Answer {
  bool ok = false;
  nlohmann::json value;
  std::string error;
};

// Calls a command as window `caller` would and plays the UI loop until it is answered, so
// asynchronous commands (which wait for the UI thread) complete too.
inline Answer call(Core& core, FakePort& port, const std::string& name, const nlohmann::json& args,
                   const std::string& caller = "main") {
  Answer answer;
  bool done = false;
  core.dispatch(name, args.dump(), caller, [&](const CommandResult& r) {
    answer = {r.ok, r.value, r.error};
    done = true;
  });
  if (!port.pump_until([&] { return done; })) answer.error = "no answer";
  return answer;
}

}  // namespace tova::testing
