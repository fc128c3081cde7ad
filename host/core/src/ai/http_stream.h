#pragma once

#include <string>
#include <string_view>

#include <tova/ai/client.h>
#include <tova/ai/job_table.h>
#include <tova/ai/request.h>
#include <tova/result.h>

namespace tova::ai {

// What a streamed POST tells its user, on the transfer's thread, while it runs.
class StreamReceiver {
 public:
  virtual ~StreamReceiver() = default;
  // The final (non-1xx) status, once the response head is complete.
  virtual void on_head(long status) = 0;
  // The next piece of the body, as it arrives.
  virtual void on_body(std::string_view bytes) = 0;
  // Asked after every wake-up and before every piece of the body; true ends the transfer.
  virtual bool stop() = 0;
};

struct StreamResult {
  bool head_received = false;
  long status = 0;
  bool stopped = false;          // ended because the receiver asked to stop
  Status transport = success();  // fails with the transport's error text; ok: the body ended
};

// Posts `plan` and delivers the response to `receiver` as it arrives. `wake` is woken by
// its signal so that a stop is noticed at once, even while the server sends nothing.
// Safe to run on many threads at once.
StreamResult stream_post(const HttpRequestPlan& plan, const ClientSettings& settings,
                         CancelToken& wake, StreamReceiver& receiver);

}  // namespace tova::ai
