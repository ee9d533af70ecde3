// The days as the almanac shows them: one JSON document, or text pages in
// sections of at most 80 columns in the almanac's notation. Both take every
// figure from the same Day; the text rounds what the document holds.
#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "almanac/day.h"

namespace almanac {

// What the pages say of where their figures come from.
struct Source {
  std::string ephemeris;  // the ephemeris and the libraries
};

nlohmann::json DaysJson(const std::vector<Day>& days, const Source& source);

// One day's text: the Sun and the Moon, Aries and the planets, the events,
// the stars. `utf8` false: the symbols of events that do not happen in
// ASCII (the rest is folded by the caller's filter).
std::string DayText(const Day& day, bool utf8);

// A day's text added to the pages' text, under a line of "=" after the
// pages before it.
void AddPageText(std::string& pages, const Day& day, bool utf8);

// The notation, shared with the printed pages.
std::string GhaText(double deg);              // "179 41.2"
std::string DecText(double deg);              // "S23 22.9", "N 5 12.3"
std::string TenthsText(double x, bool sign);  // minutes of arc to 0.1: " 12.3", "-0.4"
std::string ClockText(const Instant& dayStart, const Instant& t);  // "05 42", to the minute
std::string DateTitle(const Day& day);                             // "jeudi 25 décembre 2026"
std::string TimeScaleText(const Day& day);
// The mark of an event's time or of why it has none: "05 42", the Sun or
// the Moon above all day, below all day, twilight all night, none this day.
std::string EventCell(const Day& day, const Event& e, bool utf8);
std::string EqtText(double seconds);   // "+03 25" (minutes, seconds)
std::string MagnitudeText(double m);   // "-4.1", "+0.6"
std::string AgeText(double days);      // the Moon's age: "12.3 j"
std::string LitText(double fraction);  // the Moon's lit part: "45 %"
std::string LatitudeCell(int lat);     // a latitude of the events: "N 72", "   0", "S 10"

}  // namespace almanac
