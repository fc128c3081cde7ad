#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include <tova/core.h>

#include "fake_port.h"

namespace tova::testing {

// The reply of one bridge call, as the page would receive it.
struct Reply {
  bool done = false;
  bool ok = false;
  std::string text;  // what goes over the bridge
  nlohmann::json value;
  std::string error;
};

inline ReplyFn capture(Reply& r) {
  return [&r](const CommandResult& result) {
    r.done = true;
    r.ok = result.ok();
    r.text = reply_text(result);
    if (result) r.value = *result;
    r.error = result.error;
  };
}

// Calls a command as window `caller` would and plays the UI loop until it is answered, so
// asynchronous commands (which wait for the UI thread) complete too.
inline Reply call(Core& core, FakePort& port, const std::string& name, const nlohmann::json& args,
                  const std::string& caller = "main") {
  Reply reply;
  core.dispatch(name, args.dump(), caller, capture(reply));
  if (!port.pump_until([&] { return reply.done; })) reply.error = "no answer";
  return reply;
}

}  // namespace tova::testing
