#include <cstdlib>
#include <fstream>
#include <system_error>

#include <stdlib.h>

#include <tova/files/guard.h>
#include <tova/files/text_decode.h>
#include <tova/tex/process.h>
#include <tova/tex/tex_compile.h>
#include <tova/tex/tex_log.h>

namespace fs = std::filesystem;
using nlohmann::json;

namespace tova::tex {
namespace {

constexpr std::string_view kFailPrefix = "编译失败: ";
// The copy the engine compiles: its outputs take this name, whatever the user's file is
// called (TeX reads names with blanks or "%" in them as separate words).
constexpr std::string_view kMainName = "main.tex";

// A fresh folder under the temporary folder, removed with everything in it.
class ScratchDir {
 public:
  static Result<ScratchDir> create() {
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) return fail(ec.message());
    std::string pattern = (base / "tova-tex-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return fail(std::generic_category().message(errno));
    return ScratchDir(fs::path(pattern));
  }
  ScratchDir(ScratchDir&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  ScratchDir& operator=(ScratchDir&&) = delete;
  ScratchDir(const ScratchDir&) = delete;
  ~ScratchDir() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  explicit ScratchDir(fs::path path) : path_(std::move(path)) {}
  fs::path path_;
};

Status write_bytes(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) return fail("cannot write " + path.string());
  return success();
}

json error_json(const TexError& error) {
  return {{"line", error.line > 0 ? json(error.line) : json(nullptr)},
          {"message", error.message},
          {"context", error.context}};
}

}  // namespace

std::string engine_named(std::string_view first_line) {
  const std::size_t magic = first_line.find("!TEX");
  const std::size_t key = first_line.find("program", magic == std::string_view::npos ? 0 : magic);
  const std::size_t eq = first_line.find('=', key == std::string_view::npos ? 0 : key);
  if (magic == std::string_view::npos || key == std::string_view::npos ||
      eq == std::string_view::npos) {
    return "pdflatex";
  }
  std::string_view value = first_line.substr(eq + 1);
  const std::size_t begin = value.find_first_not_of(" \t");
  const std::size_t last = value.find_last_not_of(" \t\r");
  value =
      begin == std::string_view::npos ? std::string_view() : value.substr(begin, last - begin + 1);
  for (std::string_view engine : {"xelatex", "lualatex", "pdflatex"})
    if (value == engine) return std::string(engine);
  return "pdflatex";
}

std::string path_from_environment() {
  const char* path = std::getenv("PATH");
  return path ? std::string(path) : std::string();
}

Result<json> compile_latex(const std::string& path, const CompileOptions& options) {
  if (auto g = files::guard_path(path); !g) return fail(std::move(g.error));
  const fs::path source = files::to_fs_path(path);
  Result<std::string> bytes = files::read_all_bytes(source);
  if (!bytes) return fail("读取失败: " + bytes.error);

  const std::string engine = engine_named(std::string_view(*bytes).substr(0, bytes->find('\n')));
  std::optional<fs::path> program = find_program(engine, options.path_list);
  if (!program) return json{{"available", false}, {"engine", engine}};

  Result<ScratchDir> scratch = ScratchDir::create();
  if (!scratch) return fail(std::string(kFailPrefix) + scratch.error);
  const fs::path main = scratch->path() / std::string(kMainName);
  if (Status w = write_bytes(main, *bytes); !w) return fail(std::string(kFailPrefix) + w.error);

  ProcessRequest request;
  request.argv = {program->string(),  "-interaction=nonstopmode",
                  "-halt-on-error",   "-no-shell-escape",
                  "-file-line-error", "-output-directory=" + scratch->path().string(),
                  main.string()};
  // Relative figure and input paths are the .tex file's: the engine runs in its folder.
  request.cwd = source.parent_path();
  request.timeout = options.timeout;
  request.cancelled = options.cancelled;
  Result<ProcessOutcome> run = run_process(request);
  if (!run) return fail(std::string(kFailPrefix) + run.error);

  Result<std::string> log_file =
      files::read_all_bytes((scratch->path() / std::string(kMainName)).replace_extension(".log"));
  const std::string log = log_file ? *log_file : run->output;
  json errors = json::array();
  for (const TexError& error : parse_tex_log(log, kMainName))
    errors.push_back(error_json(error));
  const bool ok = run->exit_code == 0 && !run->timed_out && !run->cancelled;
  return json{{"available", true},
              {"engine", engine},
              {"ok", ok},
              {"timedOut", run->timed_out},
              {"cancelled", run->cancelled},
              {"log", log_excerpt(log)},
              {"errors", std::move(errors)}};
}

}  // namespace tova::tex
