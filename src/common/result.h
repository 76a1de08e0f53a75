// Errors as values at component boundaries. A Result holds either a value or
// the plain error text that the application tier shows unchanged.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace scrivane {

struct Failure {
  std::string message;
};

inline Failure fail(std::string message) {
  return Failure{std::move(message)};
}

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  const std::string& error() const { return std::get<1>(state_).message; }

 private:
  std::variant<T, Failure> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Failure failure) : failed_(true), message_(std::move(failure.message)) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return message_; }

 private:
  bool failed_ = false;
  std::string message_;
};

}  // namespace scrivane

// Early return on failure, in the manner of TRY(): evaluates `expr` once and
// returns its failure from the enclosing function.
#define SCRIVANE_TRY(expr)                                                                 \
  do {                                                                                     \
    auto scrivane_try_result_ = (expr);                                                    \
    if (!scrivane_try_result_.ok()) return ::scrivane::fail(scrivane_try_result_.error()); \
  } while (false)
