// An error as a value: what the libraries below the programs return instead
// of ending the run. A failure carries the run-time error number the programs
// report (2 file not found, 5 access denied, 100 disk read, 101 disk write,
// 205 floating-point overflow ..., or one of the file layer's own numbers
// from 1000 on) and the errno behind it, 0 where there is none. The program
// that meets the failure decides what to do with it: the screen programs end
// with the run-time error, the command-line tools print a French message.
#pragma once
#include <cassert>
#include <optional>
#include <utility>

namespace console {

struct Failure {
  int code = 0;   // the run-time error number, never 0
  int cause = 0;  // the errno behind it, or 0
};

// A T, or the failure that kept it from being made.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}   // NOLINT: a value converts
  Result(Failure failure) : failure_(failure) {}  // NOLINT: so does a failure

  bool Ok() const { return value_.has_value(); }
  explicit operator bool() const { return Ok(); }

  T& Value() & {
    assert(Ok());
    return *value_;
  }
  const T& Value() const& {
    assert(Ok());
    return *value_;
  }
  T&& Value() && {
    assert(Ok());
    return std::move(*value_);
  }
  T& operator*() & { return Value(); }
  const T& operator*() const& { return Value(); }
  T* operator->() { return &Value(); }
  const T* operator->() const { return &Value(); }

  // The failure; {0, 0} when there is a value.
  Failure Error() const { return Ok() ? Failure{} : failure_; }
  // The run-time error number, 0 when there is a value.
  int Code() const { return Ok() ? 0 : failure_.code; }

 private:
  std::optional<T> value_;
  Failure failure_;
};

// Success, or a failure: what an action that makes nothing returns.
class [[nodiscard]] Status {
 public:
  Status() = default;                             // success
  Status(Failure failure) : failure_(failure) {}  // NOLINT: a failure converts
  static Status Success() { return {}; }

  bool Ok() const { return failure_.code == 0; }
  explicit operator bool() const { return Ok(); }
  Failure Error() const { return failure_; }
  int Code() const { return failure_.code; }

 private:
  Failure failure_;
};

}  // namespace console
