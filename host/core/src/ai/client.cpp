#include <tova/ai/client.h>
#include <tova/ai/sse.h>
#include <tova/ai/text.h>
#include <tova/utf8.h>

#include "http_stream.h"

namespace tova::ai {

namespace {

// An error body is reported by its first 500 characters; 4 bytes per character at most.
constexpr std::size_t kErrorBodyChars = 500;
constexpr std::size_t kErrorBodyKeep = 4 * kErrorBodyChars;

class Job {
 public:
  Job(const std::string& id, EventSink& sink) : id_(id), sink_(sink) {}

  void emit(std::string_view event, nlohmann::json message) const {
    nlohmann::json payload = {{"job_id", id_}, {"message", std::move(message)}};
    send(event, payload);
  }

  void emit_token(const std::string& text) const {
    send(kEventToken, {{"job_id", id_}, {"delta", text}});
  }

 private:
  void send(std::string_view event, const nlohmann::json& payload) const {
    try {
      sink_.emit_all(event, payload);
    } catch (...) {
      // A window that cannot be told loses this event; the job carries on.
    }
  }

  const std::string& id_;
  EventSink& sink_;
};

// Relays a 2xx body as "ai-token" events while it arrives; keeps the start of any other body
// for the error message. Cancellation counts only once a 2xx body is streaming.
class Relay : public StreamReceiver {
 public:
  Relay(const Job& job, const CancelToken& token) : job_(job), token_(token) {}

  void on_head(long status) override { streaming_ = status >= 200 && status <= 299; }

  void on_body(std::string_view bytes) override {
    if (!streaming_) {
      const std::size_t room = kErrorBodyKeep - std::min(kErrorBodyKeep, error_body_.size());
      error_body_.append(bytes.substr(0, room));
      return;
    }
    if (!bytes.empty()) received_ = true;
    decoder_.feed(bytes, [this](const std::string& text) { job_.emit_token(text); });
  }

  // A cancel waits for the stream to begin; the end of the process stops everything.
  bool stop() override { return (streaming_ && token_.cancelled()) || token_.ending(); }

  void finish() {
    decoder_.finish([this](const std::string& text) { job_.emit_token(text); });
  }

  bool received() const { return received_; }
  const std::string& error_body() const { return error_body_; }

 private:
  const Job& job_;
  const CancelToken& token_;
  SseTextDecoder decoder_;
  bool streaming_ = false;
  bool received_ = false;
  std::string error_body_;
};

}  // namespace

Result<CancelToken> start_job(const AiRequest& request, JobTable& jobs) {
  if (trim_white_space(request.endpoint).empty()) return fail(std::string(kErrNoEndpoint));
  if (trim_white_space(request.api_key).empty()) return fail(std::string(kErrNoApiKey));
  return jobs.register_job(request.job_id);
}

Status ai_rewrite(const AiRequest& request, JobTable& jobs, EventSink& sink,
                  const ClientSettings& settings) {
  Result<CancelToken> token = start_job(request, jobs);
  if (!token) return fail(std::move(token.error));
  run_job(request, *token, jobs, sink, settings);
  return success();
}

void run_job(const AiRequest& request, const CancelToken& token, JobTable& jobs, EventSink& sink,
             const ClientSettings& settings) {
  const Job job(request.job_id, sink);
  const auto release = [&] {
    // The job has ended and told the page; a broken table only keeps a stale entry.
    (void)jobs.release(request.job_id, token);
  };
  if (token.cancelled()) {
    job.emit(kEventCancelled, nullptr);
    release();
    return;
  }
  const std::string connect_failed(kErrConnectPrefix);

  const HttpRequestPlan plan = plan_request(request);
  for (const auto& [name, value] : plan.headers) {
    if (!is_valid_header_value(value)) {
      // The key never appears in the message.
      job.emit(kEventError, connect_failed + "API Key 含有不能用于 HTTP 请求头的字符");
      return;
    }
  }

  Relay relay(job, token);
  CancelToken wake = token;
  const StreamResult result = stream_post(plan, settings, wake, relay);

  if (!result.stopped && !result.head_received) {
    job.emit(kEventError,
             connect_failed + (result.transport ? "服务器没有返回响应" : result.transport.error));
    return;
  }
  if (!result.stopped && (result.status < 200 || result.status > 299)) {
    // A body that could not be read whole counts as empty.
    const std::string text = result.transport ? to_valid_utf8(relay.error_body()) : std::string();
    job.emit(kEventError, std::string(kErrStatusPrefix) + status_text(result.status) + ": " +
                              std::string(utf8_prefix(text, kErrorBodyChars)));
    return;
  }

  if (result.stopped) {
    job.emit(kEventCancelled, nullptr);
  } else if (result.transport || relay.received()) {
    relay.finish();
    job.emit(kEventDone, nullptr);
  } else {
    job.emit(kEventError, std::string(kErrReadPrefix) + result.transport.error);
  }
  release();
}

Result<bool> ai_cancel(JobTable& jobs, const std::string& job_id) {
  return jobs.cancel(job_id);
}

}  // namespace tova::ai
