// Result type returned at the boundaries of the file service: a value or one
// user-facing error string. GCC 12 has no std::expected, so this is the small
// stand-in the command table converts into a bridge answer.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace tova::files {

// Wraps an error message so that Result<std::string> can tell it from a value.
struct Failure {
  std::string message;
};

inline Failure fail(std::string message) {
  return Failure{std::move(message)};
}

template <class T>
struct Result {
  std::optional<T> value;
  std::string error;

  Result(T v) : value(std::move(v)) {}                // NOLINT(google-explicit-constructor)
  Result(Failure f) : error(std::move(f.message)) {}  // NOLINT(google-explicit-constructor)

  bool ok() const { return value.has_value(); }
  explicit operator bool() const { return ok(); }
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

}  // namespace tova::files
