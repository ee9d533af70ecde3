// Console queries, the clock count, timed waits and the sounds, on the
// scripted clock.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "screenio/screenio.h"
#include "support/scripted_fixture.h"

namespace {

using sxt_test::ScriptedTest;
using sxt_test::ToneEvent;

constexpr std::int64_t Ms(int h, int m, int s, int ms) {
  return ((h * 60LL + m) * 60 + s) * 1000 + ms;
}

class TimingTest : public ScriptedTest {};

TEST_F(TimingTest, CursorAndColours) {
  console::GotoXY(17, 9);
  std::uint8_t col = 0, row = 0;
  screenio::GetCursor(col, row);
  EXPECT_EQ(col, 17);
  EXPECT_EQ(row, 9);

  struct Case {
    std::uint8_t attr, fg, bg;
  };
  for (Case c : {Case{23, 7, 1}, Case{48, 0, 3}, Case{143, 15, 8}, Case{7, 7, 0}}) {
    console::SetTextAttr(c.attr);
    std::uint8_t fg = 99, bg = 99;
    screenio::GetColours(fg, bg);
    EXPECT_EQ(fg, c.fg) << "attr " << int(c.attr);
    EXPECT_EQ(bg, c.bg) << "attr " << int(c.attr);
    EXPECT_EQ(console::TextAttr(), c.attr) << "GetColours changed the attribute";
  }
}

TEST_F(TimingTest, ClockCount) {
  struct Case {
    std::int64_t ms;
    std::int32_t count;
  };
  for (Case c : {Case{0, 0}, Case{Ms(12, 34, 56, 789), 12 * 360000 + 34 * 6000 + 56 * 100 + 78},
                 Case{Ms(23, 59, 59, 999), 8639999}}) {
    machine.SetClockMs(c.ms);
    EXPECT_EQ(screenio::ClockHundredths(), c.count) << "clock at " << c.ms << " ms";
  }
}

TEST_F(TimingTest, WaitEndsAtFirstReadingPastTheCount) {
  struct Case {
    const char* name;
    int tickMs;
    std::int64_t startMs;
    std::uint16_t n;
    std::int64_t endMs;
  };
  const Case cases[] = {
      {"n=0 at a tick's start", 10, Ms(12, 0, 0, 0), 0, Ms(12, 0, 0, 10)},
      {"n=0 mid tick", 10, Ms(12, 0, 0, 5), 0, Ms(12, 0, 0, 10)},
      {"n=1 at a tick's start", 10, Ms(12, 0, 0, 0), 1, Ms(12, 0, 0, 20)},
      {"n=1 mid tick", 10, Ms(12, 0, 0, 5), 1, Ms(12, 0, 0, 20)},
      {"n=25 at a tick's start", 10, Ms(12, 0, 0, 0), 25, Ms(12, 0, 0, 260)},
      {"n=25 mid tick", 10, Ms(12, 0, 0, 5), 25, Ms(12, 0, 0, 260)},
      // A clock that advances five hundredths at a time: 25 means "a reading above 25".
      {"n=25, coarse clock, at a tick's start", 50, Ms(12, 0, 0, 0), 25, Ms(12, 0, 0, 300)},
      {"n=25, coarse clock, mid tick", 50, Ms(12, 0, 0, 20), 25, Ms(12, 0, 0, 300)},
      {"n=5, coarse clock, 20 ms in", 50, Ms(12, 0, 0, 20), 5, Ms(12, 0, 0, 100)},
      {"across midnight ends at midnight", 10, Ms(23, 59, 59, 900), 25, 0},
      {"just before midnight, no crossing", 10, Ms(23, 59, 59, 700), 25, Ms(23, 59, 59, 960)},
  };
  for (const Case& c : cases) {
    machine.SetTickMs(c.tickMs);
    machine.SetClockMs(c.startMs);
    screenio::WaitHundredths(c.n);
    EXPECT_EQ(machine.ClockMs(), c.endMs) << c.name;
  }
}

TEST_F(TimingTest, WaitSleepsBetweenReadings) {
  const int before = machine.SleepTicks();
  screenio::WaitHundredths(25);
  // One sleep per clock step: the wait never spins on an unchanged reading.
  EXPECT_EQ(machine.SleepTicks() - before, 26);
}

TEST_F(TimingTest, SoundsAndTheirLengths) {
  struct Case {
    const char* name;
    std::int64_t startMs;
    std::function<void()> sound;
    ToneEvent tone;
  };
  const Case cases[] = {
      {"key click", Ms(12, 0, 0, 0), [] { screenio::KeyClick(); }, {111, 3}},
      {"error beep", Ms(12, 0, 0, 0), [] { screenio::ErrorBeep(); }, {111, 260}},
      {"error beep mid tick", Ms(12, 0, 0, 3), [] { screenio::ErrorBeep(); }, {111, 257}},
      {"error beep across midnight",
       Ms(23, 59, 59, 900),
       [] { screenio::ErrorBeep(); },
       {111, 100}},
      {"tone 30 ms waits 3 hundredths",
       Ms(12, 0, 0, 0),
       [] { screenio::Tone(1000, 30); },
       {1000, 40}},
      {"tone 29 ms waits 2 hundredths",
       Ms(12, 0, 0, 0),
       [] { screenio::Tone(1000, 29); },
       {1000, 30}},
      {"tone under 10 ms lasts to the next step",
       Ms(12, 0, 0, 4),
       [] { screenio::Tone(440, 5); },
       {440, 6}},
  };
  for (const Case& c : cases) {
    machine.ClearTones();
    machine.SetClockMs(c.startMs);
    c.sound();
    EXPECT_EQ(machine.Tones(), std::vector<ToneEvent>{c.tone})
        << c.name << ": " << sxt_test::ToneText(machine.Tones());
  }
}

}  // namespace
