// The command line of a conversion without windows:
//   tova --export IN... --to pdf|html|tex|md [--out PATH]
// Parsed before anything else runs, so that such a launch never reaches the single-instance
// guard or a running instance.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <tova/result.h>

namespace tova {

// One input and where its conversion goes. `error` is set when the file cannot be
// converted at all (missing input, an output that would replace the input or that another
// input of the same run already writes); such a job is reported and skipped.
struct ExportJob {
  std::string input;   // absolute
  std::string output;  // absolute
  std::string error;
};

struct ExportPlan {
  std::string format;  // "pdf", "html", "tex" or "md"
  std::vector<ExportJob> jobs;
  std::string out_folder;  // absolute; set when --out names the folder the outputs go into
};

// Exit statuses of a conversion run.
inline constexpr int kExportOk = 0;
inline constexpr int kExportFileFailed = 1;
inline constexpr int kExportBadArguments = 2;

// The usage line printed with an argument error.
std::string_view export_usage();

// Whether the arguments (argv[0] is the program) ask for a conversion: "--export" (or
// "--export=IN") is among them.
bool is_export_request(const std::vector<std::string>& argv);

// The extension of a format's files, with its dot; empty for an unknown format.
std::string_view export_extension(std::string_view format);

// The plan of a conversion run. Relative paths are taken from `cwd`. Inputs are every
// argument that is not an option (or an option's value), in order; "--" ends the options.
// Without --out a file goes beside its input under the input's stem and the format's
// extension; with one input --out is the output file (or, when it names an existing folder
// or ends with a separator, the folder it goes into); with several inputs it is a folder.
// Fails with a message for the user on bad arguments.
Result<ExportPlan> parse_export_args(const std::vector<std::string>& argv, const std::string& cwd);

// Creates the plan's output folder when it has one and it is missing; fails, with the
// folder named, when it lies in a restricted place or cannot be created.
Status prepare_export_folder(const ExportPlan& plan);

}  // namespace tova
