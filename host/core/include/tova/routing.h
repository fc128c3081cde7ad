#pragma once

#include <string>
#include <vector>

#include <tova/host_context.h>

namespace tova {

// The canonical absolute form of `path` (links and relative parts resolved) as text; the
// path unchanged when it cannot be canonicalised, e.g. because it does not exist.
std::string path_key(const std::string& path);

// Title of a file window: the last path component, "Tova" when there is none.
std::string file_window_title(const std::string& path);

// Decides which window shows a file: focuses the window that already has it open, else
// hands it to the main window while its start-up slot is free, else opens a file window.
// Runs on the UI thread.
void route_file(HostContext& ctx, const std::string& path);

// Ownership of files among document windows, keyed by path key. `caller` is the calling
// window's label; payloads sent back always carry `path` as given.
// The caller owns the file unless another window already does.
void register_file(HostContext& ctx, const std::string& caller, const std::string& path);
// True when another live window owns the file: that window is brought forward and sent
// "focus-file". False when the caller owns it now (an owner that has gone loses it).
bool claim_file(HostContext& ctx, const std::string& caller, const std::string& path);
// Frees the file if the caller owns it; otherwise changes nothing.
void unregister_file(HostContext& ctx, const std::string& caller, const std::string& path);

// The files to open from this process's own arguments: argv without the program path,
// keeping the valid UTF-8 names of existing regular files, in order.
std::vector<std::string> startup_files(const std::vector<std::string>& argv);

// The same for a second launch: relative arguments are resolved against the second
// launch's working directory `cwd`, and the resolved path is what gets routed.
std::vector<std::string> second_launch_files(const std::vector<std::string>& argv,
                                             const std::string& cwd);

}  // namespace tova
