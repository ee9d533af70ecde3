// The machine as the programs see it: the 80x25 screen, the keyboard with PC
// key codes, the speaker, the clock and the calendar, and the end of the run.
// One Platform is active at a time: the terminal in the programs, a scripted
// one in tests. The free functions below act on the active one.
#pragma once
#include <cstdint>
#include <string_view>

#include "console/key.h"
#include "console/result.h"
#include "console/screen.h"

namespace console {

struct TimeOfDay {
  int hour = 0, minute = 0, second = 0, hundredths = 0;
};

struct Date {
  int year = 2000, month = 1, day = 1;
};

class Platform {
 public:
  virtual ~Platform() = default;

  Screen screen;

  // Blocks until a key is there; the screen is brought up to date first.
  virtual Key ReadKey() = 0;
  // Speaker on at hz. expectedMs is how long the caller means to keep it on,
  // for a front end that can only ring a bell.
  virtual void SpeakerOn(unsigned hz, unsigned expectedMs) = 0;
  virtual void SpeakerOff() = 0;
  // The calibrated millisecond delay.
  virtual void DelayMs(unsigned ms) = 0;
  virtual TimeOfDay GetTime() = 0;
  virtual Date GetDate() = 0;
  // Sleeps until the time of day may have moved on (the next clock step).
  virtual void SleepTick() = 0;
  // Ends the run with this exit code; the screen stays as it is.
  [[noreturn]] virtual void Exit(int code) = 0;
  // The fatal report that RunError has just written on the screen; Exit follows.
  virtual void FatalReport(std::string_view) {}
};

void Install(Platform& p);
Platform& Active();

// Screen, at the cursor, in the current attribute.
void Write(std::string_view cp850);
void WriteInt(long value);
void EndLine();
void ClrScr();
void GotoXY(int col, int row);
int WhereX();
int WhereY();
std::uint8_t TextAttr();
void SetTextAttr(std::uint8_t attr);
void TextColor(std::uint8_t fg);
void TextBackground(std::uint8_t bg);

Key ReadKey();
void SpeakerOn(unsigned hz, unsigned expectedMs);
void SpeakerOff();
void Delay(unsigned ms);
TimeOfDay GetTime();
Date GetDate();
void SleepTick();

// Normal end of the program.
[[noreturn]] void Halt(int code);
// Fatal end: writes "Runtime error NNN at SSSS:OOOO." and a line break at the
// cursor, then ends the run with exit code NNN. The location is derived from
// the calling site, so the same failure always reports the same place.
[[noreturn]] void RunError(int code, const char* file = __builtin_FILE(),
                           int line = __builtin_LINE());
// Where a program meets a library's failure: the value, or the fatal end
// with the failure's run-time error, reported at the caller's place.
template <typename T>
T OrRunError(Result<T> result, const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
  if (!result) RunError(result.Code(), file, line);
  return std::move(result).Value();
}
inline void OrRunError(Status status, const char* file = __builtin_FILE(),
                       int line = __builtin_LINE()) {
  if (!status) RunError(status.Code(), file, line);
}

// Run-time error numbers.
constexpr int ErrFileNotFound = 2;
constexpr int ErrPathNotFound = 3;
constexpr int ErrAccessDenied = 5;
constexpr int ErrDiskRead = 100;
constexpr int ErrDiskWrite = 101;
constexpr int ErrFileNotOpen = 103;
constexpr int ErrInvalidNumber = 106;
constexpr int ErrFloatOverflow = 205;
constexpr int ErrInvalidFloatOp = 207;

}  // namespace console
