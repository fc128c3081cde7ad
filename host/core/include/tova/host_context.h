#pragma once

#include <tova/ai_state.h>
#include <tova/dialog_port.h>
#include <tova/files/text_tokens.h>
#include <tova/shell_port.h>
#include <tova/tex/tex_state.h>
#include <tova/window_state.h>

namespace tova {

// What every command handler and window handler works on: the two state records and the
// platform port. The records live from before the first window until the core is destroyed.
struct HostContext {
  explicit HostContext(ShellPort& shell_port) : port(shell_port) {}
  HostContext(const HostContext&) = delete;
  HostContext& operator=(const HostContext&) = delete;

  WindowState state;
  AiState ai;
  tex::TexState tex;              // LaTeX compiles under way
  files::TextTokens text_tokens;  // large texts waiting for the page to fetch them
  ShellPort& port;
  DialogPort* dialogs = nullptr;  // native dialogs and printing; none: they cannot answer
};

}  // namespace tova
