// The AI commands. `ai_rewrite` registers its job on the UI thread, so that an `ai_cancel`
// sent right after it always finds the job, then streams on a thread of its own. Its events
// reach the windows through the UI thread's queue, and so does its reply, after them.
#include <tova/ai/client.h>
#include <tova/commands.h>

namespace tova {
namespace {

class UiThreadSink final : public ai::EventSink {
 public:
  explicit UiThreadSink(ShellPort& port) : port_(port) {}
  void emit_all(std::string_view event, const nlohmann::json& payload) override {
    port_.run_on_ui_thread(
        [&port = port_, name = std::string(event), payload] { port.emit_all(name, payload); });
  }

 private:
  ShellPort& port_;
};

}  // namespace

void register_ai_commands(CommandTable& table, HostContext& ctx) {
  table.add_started("ai_rewrite", [&ctx](const Args& args, const Caller&, ReplyFn reply) {
    ai::AiRequest request = ai::parse_ai_request(args.object());
    Result<ai::CancelToken> started = ai::start_job(request, ctx.ai.jobs);
    if (!started) return reply(CommandResult::failure(std::move(started.error)));

    const ai::CancelToken token = *started;
    const std::string job_id = request.job_id;
    bool posted = false;
    try {
      posted = ctx.ai.streams.post([&ctx, request = std::move(request), token, reply] {
        CommandResult result = CommandResult::success();
        // The stream's own thread: nothing may leave it, so an unexpected throw becomes the
        // command's answer here.
        try {
          UiThreadSink sink(ctx.port);
          ai::run_job(request, token, ctx.ai.jobs, sink);
        } catch (const std::exception& e) {
          result = CommandResult::failure(std::string("command ai_rewrite failed: ") + e.what());
        }
        reply(result);
      });
    } catch (...) {
      // Starting the thread failed (std::system_error): the dispatcher answers the throw.
      (void)ctx.ai.jobs.release(job_id, token);
      throw;
    }
    // Not posted: the process is ending and nobody waits for the job any more.
    if (!posted) reply(CommandResult::success());
  });
  table.add("ai_cancel", [&ctx](const Args& args, const Caller&) {
    Result<bool> cancelled = ai::ai_cancel(ctx.ai.jobs, args.str("jobId"));
    if (!cancelled.ok()) return CommandResult::failure(std::move(cancelled.error));
    return CommandResult::success(*cancelled);
  });
}

}  // namespace tova
