#include <filesystem>
#include <map>
#include <optional>
#include <system_error>

#include <tova/export_args.h>
#include <tova/files/guard.h>
#include <tova/utf8.h>

namespace fs = std::filesystem;

namespace tova {

namespace {

constexpr std::string_view kExport = "--export";
constexpr std::string_view kTo = "--to";
constexpr std::string_view kOut = "--out";

// "--name=value" split at its first "="; nullopt when `arg` is not that option in that form.
std::optional<std::string> inline_value(std::string_view arg, std::string_view name) {
  if (arg.size() <= name.size() || !arg.starts_with(name) || arg[name.size()] != '=') {
    return std::nullopt;
  }
  return std::string(arg.substr(name.size() + 1));
}

fs::path absolute_from(const std::string& arg, const std::string& cwd) {
  fs::path p(arg);
  if (!p.is_absolute() && !cwd.empty()) p = fs::path(cwd) / p;
  return p.lexically_normal();
}

// The same file whether or not it exists yet: links and relative parts of what exists
// resolved, the rest taken as written.
fs::path identity(const fs::path& p) {
  std::error_code ec;
  fs::path out = fs::weakly_canonical(p, ec);
  return ec ? p.lexically_normal() : out;
}

bool ends_with_separator(std::string_view arg) {
  return !arg.empty() && (arg.back() == '/' || arg.back() == fs::path::preferred_separator);
}

bool is_folder(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

std::string output_name(const fs::path& input, std::string_view extension) {
  std::string stem = input.stem().string();
  if (stem.empty()) stem = "doc";
  return stem + std::string(extension);
}

// Why `input` cannot be read as a document, or empty when it can.
std::string input_problem(const fs::path& input) {
  std::error_code ec;
  const fs::file_status status = fs::status(input, ec);
  if (ec || !fs::exists(status)) return "no such file";
  if (!fs::is_regular_file(status)) return "not a regular file";
  return {};
}

}  // namespace

std::string_view export_usage() {
  return "usage: tova --export IN... --to pdf|html|tex|md [--out PATH]";
}

bool is_export_request(const std::vector<std::string>& argv) {
  for (std::size_t i = 1; i < argv.size(); ++i) {
    if (argv[i] == "--") return false;
    if (argv[i] == kExport || inline_value(argv[i], kExport)) return true;
  }
  return false;
}

std::string_view export_extension(std::string_view format) {
  if (format == "pdf") return ".pdf";
  if (format == "html") return ".html";
  if (format == "tex") return ".tex";
  if (format == "md") return ".md";
  return {};
}

Result<ExportPlan> parse_export_args(const std::vector<std::string>& argv, const std::string& cwd) {
  std::vector<std::string> inputs;
  std::optional<std::string> format;
  std::optional<std::string> out;
  bool options_done = false;

  // An option's value: inline after "=", else the next argument.
  const auto take_value = [&](std::size_t& i, std::string_view name,
                              std::optional<std::string>& slot) -> Status {
    if (slot) return fail(std::string(name) + " is given twice");
    if (auto v = inline_value(argv[i], name)) {
      slot = std::move(*v);
    } else if (i + 1 < argv.size()) {
      slot = argv[++i];
    } else {
      return fail(std::string(name) + " needs a value");
    }
    if (slot->empty()) return fail(std::string(name) + " needs a value");
    return success();
  };

  for (std::size_t i = 1; i < argv.size(); ++i) {
    const std::string& arg = argv[i];
    if (!is_valid_utf8(arg)) return fail("an argument is not valid UTF-8 text");
    if (options_done || !arg.starts_with("-") || arg == "-") {
      inputs.push_back(arg);
    } else if (arg == "--") {
      options_done = true;
    } else if (arg == kExport) {
      // The inputs are the arguments that are not options.
    } else if (auto v = inline_value(arg, kExport)) {
      if (v->empty()) return fail("--export needs a value");
      inputs.push_back(std::move(*v));
    } else if (arg == kTo || arg.starts_with(std::string(kTo) + "=")) {
      if (auto s = take_value(i, kTo, format); !s) return fail(std::move(s.error));
    } else if (arg == kOut || arg.starts_with(std::string(kOut) + "=")) {
      if (auto s = take_value(i, kOut, out); !s) return fail(std::move(s.error));
    } else {
      return fail("unknown option " + arg);
    }
  }

  if (inputs.empty()) return fail("no input file given");
  if (!format) return fail("no output format given: --to pdf, html, tex or md");
  const std::string_view extension = export_extension(*format);
  if (extension.empty()) {
    return fail("unknown format \"" + *format + "\": use pdf, html, tex or md");
  }

  ExportPlan plan;
  plan.format = *format;
  // With one input, --out is the file unless it clearly names a folder.
  const bool out_is_folder = out && (inputs.size() > 1 || ends_with_separator(*out) ||
                                     is_folder(absolute_from(*out, cwd)));
  if (out_is_folder) plan.out_folder = absolute_from(*out, cwd).string();
  std::map<fs::path, std::string> written_by;  // output identity -> the input writing it
  for (const std::string& arg : inputs) {
    ExportJob job;
    const fs::path input = absolute_from(arg, cwd);
    fs::path output;
    if (!out) {
      output = input.parent_path() / output_name(input, extension);
    } else if (out_is_folder) {
      output = absolute_from(*out, cwd) / output_name(input, extension);
    } else {
      output = absolute_from(*out, cwd);
    }
    job.input = input.string();
    job.output = output.string();
    const fs::path key = identity(output);
    if (std::string problem = input_problem(input); !problem.empty()) {
      job.error = std::move(problem);
    } else if (key == identity(input)) {
      job.error = "the output " + job.output + " would replace the input";
    } else if (auto it = written_by.find(key); it != written_by.end()) {
      job.error = "the output " + job.output + " is already written from " + it->second;
    } else {
      written_by.emplace(key, job.input);
    }
    plan.jobs.push_back(std::move(job));
  }
  return plan;
}

Status prepare_export_folder(const ExportPlan& plan) {
  if (plan.out_folder.empty()) return success();
  if (auto g = files::guard_path(plan.out_folder); !g) return fail(std::move(g.error));
  std::error_code ec;
  fs::create_directories(plan.out_folder, ec);
  if (ec || !is_folder(plan.out_folder)) {
    return fail("the folder " + plan.out_folder +
                " cannot be made: " + (ec ? ec.message() : std::string("a file is in the way")));
  }
  return success();
}

}  // namespace tova
