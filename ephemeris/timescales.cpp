#include "ephemeris/timescales.h"

#include <erfa.h>
#include <erfam.h>
#include <fmt/format.h>

#include <cmath>

#include "ephemeris/swiss.h"

namespace ephemeris {

namespace {

// ERFA's name of the scale of an instant's Julian date: its quasi Julian date
// of UTC, or a plain one (any other name) for UT.
const char* ScaleName(double jd) { return jd >= UtcFrom ? "UTC" : "UT1"; }

// The length of the day of UTC that begins at a Julian date (x.5), seconds.
double DayLength(double start) {
  int y, m, d, y2, m2, d2;
  double f, a = 0, b = 0;
  if (eraJd2cal(start, 0.0, &y, &m, &d, &f) != 0 || eraJd2cal(start + 1, 0.0, &y2, &m2, &d2, &f))
    return ERFA_DAYSEC;
  eraDat(y, m, d, 0.0, &a);
  eraDat(y2, m2, d2, 0.0, &b);
  return ERFA_DAYSEC + (b - a);
}

bool UtcToTai(const Instant& t, double& a1, double& a2) {
  return eraUtctai(t.jd1, t.jd2, &a1, &a2) >= 0;
}

}  // namespace

bool IsUtc(const Instant& t) { return t.jd1 + t.jd2 >= UtcFrom; }

std::optional<Instant> InstantOf(int year, int month, int day, int hour, int minute, double second,
                                 double dut1) {
  if (year < FirstYear || year > LastYear) return std::nullopt;
  if (!(second >= 0) || second >= 61) return std::nullopt;
  Instant t;
  double d1, d2;
  if (eraCal2jd(year, month, day, &d1, &d2) != 0) return std::nullopt;
  bool utc = d1 + d2 >= UtcFrom;
  // Before 1972 a day has 86,400 s of UT; status +1 from 1972 (a year whose
  // leap seconds are not known for sure) is kept: none after the table's last.
  if (!utc && second >= 60) return std::nullopt;
  // Status 2 and 3: a time after the end of its day.
  int status =
      eraDtf2d(utc ? "UTC" : "UT1", year, month, day, hour, minute, second, &t.jd1, &t.jd2);
  if (status < 0 || status >= 2) return std::nullopt;
  t.dut1 = utc ? dut1 : 0.0;
  return t;
}

bool HasLeapSecond(int year, int month, int day) {
  double d1, d2;
  if (eraCal2jd(year, month, day, &d1, &d2) != 0 || d1 + d2 < UtcFrom) return false;
  double a, b;
  int status = eraDtf2d("UTC", year, month, day, 23, 59, 60.5, &a, &b);
  return status >= 0 && status < 2;
}

Instant AddSeconds(const Instant& t, double seconds) {
  Instant r = t;
  if (IsUtc(t)) {
    // The seconds of its day, counted on across days of 86,400 or 86,401 s.
    double day = std::floor(t.jd1 + t.jd2 - 0.5) + 0.5;
    double length = DayLength(day);
    double sec = ((t.jd1 - day) + t.jd2) * length + seconds;
    while (sec < 0 && day >= UtcFrom) {
      day -= 1;
      length = DayLength(day);
      sec += length;
    }
    while (sec >= length) {
      sec -= length;
      day += 1;
      length = DayLength(day);
    }
    if (day >= UtcFrom) {
      r.jd1 = day;
      r.jd2 = sec / length;
      return r;
    }
  }
  // UT, and UTC carried back before 1972 (within a second of UT there).
  r.jd2 += seconds / ERFA_DAYSEC;
  if (!IsUtc(r)) r.dut1 = 0;
  return r;
}

double SecondsBetween(const Instant& from, const Instant& to) {
  double f1, f2, t1, t2;
  if (IsUtc(from) && IsUtc(to) && UtcToTai(from, f1, f2) && UtcToTai(to, t1, t2))
    return ((t1 - f1) + (t2 - f2)) * ERFA_DAYSEC;
  return ((to.jd1 - from.jd1) + (to.jd2 - from.jd2)) * ERFA_DAYSEC;
}

void Calendar(const Instant& t, int& year, int& month, int& day, int& hour, int& minute,
              int& second) {
  int hmsf[4] = {0, 0, 0, 0};
  eraD2dtf(ScaleName(t.jd1 + t.jd2), 0, t.jd1, t.jd2, &year, &month, &day, hmsf);
  hour = hmsf[0];
  minute = hmsf[1];
  second = hmsf[2];
}

std::string IsoText(const Instant& t) {
  int y, mo, d, h, mi, s;
  Calendar(t, y, mo, d, h, mi, s);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", y, mo, d, h, mi, s);
}

bool Dut1Unusual(const Instant& t) {
  if (!IsUtc(t) || std::fabs(t.dut1) <= Dut1Usual) return false;
  int y, mo, d, h, mi, s;
  Calendar(t, y, mo, d, h, mi, s);
  return y < Dut1UsualUntil;
}

// UTC to TAI by ERFA's table of leap seconds, TT = TAI + 32.184 s, UT1 =
// UTC + DUT1 (IERS Conventions); before 1972 TT = UT + Delta T.
Scales ScalesOf(const Instant& t) {
  Scales s;
  if (IsUtc(t)) {
    double a1, a2;
    eraUtctai(t.jd1, t.jd2, &a1, &a2);
    eraTaitt(a1, a2, &s.tt1, &s.tt2);
    eraUtcut1(t.jd1, t.jd2, t.dut1, &s.ut1a, &s.ut1b);
    return s;
  }
  s.ut1a = t.jd1;
  s.ut1b = t.jd2;
  s.tt1 = t.jd1;
  s.tt2 = t.jd2 + swiss::DeltaTDays(t.jd1 + t.jd2);
  return s;
}

double DeltaT(const Instant& t) {
  Scales s = ScalesOf(t);
  return ((s.tt1 - s.ut1a) + (s.tt2 - s.ut1b)) * ERFA_DAYSEC;
}

}  // namespace ephemeris
