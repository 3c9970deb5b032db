// Results of operations that can fail in expected ways: a value or the text of
// what went wrong, fit to show to the user.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace korvel::update {

// Empty on success, else what went wrong.
using Status = std::optional<std::string>;

struct Error {
  std::string message;
};

template <class T>
class Expected {
 public:
  Expected(T value) : value_(std::move(value)) {}      // NOLINT(google-explicit-constructor)
  Expected(Error error) : value_(std::move(error)) {}  // NOLINT(google-explicit-constructor)

  bool ok() const { return std::holds_alternative<T>(value_); }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<T>(value_); }
  const T& value() const { return std::get<T>(value_); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const std::string& error() const { return std::get<Error>(value_).message; }

 private:
  std::variant<T, Error> value_;
};

inline Error fail(std::string message) { return Error{std::move(message)}; }

}  // namespace korvel::update
