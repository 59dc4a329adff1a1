/*
 * Result<T> keeps either a T or an Error in one variant: index 0 is the value and index 1 the
 * error, so ok() is just an index check. The accessors assert the matching state only when
 * assertions are compiled in, so callers test ok() or the bool conversion first. Result<void> uses
 * a flag beside an Error instead.
 */
#pragma once
// Results instead of exceptions: every fallible core operation returns
// Result<T>, which holds either a value or an Error with a human-readable text.
#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace deskshell {

struct Error {
  std::string message;
};

template <class T>
class [[nodiscard]] Result {
 public:
  // Both constructors are implicit, so a function can return either a plain value or
  // make_error(...) directly.
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const noexcept { return state_.index() == 0; }
  explicit operator bool() const noexcept { return ok(); }

  T& value() & {
    assert(ok());
    return std::get<0>(state_);
  }
  const T& value() const& {
    assert(ok());
    return std::get<0>(state_);
  }
  // Moves the value out of the variant, leaving a moved-from T behind.
  T&& value() && {
    assert(ok());
    return std::get<0>(std::move(state_));
  }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const Error& error() const {
    assert(!ok());
    return std::get<1>(state_);
  }

 private:
  std::variant<T, Error> state_;
};

// Result<void>: success or an Error.
template <>
class [[nodiscard]] Result<void> {
 public:
  // Default construction means success.
  Result() = default;
  Result(Error error) : error_(std::move(error)), failed_(true) {}
  bool ok() const noexcept { return !failed_; }
  explicit operator bool() const noexcept { return ok(); }
  const Error& error() const {
    assert(failed_);
    return error_;
  }

 private:
  Error error_{};
  bool failed_ = false;
};

inline Error make_error(std::string message) {
  return Error{std::move(message)};
}

}  // namespace deskshell
