// Instants and their time scales, as sights and almanac read them.
//
// From 1972-01-01 a time is UTC: TAI - UTC from ERFA's table of leap
// seconds, and no leap second after its last (23:59:60 is a time only on a
// day that has one); UT1 = UTC + DUT1. Before 1972 a time is UT (UT1): the
// leap seconds do not reach back that far and UTC's rubber seconds of
// 1961-1971 are of no use at sea, so TT = UT + Delta T from a published
// model (the Swiss Ephemeris' Delta T, its default model: Stephenson,
// Morrison & Hohenkerk 2016), and DUT1 is not used. TT = TAI + 32.184 s
// (eraTaitt).
#pragma once
#include <optional>
#include <string>

#include "units/units.h"

namespace ephemeris {

// An instant as a two-part Julian date (jd1 + jd2) of UTC from 1972 (ERFA's
// quasi Julian date, whose leap-second days have 86,401 s), of UT before;
// with UT1 - UTC.
struct Instant {
  double jd1 = 2451545.0;
  double jd2 = 0.0;
  double dut1 = 0.0;  // seconds
};

// The first instant of UTC, 1972-01-01 0h, as a Julian date.
constexpr double UtcFrom = 2441317.5;
// The years that instants may have: the suite's.
constexpr int FirstYear = units::FirstYear, LastYear = units::LastYear;
// The most UT1 - UTC that a time may carry, seconds; beyond DUT1Usual it is
// unlikely before DUT1UsualUntil (a warning, not an error).
constexpr double Dut1Limit = 1000.0;
constexpr double Dut1Usual = 0.9;
constexpr int Dut1UsualUntil = 2035;

// From a calendar date and time (UTC from 1972, UT before); nullopt for a
// date that is none or outside FirstYear-LastYear, or a time outside the
// day (second 60 only at the end of a day of UTC with a leap second).
std::optional<Instant> InstantOf(int year, int month, int day, int hour, int minute, double second,
                                 double dut1);
// True for a time of UTC (from 1972), false for one of UT.
bool IsUtc(const Instant& t);
// The day ending in a leap second (23:59:60 a time of it).
bool HasLeapSecond(int year, int month, int day);
// A time some seconds later (of SI seconds, across leap seconds) and the
// seconds between two.
Instant AddSeconds(const Instant& t, double seconds);
double SecondsBetween(const Instant& from, const Instant& to);
// "YYYY-MM-DDTHH:MM:SSZ", to the nearest second.
std::string IsoText(const Instant& t);
// The calendar date and time, to the nearest second (60 in a leap second).
void Calendar(const Instant& t, int& year, int& month, int& day, int& hour, int& minute,
              int& second);
// True where the instant's DUT1 is beyond what UT1 - UTC has been and is
// likely to be before DUT1UsualUntil; the time is still used.
bool Dut1Unusual(const Instant& t);

// The instant in the scales that the places need, two-part Julian dates.
struct Scales {
  double tt1 = 0, tt2 = 0;    // Terrestrial Time
  double ut1a = 0, ut1b = 0;  // UT1
};
Scales ScalesOf(const Instant& t);
// TT - UT1 at an instant, seconds.
double DeltaT(const Instant& t);

}  // namespace ephemeris
