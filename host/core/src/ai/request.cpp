#include <tova/ai/request.h>
#include <tova/ai/text.h>
#include <tova/utf8.h>

namespace tova::ai {

namespace {

// One paragraph, 1045 bytes of UTF-8; it also tells the model the "EDIT:" convention.
constexpr std::string_view kPrompt =
    "你是 Markdown "
    "文本助手。用户正在编辑一篇文档（【待编辑文本】即编辑区当前内容，随对话演进）。**"
    "默认大多数指令都是要修改或生成编辑区内容的**"
    "——只有用户明确【提问、要求解释概念、闲聊】时才作答（不加 "
    "EDIT:）。根据每条用户指令判断意图：(1) "
    "编辑/生成类——改写、润色、翻译、扩写、缩写、修正、续写，以及「写一段/添加一段/生成/创作/介绍/"
    "替换 X」等要求【产出内容】的指令（含「加到编辑区/放进编辑区」等元指令）→ "
    "输出新的编辑区完整内容，以 EDIT: 开头作标记，EDIT: 后紧跟内容本身，不要解释/前言/后缀，不要 "
    "```markdown 围栏，保持原文 Markdown 标题层级与语法；(2) "
    "仅当用户明确【提问、要求解释、闲聊】（如「什么是/为什么/有没有/解释一下」）→ 直接回答，不要 "
    "EDIT: 前缀；(3) 用与上下文一致的语言。当前【待编辑文本】以用户本轮提供的内容为准。";

constexpr std::string_view kLabelContext = "【上下文（仅供参考，禁止改写）】";
constexpr std::string_view kLabelBefore = "前：";
constexpr std::string_view kLabelAfter = "后：";
constexpr std::string_view kLabelSelected =
    "【待编辑文本（编辑类请基于它改写；问答类请基于它回答；若为空则是要在光标处生成新内容）】";
constexpr std::string_view kLabelInstruction = "【本轮指令】";

constexpr std::string_view kAnthropicVersion = "2023-06-01";
constexpr int kAnthropicMaxTokens = 2048;

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

nlohmann::ordered_json message(std::string_view role, std::string_view content) {
  nlohmann::ordered_json m;
  m["role"] = role;
  m["content"] = content;
  return m;
}

}  // namespace

const std::string_view kSystemPrompt = kPrompt;

AiRequest parse_ai_request(const nlohmann::json& args) {
  AiRequest r;
  r.job_id = args.at("jobId").get<std::string>();
  r.provider = args.at("provider").get<std::string>();
  r.endpoint = args.at("endpoint").get<std::string>();
  r.api_key = args.at("apiKey").get<std::string>();
  r.model = args.at("model").get<std::string>();
  r.temperature = args.at("temperature").get<double>();
  r.selected = args.at("selected").get<std::string>();
  r.instruction = args.at("instruction").get<std::string>();
  r.context_before = args.at("contextBefore").get<std::string>();
  r.context_after = args.at("contextAfter").get<std::string>();
  for (const auto& entry : args.at("history")) {
    r.history.push_back(
        {entry.at("role").get<std::string>(), entry.at("content").get<std::string>()});
  }
  return r;
}

Protocol protocol_for(std::string_view provider) {
  return provider == "anthropic" ? Protocol::Anthropic : Protocol::OpenAi;
}

std::string build_user_message(const AiRequest& r) {
  std::string m;
  m.reserve(r.context_before.size() + r.context_after.size() + r.selected.size() +
            r.instruction.size() + 256);
  m.append(kLabelContext).append("\n").append(kLabelBefore).append(r.context_before);
  m.append("\n").append(kLabelAfter).append(r.context_after);
  m.append("\n\n").append(kLabelSelected).append("\n").append(r.selected);
  m.append("\n\n").append(kLabelInstruction).append(r.instruction);
  return m;
}

std::string derive_url(Protocol protocol, std::string_view endpoint) {
  std::string_view base = endpoint;
  while (!base.empty() && base.back() == '/')
    base.remove_suffix(1);
  std::string url(base);
  if (protocol == Protocol::OpenAi) {
    if (!ends_with(base, "/chat/completions")) url += "/chat/completions";
  } else {
    url += ends_with(base, "/v1") ? "/messages" : "/v1/messages";
  }
  return url;
}

bool is_valid_header_value(std::string_view value) {
  for (char ch : value) {
    auto c = static_cast<unsigned char>(ch);
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  }
  return true;
}

HttpRequestPlan plan_request(const AiRequest& r) {
  const Protocol protocol = protocol_for(r.provider);
  const std::string key(trim_white_space(r.api_key));
  const std::string user = build_user_message(r);

  HttpRequestPlan plan;
  plan.url = derive_url(protocol, r.endpoint);
  plan.headers.emplace_back("Content-Type", "application/json");

  // Members in the order the services document them; ordered_json keeps that order.
  nlohmann::ordered_json body;
  body["model"] = r.model;
  auto messages = nlohmann::ordered_json::array();
  if (protocol == Protocol::OpenAi) {
    plan.headers.emplace_back("Authorization", "Bearer " + key);
    messages.push_back(message("system", kSystemPrompt));
  } else {
    plan.headers.emplace_back("x-api-key", key);
    plan.headers.emplace_back("anthropic-version", std::string(kAnthropicVersion));
    body["max_tokens"] = kAnthropicMaxTokens;
    body["system"] = kSystemPrompt;
  }
  for (const auto& turn : r.history)
    messages.push_back(message(turn.role, turn.content));
  messages.push_back(message("user", user));
  body["messages"] = std::move(messages);
  body["temperature"] = r.temperature;
  body["stream"] = true;
  // Text read from the bridge is valid UTF-8; anything else is replaced rather than thrown on.
  plan.body = body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  return plan;
}

}  // namespace tova::ai
