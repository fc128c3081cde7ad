#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace tova::ai {

struct ChatMsg {
  std::string role;
  std::string content;
};

// The named arguments of `ai_rewrite`.
struct AiRequest {
  std::string job_id;
  std::string provider;
  std::string endpoint;
  std::string api_key;
  std::string model;
  double temperature = 0;
  std::string selected;
  std::string instruction;
  std::string context_before;
  std::string context_after;
  std::vector<ChatMsg> history;
};

// Reads the request from the command's JSON arguments ("jobId", "apiKey", "contextBefore",
// ...). The bridge has already checked every key and type; members of history entries other
// than "role" and "content" are ignored. Throws nlohmann::json exceptions on bad input.
AiRequest parse_ai_request(const nlohmann::json& args);

enum class Protocol { OpenAi, Anthropic };

// Exactly "anthropic" selects the Anthropic protocol; anything else the OpenAI one.
Protocol protocol_for(std::string_view provider);

// The system prompt sent with every request.
extern const std::string_view kSystemPrompt;

// The user message of the turn: context, text to edit and instruction under fixed labels.
std::string build_user_message(const AiRequest& request);

// The URL to post to: `endpoint` without trailing "/", then "/chat/completions" (OpenAI,
// unless already there) or "/messages" after "/v1", else "/v1/messages" (Anthropic).
std::string derive_url(Protocol protocol, std::string_view endpoint);

// Whether `value` can be sent as an HTTP header value (no control characters but tab).
bool is_valid_header_value(std::string_view value);

// Everything the transfer sends, apart from the transport itself.
struct HttpRequestPlan {
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;  // name, value
  std::string body;                                          // JSON text
};

// The URL, the headers (content type and the key, trimmed, in the protocol's header) and the
// streamed chat request body of one turn.
HttpRequestPlan plan_request(const AiRequest& request);

}  // namespace tova::ai
