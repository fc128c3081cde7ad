// The core's one failure shape: a value, or one user-facing error text. Fallible functions
// of the core (the file service, the dialogs, the AI client, the command handlers) return
// Result<T>, or Status when there is no value to answer; the text of a failure is what the
// page shows, so it is written for the user. GCC 12 has no std::expected, so this is a
// small stand-in. std::optional stays for "maybe a value" and never carries an error.
#pragma once

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace tova {

// Wraps an error message so that Result<std::string> can tell it from a value.
struct Failure {
  std::string message;
};

inline Failure fail(std::string message) {
  return Failure{std::move(message)};
}

template <class T>
struct [[nodiscard]] Result {
  std::optional<T> value;  // set on success
  std::string error;       // the failure's text; empty on success

  Result(T v) : value(std::move(v)) {}                // NOLINT(google-explicit-constructor)
  Result(Failure f) : error(std::move(f.message)) {}  // NOLINT(google-explicit-constructor)

  static Result success(T v = T{}) { return Result(std::move(v)); }
  static Result failure(std::string message) { return Result(Failure{std::move(message)}); }

  bool ok() const { return value.has_value(); }
  // Not for Result<bool>: `if (r)` would read as the answer while it only says "no error".
  explicit operator bool() const requires(!std::is_same_v<T, bool>) { return ok(); }
  T& operator*() { return *value; }
  const T& operator*() const { return *value; }
  T* operator->() { return &*value; }
  const T* operator->() const { return &*value; }
};

// Success or an error, for operations without an answer value.
using Status = Result<std::monostate>;

inline Status success() {
  return Status(std::monostate{});
}

}  // namespace tova
