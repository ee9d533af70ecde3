// An error as a value: what the libraries below the programs return instead
// of ending the run. A failure carries the run-time error number the programs
// report (2 file not found, 5 access denied, 100 disk read, 101 disk write,
// 106 invalid number, 205 floating-point overflow, 207 invalid floating-point
// operation, or one of the file layer's own numbers from 1000 on) and the
// errno behind it, 0 where there is none; a failed change of a file also says
// what the file holds after it, and the file layer adds what it has to tell
// the user beyond the number (a journal set aside, a link not followed). The
// program that meets the failure decides what to do with it: the screen
// programs end with the run-time error (console::OrRunError), the
// command-line tools print a French message.
//
// Where a failure is said in words rather than numbered (a bad line of a
// table, a font that cannot be loaded), the same types carry a Message:
// Result<T, Message>, StatusOf<Message>. The tool that meets it prints it
// after its name and chooses the exit code.
#pragma once
#include <cassert>
#include <optional>
#include <string>
#include <type_traits>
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

// A failure in words: the whole French message, without the program's name.
struct Message {
  std::string text;
};

// A T, or the failure (a Failure, or a Message) that kept it from being made.
// Its test is whether there is a value: a Result<bool>'s value is *result.
template <typename T, typename E = Failure>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}        // NOLINT: a value converts
  Result(E failure) : failure_(std::move(failure)) {}  // NOLINT: so does a failure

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

  // The failure; an empty one ({0, 0}, or no text) when there is a value.
  const E& Error() const& { return failure_; }
  E Error() && { return std::move(failure_); }
  // The run-time error number, 0 when there is a value.
  int Code() const requires std::is_same_v<E, Failure> { return Ok() ? 0 : failure_.code; }

 private:
  std::optional<T> value_;
  E failure_{};
};

// Success, or a failure: what an action that makes nothing returns.
template <typename E = Failure>
class [[nodiscard]] StatusOf {
 public:
  StatusOf() = default;  // success
  // NOLINTNEXTLINE: a failure converts; a Failure numbered 0 is none.
  StatusOf(E failure) : failure_(std::move(failure)), failed_(!IsNone(failure_)) {}
  static StatusOf Success() { return {}; }

  bool Ok() const { return !failed_; }
  explicit operator bool() const { return Ok(); }
  // The failure; an empty one ({0, 0}, or no text) on success.
  const E& Error() const& { return failure_; }
  E Error() && { return std::move(failure_); }
  int Code() const requires std::is_same_v<E, Failure> { return failure_.code; }

 private:
  static bool IsNone(const E& e) {
    if constexpr (std::is_same_v<E, Failure>)
      return e.code == 0;
    else
      return false;
  }
  E failure_{};
  bool failed_ = false;
};

using Status = StatusOf<Failure>;

}  // namespace console
