// Large texts handed to the page outside the command channel. A command reply travels as
// one JSON string, which costs the page far more than the disk read for a text of several
// megabytes; instead the text is kept here under a random one-time token and the page
// fetches it from the page scheme by that token.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <tova/files/file_commands.h>
#include <tova/result.h>

namespace tova::files {

class TextTokens {
 public:
  using Clock = std::chrono::steady_clock;
  // A token is fetched right after the reply that carries it (a window's own file: once its
  // page has loaded); one not fetched by then was abandoned (the page went away, the fetch
  // failed) and its text is dropped.
  static constexpr std::chrono::milliseconds kLifetime{60'000};
  // Texts held at once; taking a new one beyond this drops the oldest.
  static constexpr std::size_t kMaxHeld = 8;
  // Random bytes behind a token, written as twice as many lower-case hex digits.
  static constexpr std::size_t kTokenBytes = 32;

  explicit TextTokens(std::function<Clock::time_point()> now = Clock::now,
                      std::chrono::milliseconds lifetime = kLifetime);
  TextTokens(const TextTokens&) = delete;
  TextTokens& operator=(const TextTokens&) = delete;

  // Keeps `text` under a new token and answers the token, or the failure of the system's
  // random source.
  Result<std::string> hold(std::string text);
  // The text kept under `token`, handed out once and forgotten; nullopt for a token that is
  // unknown, already taken or expired.
  std::optional<std::string> take(std::string_view token);
  // How many texts are kept (expired ones are dropped first).
  std::size_t held();

  // Whether `text` has the shape of a token (the page scheme refuses anything else at once).
  static bool looks_like_token(std::string_view text);

 private:
  struct Entry {
    std::string text;
    Clock::time_point expires;
  };
  void drop_expired_locked(Clock::time_point now);

  std::function<Clock::time_point()> now_;
  std::chrono::milliseconds lifetime_;
  std::mutex mutex_;
  std::map<std::string, Entry, std::less<>> entries_;
};

// Texts of fewer bytes than this are answered inline: the extra fetch costs more than the
// channel for them.
constexpr std::size_t kInlineTextLimit = 256 * 1024;

// Guarded: `path`. Reads and decodes the file as read_file_at does ("读取失败: " + error
// text) and answers {"text": ...} for a text below `inline_limit` bytes, otherwise
// {"token": ..., "bytes": n} with the text kept in `tokens`.
JsonResult read_file_text(TextTokens& tokens, const std::string& path,
                          std::size_t inline_limit = kInlineTextLimit);

}  // namespace tova::files
