#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <tova/ai/client.h>

namespace tova::ai::testing {

// How a call of the client ended, comparable and printable: "ok", or "failed: " + the error.
inline std::string outcome(const Status& status) {
  return status.ok() ? "ok" : "failed: " + status.error;
}

struct Event {
  std::string name;
  nlohmann::json payload;
};

// Records every event, in order, from any thread.
class RecordingSink : public EventSink {
 public:
  void emit_all(std::string_view event, const nlohmann::json& payload) override {
    {
      std::lock_guard lock(mutex_);
      events_.push_back({std::string(event), payload});
    }
    changed_.notify_all();
  }

  std::vector<Event> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

  // The "delta" of every "ai-token", in order.
  std::vector<std::string> tokens() const {
    std::vector<std::string> out;
    for (const auto& e : events()) {
      if (e.name == kEventToken) out.push_back(e.payload.at("delta").get<std::string>());
    }
    return out;
  }

  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : events())
      out.push_back(e.name);
    return out;
  }

  bool wait_for(const std::function<bool(const std::vector<Event>&)>& ready,
                std::chrono::milliseconds timeout = std::chrono::seconds(5)) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return ready(events_); });
  }

  bool wait_for_count(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    return wait_for([n](const auto& events) { return events.size() >= n; }, timeout);
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Event> events_;
};

inline AiRequest sample_request(const std::string& endpoint,
                                const std::string& provider = "openai") {
  AiRequest r;
  r.job_id = "job-1";
  r.provider = provider;
  r.endpoint = endpoint;
  r.api_key = "sk-test-123";
  r.model = "test-model";
  r.temperature = 0.7;
  r.selected = "Hello";
  r.instruction = "Translate";
  return r;
}

// Short timeouts so that a fault shows as a failure, not as a hang.
inline ClientSettings test_settings() {
  ClientSettings s;
  s.connect_timeout = std::chrono::seconds(5);
  s.total_timeout = std::chrono::seconds(20);
  return s;
}

inline nlohmann::json end_payload(const std::string& job, const nlohmann::json& message = nullptr) {
  return {{"job_id", job}, {"message", message}};
}

}  // namespace tova::ai::testing
