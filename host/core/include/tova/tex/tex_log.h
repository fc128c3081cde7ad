// Reading a TeX engine's log: the errors that stopped a compile, each with the line of the
// main file it was found on, and a short excerpt of the log for the user. Pure text in,
// values out: the log is whatever the engine wrote, in either error style ("! message"
// followed by "l.<n> ..." context, or "<file>:<line>: message" with -file-line-error).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tova::tex {

struct TexError {
  int line = 0;         // line of the main file; 0 when not known or in another file
  std::string message;  // the error's text, a runaway argument's start before it
  std::string context;  // what TeX had read of the line when it stopped ("" when none)

  bool operator==(const TexError&) const = default;
};

// The errors of `log` in order. `main_file` is the name the main file was compiled under
// (its last path component is enough): errors that name another file keep line 0.
// Consequences of an earlier error ("Emergency stop.", "==> Fatal error occurred") are no
// errors of their own; an emergency stop only lends its line to the error before it.
std::vector<TexError> parse_tex_log(std::string_view log, std::string_view main_file);

// At most `max_chars` bytes of the log for the user: from a few lines before the first
// error to the end of its context, or the log's last lines when there is no error. Whole
// lines, valid UTF-8.
std::string log_excerpt(std::string_view log, std::size_t max_chars = 3000);

}  // namespace tova::tex
