// Console queries, the clock count, timed waits and the system's sounds.
#include "console/console.h"
#include "screenio/screenio.h"

namespace screenio {

void GetCursor(std::uint8_t& col, std::uint8_t& row) {
  col = static_cast<std::uint8_t>(console::WhereX());
  row = static_cast<std::uint8_t>(console::WhereY());
}

void GetColours(std::uint8_t& fg, std::uint8_t& bg) {
  std::uint8_t attr = console::TextAttr();
  fg = attr % 16;
  bg = attr / 16;
}

std::int32_t ClockHundredths() {
  console::TimeOfDay t = console::GetTime();
  return static_cast<std::int32_t>(t.hour) * 360000 + static_cast<std::int32_t>(t.minute) * 6000 +
         static_cast<std::int32_t>(t.second) * 100 + static_cast<std::int32_t>(t.hundredths);
}

// Ends at the first reading strictly more than count after the start, or at
// the first reading below the start (the clock passed midnight). Between
// readings the process sleeps until the clock may have moved on, so a wait
// costs no processor time; keys typed meanwhile stay queued.
void WaitHundredths(std::uint16_t count) {
  const std::int32_t start = ClockHundredths();
  const std::int32_t target = start + count;
  for (;;) {
    const std::int32_t now = ClockHundredths();
    if (now > target || now < start) return;
    console::SleepTick();
  }
}

void Tone(std::uint16_t hz, std::uint16_t ms) {
  console::SpeakerOn(hz, ms);
  WaitHundredths(static_cast<std::uint16_t>(ms / 10));
  console::SpeakerOff();
}

void KeyClick() {
  console::SpeakerOn(111, 3);
  console::Delay(3);
  console::SpeakerOff();
}

void ErrorBeep() {
  console::SpeakerOn(111, 250);
  WaitHundredths(25);
  console::SpeakerOff();
}

}  // namespace screenio
