// Running a program to its end, or to a time limit: an argument vector only (never a
// shell), in its own process group, so a limit or a cancellation ends everything it
// started. POSIX only.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tova/result.h>

namespace tova::tex {

struct ProcessRequest {
  std::vector<std::string> argv;  // argv[0] is the program's full path
  std::filesystem::path cwd;      // empty: this process's own
  std::chrono::milliseconds timeout{120000};
  std::function<bool()> cancelled;      // polled while the program runs; none: never
  std::size_t keep_output = 64 * 1024;  // the last bytes of stdout and stderr kept
};

struct ProcessOutcome {
  int exit_code = -1;  // -1 when it did not exit by itself (killed, signalled)
  bool timed_out = false;
  bool cancelled = false;
  std::string output;  // the end of stdout and stderr together
};

// Starts the program with stdin from /dev/null and waits for it. Past the time limit, or
// once `cancelled` answers true, the whole process group is killed. Fails only when the
// program cannot be started.
Result<ProcessOutcome> run_process(const ProcessRequest& request);

// The first executable regular file called `name` in the folders of `path_list` (a PATH
// value: folders separated by ':'), or nullopt. Relative and empty entries are skipped.
std::optional<std::filesystem::path> find_program(std::string_view name,
                                                  std::string_view path_list);

}  // namespace tova::tex
