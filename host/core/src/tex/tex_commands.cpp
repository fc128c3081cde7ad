// The LaTeX compile commands. `compile_latex` registers its job on the UI thread, so that a
// `cancel_latex_compile` sent right after it always finds the job, then runs the engine on
// a thread of its own and answers when the engine has ended.
#include <tova/commands.h>
#include <tova/tex/tex_compile.h>

namespace tova {

void register_tex_commands(CommandTable& table, HostContext& ctx) {
  table.add_started("compile_latex", [&ctx](const Args& args, const Caller&, ReplyFn reply) {
    const std::string job_id = args.str("jobId");
    Result<ai::CancelToken> registered = ctx.tex.jobs.register_job(job_id);
    if (!registered) return reply(CommandResult::failure(std::move(registered.error)));
    const ai::CancelToken token = *registered;
    tex::CompileOptions options;
    options.cancelled = [token] { return token.cancelled(); };
    options.path_list = tex::path_from_environment();
    bool posted = false;
    try {
      posted = ctx.tex.runs.post([&ctx, job_id, token, path = args.str("path"),
                                  options = std::move(options), reply] {
        CommandResult result = CommandResult::success();
        try {
          result = tex::compile_latex(path, options);
        } catch (const std::exception& e) {
          result = CommandResult::failure(std::string("command compile_latex failed: ") + e.what());
        }
        (void)ctx.tex.jobs.release(job_id, token);
        reply(result);
      });
    } catch (...) {
      (void)ctx.tex.jobs.release(job_id, token);
      throw;
    }
    // Not posted: the process is ending and nobody waits for the compile any more.
    if (!posted) {
      (void)ctx.tex.jobs.release(job_id, token);
      reply(CommandResult::success(nlohmann::json{{"available", true},
                                                  {"ok", false},
                                                  {"cancelled", true},
                                                  {"errors", nlohmann::json::array()}}));
    }
  });
  table.add("cancel_latex_compile", [&ctx](const Args& args, const Caller&) {
    Result<bool> cancelled = ctx.tex.jobs.cancel(args.str("jobId"));
    if (!cancelled.ok()) return CommandResult::failure(std::move(cancelled.error));
    return CommandResult::success(*cancelled);
  });
}

}  // namespace tova
