// An error as a value: what the libraries below the programs return instead
// of ending the run. A failure carries the run-time error number the programs
// report (2 file not found, 5 access denied, 100 disk read, 101 disk write,
// 205 floating-point overflow ..., or one of the file layer's own numbers
// from 1000 on) and the errno behind it, 0 where there is none; a failed
// change of a file also says what the file holds after it, and the file
// layer adds what it has to tell the user beyond the number (a journal set
// aside, a link not followed). The program that meets the failure decides
// what to do with it: the screen programs end with the run-time error, the
// command-line tools print a French message.
#pragma once
#include <cassert>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace console {

// What a file holds after a change of it that failed: its old content
// (nothing of the change is left), the new one (the change is in place, but
// a step of its end failed: the journal's removal, the flush of the
// directory), or not known.
enum class WriteState { Old, New, Unknown };

struct Failure {
  int code = 0;   // the run-time error number, never 0
  int cause = 0;  // the errno behind it (for a wait that a signal ended, the signal), or 0
  WriteState state = WriteState::Old;
  // Lines for the user, in French, to be said before the failure itself.
  std::vector<std::string> notices = {};
};

// A T, or the failure that kept it from being made.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}              // NOLINT: a value converts
  Result(Failure failure) : failure_(std::move(failure)) {}  // NOLINT: so does a failure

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
  const Failure& Error() const& { return Ok() ? None() : failure_; }
  Failure Error() && { return Ok() ? Failure{} : std::move(failure_); }
  // The run-time error number, 0 when there is a value.
  int Code() const { return Ok() ? 0 : failure_.code; }

 private:
  static const Failure& None() {
    static const Failure none;
    return none;
  }
  std::optional<T> value_;
  Failure failure_;
};

// Success, or a failure: what an action that makes nothing returns.
class [[nodiscard]] Status {
 public:
  Status() = default;                                        // success
  Status(Failure failure) : failure_(std::move(failure)) {}  // NOLINT: a failure converts
  static Status Success() { return {}; }

  bool Ok() const { return failure_.code == 0; }
  explicit operator bool() const { return Ok(); }
  const Failure& Error() const& { return failure_; }
  Failure Error() && { return std::move(failure_); }
  int Code() const { return failure_.code; }

 private:
  Failure failure_;
};

}  // namespace console
