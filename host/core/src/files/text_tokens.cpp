#include <cerrno>

#include <sys/random.h>

#include <tova/files/guard.h>
#include <tova/files/text_decode.h>
#include <tova/files/text_tokens.h>

#include "os_error.h"

using nlohmann::json;

namespace tova::files {

namespace {

// Cryptographic random bytes from the kernel; getrandom may hand out fewer than asked or be
// interrupted by a signal, so it is called until the buffer is full.
Status fill_random(unsigned char* out, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::getrandom(out + got, size - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("随机数不可用: " + detail::os_error_text(errno));
    }
    got += static_cast<std::size_t>(n);
  }
  return success();
}

}  // namespace

TextTokens::TextTokens(std::function<Clock::time_point()> now, std::chrono::milliseconds lifetime)
    : now_(std::move(now)), lifetime_(lifetime) {}

bool TextTokens::looks_like_token(std::string_view text) {
  if (text.size() != kTokenBytes * 2) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

void TextTokens::drop_expired_locked(Clock::time_point now) {
  std::erase_if(entries_, [now](const auto& item) { return item.second.expires <= now; });
}

Result<std::string> TextTokens::hold(std::string text) {
  unsigned char raw[kTokenBytes];
  if (auto r = fill_random(raw, sizeof raw); !r) return fail(std::move(r.error));
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  token.reserve(kTokenBytes * 2);
  for (const unsigned char b : raw) {
    token.push_back(kHex[b >> 4]);
    token.push_back(kHex[b & 0xF]);
  }
  const Clock::time_point now = now_();
  std::lock_guard lock(mutex_);
  drop_expired_locked(now);
  while (entries_.size() >= kMaxHeld) {
    auto oldest = entries_.begin();
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->second.expires < oldest->second.expires) oldest = it;
    }
    entries_.erase(oldest);
  }
  entries_.emplace(token, Entry{std::move(text), now + lifetime_});
  return token;
}

std::optional<std::string> TextTokens::take(std::string_view token) {
  const Clock::time_point now = now_();
  std::lock_guard lock(mutex_);
  drop_expired_locked(now);
  const auto it = entries_.find(token);
  if (it == entries_.end()) return std::nullopt;
  std::string text = std::move(it->second.text);
  entries_.erase(it);
  return text;
}

std::size_t TextTokens::held() {
  const Clock::time_point now = now_();
  std::lock_guard lock(mutex_);
  drop_expired_locked(now);
  return entries_.size();
}

JsonResult read_file_text(TextTokens& tokens, const std::string& path, std::size_t inline_limit) {
  if (auto g = guard_path(path); !g) return fail(std::move(g.error));
  auto text = read_text_file(to_fs_path(path));
  if (!text) return fail("读取失败: " + text.error);
  if (text->size() < inline_limit) return json{{"text", std::move(*text)}};
  const std::size_t bytes = text->size();
  auto token = tokens.hold(std::move(*text));
  if (!token) return fail("读取失败: " + token.error);
  return json{{"token", std::move(*token)}, {"bytes", bytes}};
}

}  // namespace tova::files
