#pragma once

#include <string>

#include <tova/host_context.h>

namespace tova {

// Brings the window that owns a file forward and tells it to show the file (`path` as the
// caller or the command line wrote it).
void focus_owner(HostContext& ctx, const std::string& owner, const std::string& path);

}  // namespace tova
