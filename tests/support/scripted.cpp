#include "support/scripted.h"

namespace sxt_test {

namespace {
constexpr std::int64_t DayMs = 24LL * 3600 * 1000;
}

ScriptedPlatform::ScriptedPlatform() = default;

void ScriptedPlatform::Type(std::string_view chars) {
  for (char c : chars) keys_.push_back(Key{static_cast<std::uint8_t>(c), 0});
}
void ScriptedPlatform::Press(Key k) { keys_.push_back(k); }
void ScriptedPlatform::Press(std::initializer_list<Key> ks) {
  for (Key k : ks) keys_.push_back(k);
}

std::string ScriptedPlatform::RowText(int row) const { return screen.RowText(row); }

Key ScriptedPlatform::ReadKey() {
  if (keys_.empty()) throw ScriptExhausted{};
  Key k = keys_.front();
  keys_.pop_front();
  return k;
}

void ScriptedPlatform::SpeakerOn(unsigned hz, unsigned) {
  speakerOn_ = true;
  speakerHz_ = hz;
  speakerSince_ = clockMs_;
}

void ScriptedPlatform::SpeakerOff() {
  if (!speakerOn_) return;
  std::int64_t len = clockMs_ - speakerSince_;
  if (len < 0) len += DayMs;
  tones_.push_back(ToneEvent{speakerHz_, static_cast<unsigned>(len)});
  speakerOn_ = false;
}

void ScriptedPlatform::DelayMs(unsigned ms) { clockMs_ = (clockMs_ + ms) % DayMs; }

TimeOfDay ScriptedPlatform::GetTime() {
  std::int64_t t = clockMs_;
  TimeOfDay tod;
  tod.hour = static_cast<int>(t / 3600000);
  tod.minute = static_cast<int>(t / 60000 % 60);
  tod.second = static_cast<int>(t / 1000 % 60);
  tod.hundredths = static_cast<int>(t / 10 % 100);
  return tod;
}

Date ScriptedPlatform::GetDate() { return date_; }

void ScriptedPlatform::SleepTick() {
  ++sleepTicks_;
  clockMs_ = ((clockMs_ / tickMs_) + 1) * tickMs_ % DayMs;
}

void ScriptedPlatform::Exit(int code) { throw ProgramExit{code}; }

}  // namespace sxt_test
