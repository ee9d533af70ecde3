// The test machine: keys from a script, a clock the test sets and moves, and a
// log of every tone with its frequency and length.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"

namespace sxt_test {

using console::Date;
using console::Key;
using console::TimeOfDay;

// Thrown by Exit(): the program ended with this code.
struct ProgramExit {
  int code;
};
// Thrown by ReadKey() when the script has no key left.
struct ScriptExhausted {};

struct ToneEvent {
  unsigned hz;
  unsigned ms;  // on the scripted clock, from SpeakerOn to SpeakerOff
  bool operator==(const ToneEvent&) const = default;
};

class ScriptedPlatform : public console::Platform {
 public:
  ScriptedPlatform();

  // Keys: plain bytes are characters; Ext(scan) makes an extended key.
  static Key Ext(std::uint8_t scan) { return Key{0, scan}; }
  void Type(std::string_view chars);
  void Press(Key k);
  void Press(std::initializer_list<Key> ks);
  std::size_t KeysLeft() const { return keys_.size(); }

  // The clock, in milliseconds since midnight; SleepTick moves it to the next
  // multiple of tickMs (10 by default: a clock that counts hundredths).
  void SetClockMs(std::int64_t msOfDay) { clockMs_ = msOfDay; }
  std::int64_t ClockMs() const { return clockMs_; }
  void SetTickMs(int ms) { tickMs_ = ms; }
  void SetDate(Date d) { date_ = d; }
  int SleepTicks() const { return sleepTicks_; }

  const std::vector<ToneEvent>& Tones() const { return tones_; }
  void ClearTones() { tones_.clear(); }

  // The screen as text, one string per row, trailing blanks kept (80 bytes each).
  std::string RowText(int row) const;

  Key ReadKey() override;
  void SpeakerOn(unsigned hz, unsigned expectedMs) override;
  void SpeakerOff() override;
  void DelayMs(unsigned ms) override;
  TimeOfDay GetTime() override;
  Date GetDate() override;
  void SleepTick() override;
  [[noreturn]] void Exit(int code) override;

 private:
  std::deque<Key> keys_;
  std::int64_t clockMs_ = 12 * 3600 * 1000;
  int tickMs_ = 10;
  int sleepTicks_ = 0;
  Date date_{2026, 12, 22};
  bool speakerOn_ = false;
  unsigned speakerHz_ = 0;
  std::int64_t speakerSince_ = 0;
  std::vector<ToneEvent> tones_;
};

}  // namespace sxt_test
