// Processor time of the timed waits on the terminal's real clock: the error
// beep (25 hundredths), the chooser's closing tone (Tone(1000, 30): 3
// hundredths) and, for comparison, the same 25-hundredth wait as a loop that
// reads the clock without pausing. Run it with stdin not a terminal
// (waits_bench </dev/null >/dev/null): the figures go to stderr, tab-separated:
//   name  n  median_wall_ms  min_wall_ms  max_wall_ms  cpu_ms_per_wait  cpu_percent
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "console/console.h"
#include "screenio/screenio.h"
#include "terminal/terminal.h"

namespace {

double Ms(clockid_t clock) {
  timespec ts;
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// The wait's end rule without the sleep between readings.
void SpinningWait(std::uint16_t count) {
  const std::int32_t start = screenio::ClockHundredths();
  const std::int32_t target = start + count;
  for (;;) {
    const std::int32_t now = screenio::ClockHundredths();
    if (now > target || now < start) return;
  }
}

bool ruleKept = true;

void Measure(const char* name, int n, std::uint16_t hundredths, const std::function<void()>& wait) {
  std::vector<double> wall;
  double cpu = 0, total = 0;
  for (int i = 0; i < n; ++i) {
    // Each wait starts at another point of the clock's 10 ms step.
    timespec pause{0, (i * 3'700'000L) % 10'000'000L};
    nanosleep(&pause, nullptr);
    const std::int32_t before = screenio::ClockHundredths();
    double w0 = Ms(CLOCK_MONOTONIC), c0 = Ms(CLOCK_PROCESS_CPUTIME_ID);
    wait();
    double c1 = Ms(CLOCK_PROCESS_CPUTIME_ID), w1 = Ms(CLOCK_MONOTONIC);
    const std::int32_t after = screenio::ClockHundredths();
    // Ended past the count (or across midnight), and within one clock step
    // and a little after it.
    if (!(after > before + hundredths || after < before) ||
        w1 - w0 > (hundredths + 1) * 10.0 + 5.0) {
      ruleKept = false;
      std::fprintf(stderr, "%s: ended after %.3f ms, clock %d -> %d\n", name, w1 - w0, before,
                   after);
    }
    wall.push_back(w1 - w0);
    cpu += c1 - c0;
    total += w1 - w0;
  }
  std::vector<double> sorted = wall;
  std::sort(sorted.begin(), sorted.end());
  std::fprintf(stderr, "%s\t%d\t%.3f\t%.3f\t%.3f\t%.4f\t%.3f\n", name, n, sorted[sorted.size() / 2],
               sorted.front(), sorted.back(), cpu / n, 100.0 * cpu / total);
}

}  // namespace

int main() {
  terminal::StartTerminal();
  Measure("error_beep", 12, 25, [] { screenio::ErrorBeep(); });
  Measure("closing_tone", 40, 3, [] { screenio::Tone(1000, 30); });
  Measure("spinning_wait", 4, 25, [] { SpinningWait(25); });
  console::Halt(ruleKept ? 0 : 1);
}
