#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include <tova/ai/job_table.h>
#include <tova/ai/request.h>
#include <tova/result.h>

namespace tova::ai {

inline constexpr std::string_view kEventToken = "ai-token";
inline constexpr std::string_view kEventDone = "ai-done";
inline constexpr std::string_view kEventCancelled = "ai-cancelled";
inline constexpr std::string_view kEventError = "ai-error";

inline constexpr std::string_view kErrNoEndpoint = "未配置 AI 端点（endpoint）。请在设置中填写。";
inline constexpr std::string_view kErrNoApiKey = "未配置 API Key。请在设置中填写。";
inline constexpr std::string_view kErrConnectPrefix = "连接 AI 服务失败: ";
inline constexpr std::string_view kErrStatusPrefix = "AI 服务返回 ";
inline constexpr std::string_view kErrReadPrefix = "读取流失败: ";
inline constexpr std::string_view kErrStatePrefix = "内部状态错误: ";

// Where a job's events go: every window of the program. Called from the job's thread.
// A sink that throws loses that event only.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit_all(std::string_view event, const nlohmann::json& payload) = 0;
};

// The HTTP client's configuration, the same for every job of the process. Production uses
// the defaults; tests shorten the timeouts.
struct ClientSettings {
  std::chrono::milliseconds connect_timeout{30'000};
  // Bounds the whole request, the streamed body included.
  std::chrono::milliseconds total_timeout{300'000};
  std::string user_agent = "Tova";
};

// Runs one AI job on the calling thread: start_job, then run_job. Fails with the error the
// command answers with (blank endpoint or key, a lock failure), with no event emitted;
// succeeds, and the command answers null, after the job's last event.
Status ai_rewrite(const AiRequest& request, JobTable& jobs, EventSink& sink,
                  const ClientSettings& settings = {});

// A job's first step, quick enough for the UI thread: checks the endpoint and the key, then
// registers the job under `request.job_id` and answers its token. From then on `ai_cancel`
// finds it, even before run_job has begun. A failure is what the command answers.
Result<CancelToken> start_job(const AiRequest& request, JobTable& jobs);

// The rest of a registered job, on a thread that may block for as long as the reply lasts:
// streams the reply and emits "ai-token" for each piece of text, then exactly one of
// "ai-done", "ai-cancelled" or "ai-error". A job cancelled before it sends its request ends
// with "ai-cancelled" at once, without contacting the service.
void run_job(const AiRequest& request, const CancelToken& token, JobTable& jobs, EventSink& sink,
             const ClientSettings& settings = {});

// Removes the job registered under `job_id` and cancels it; false when there was none.
// Fails with "内部状态错误: ..." when the table's lock fails.
Result<bool> ai_cancel(JobTable& jobs, const std::string& job_id);

}  // namespace tova::ai
