// The AI commands: `ai_rewrite` streams on a worker of the task runner; its events reach the
// windows through the UI thread's queue, so every event is delivered before the reply,
// which the dispatcher queues after the handler has returned.
#include <tova/ai/client.h>
#include <tova/commands.h>

namespace tova {
namespace {

class UiThreadSink final : public ai::EventSink {
 public:
  explicit UiThreadSink(ShellPort& port) : port_(port) {}
  void emit_all(std::string_view event, const nlohmann::json& payload) override {
    port_.run_on_ui_thread([&port = port_, name = std::string(event), payload] {
      port.emit_all(name, payload);
    });
  }

 private:
  ShellPort& port_;
};

}  // namespace

void register_ai_commands(CommandTable& table, HostContext& ctx) {
  table.add("ai_rewrite", [&ctx](const Args& args, const Caller&) {
    const ai::AiRequest request = ai::parse_ai_request(args.object());
    UiThreadSink sink(ctx.port);
    if (auto error = ai::ai_rewrite(request, ctx.ai.jobs, sink)) {
      return CommandResult::failure(std::move(*error));
    }
    return CommandResult::success();
  });
  table.add("ai_cancel", [&ctx](const Args& args, const Caller&) {
    try {
      return CommandResult::success(ai::ai_cancel(ctx.ai.jobs, args.str("jobId")));
    } catch (const ai::JobTableError& e) {
      return CommandResult::failure(e.what());
    }
  });
}

}  // namespace tova
