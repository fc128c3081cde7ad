// The check of a written LaTeX file: compiled once with the engine its first line names,
// in a fresh temporary folder that receives every output and is removed afterwards, so the
// document's folder gets nothing. The answer says whether an engine was there, whether the
// file compiled, and which errors stopped it, each on its line of the .tex.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include <tova/result.h>

namespace tova::tex {

inline constexpr std::chrono::milliseconds kCompileTimeout{120000};

struct CompileOptions {
  std::chrono::milliseconds timeout = kCompileTimeout;
  std::function<bool()> cancelled;  // polled while the engine runs
  std::string path_list;            // where engines are looked for (a PATH value)
};

// The engine a file's first line names ("% !TEX program = xelatex"): pdflatex, xelatex or
// lualatex; pdflatex when it names none of them.
std::string engine_named(std::string_view first_line);

// Guarded: `path`. Answers {available: false, engine} when the engine is not installed,
// else {available: true, engine, ok, timedOut, cancelled, log, errors: [{line, message,
// context}]}: `line` the .tex line (null when the error lies in another file), `log` an
// excerpt around the first error. Fails ("编译失败: ...") only when the file cannot be read
// or the engine cannot be started.
Result<nlohmann::json> compile_latex(const std::string& path, const CompileOptions& options);

// The PATH of this process's environment.
std::string path_from_environment();

}  // namespace tova::tex
