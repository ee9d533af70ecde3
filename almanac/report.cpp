#include "almanac/report.h"

#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <cstdlib>

#include "units/units.h"

namespace almanac {

using nlohmann::json;
using units::Pad;

namespace {

const char* const PlanetKeys[PlanetCount] = {"venus", "mars", "jupiter", "saturn"};
const char* const PlanetNames[PlanetCount] = {"Vénus", "Mars", "Jupiter", "Saturne"};
const char* const EventKeys[EventCount] = {"nautical_dawn", "civil_dawn",    "sunrise",  "sunset",
                                           "civil_dusk",    "nautical_dusk", "moonrise", "moonset"};

json TimeJson(const std::optional<Instant>& t) {
  return t ? json(ephemeris::IsoText(*t)) : json(nullptr);
}

const char* WhyKey(NoEvent why) {
  switch (why) {
    case NoEvent::Above:
      return "above";
    case NoEvent::Below:
      return "below";
    case NoEvent::AllNight:
      return "all_night";
    case NoEvent::NoneToday:
      return "none_today";
    case NoEvent::Happens:
      break;
  }
  return "";
}

}  // namespace

json DaysJson(const std::vector<Day>& days, const Source& source) {
  json out;
  json& list = out["days"] = json::array();
  for (const Day& d : days) {
    json day;
    day["date"] = units::IsoDate(d.year, d.month, d.day);
    json& hours = day["hours"] = json::array();
    for (const Hour& h : d.hours) {
      json hour;
      hour["time"] = ephemeris::IsoText(h.time);
      hour["aries"] = {{"gha", h.aries}};
      hour["sun"] = {{"gha", h.sun.gha}, {"dec", h.sun.dec}};
      hour["moon"] = {{"gha", h.moon.gha},
                      {"v", h.moon.v},
                      {"dec", h.moon.dec},
                      {"d", h.moon.d},
                      {"hp", h.moon.hp}};
      for (int k = 0; k < PlanetCount; ++k)
        hour[PlanetKeys[k]] = {{"gha", h.planets[k].gha}, {"dec", h.planets[k].dec}};
      hours.push_back(std::move(hour));
    }
    day["sun"] = {{"sd", d.sun.sd},
                  {"d", d.sun.d},
                  {"eqt_00", d.sun.eqt00},
                  {"eqt_12", d.sun.eqt12},
                  {"meridian_passage", TimeJson(d.sun.meridianPassage)}};
    day["moon"] = {{"sd", d.moon.sd},
                   {"upper_passage", TimeJson(d.moon.upperPassage)},
                   {"lower_passage", TimeJson(d.moon.lowerPassage)},
                   {"age", d.moon.age},
                   {"illuminated", d.moon.illuminated}};
    json& planets = day["planets"] = json::object();
    for (int k = 0; k < PlanetCount; ++k) {
      const PlanetDay& p = d.planets[k];
      planets[PlanetKeys[k]] = {{"meridian_passage", TimeJson(p.meridianPassage)},
                                {"magnitude", p.magnitude},
                                {"v", p.v},
                                {"d", p.d}};
    }
    json& events = day["events"] = json::array();
    for (const LatitudeEvents& le : d.events) {
      json e;
      e["lat"] = le.lat;
      json status = json::object();
      for (int k = 0; k < EventCount; ++k) {
        e[EventKeys[k]] = TimeJson(le.events[k].time);
        if (!le.events[k].time) status[EventKeys[k]] = WhyKey(le.events[k].why);
      }
      e["status"] = std::move(status);
      events.push_back(std::move(e));
    }
    json& starList = day["stars"] = json::array();
    for (const StarPlace& s : d.stars)
      starList.push_back({{"name", s.name}, {"sha", s.sha}, {"dec", s.dec}});
    list.push_back(std::move(day));
  }
  out["delta_t"] = days.empty() ? 0.0 : days.front().deltaT;
  out["ephemeris"] = source.ephemeris;
  return out;
}

// ---------------------------------------------------------------------------
// The notation.

std::string GhaText(double deg) {
  constexpr long long Turn = 360 * 600;  // tenths of a minute in 360°
  long long t = units::ArcCount(deg, 1) % Turn;
  if (t < 0) t += Turn;
  const units::Sexagesimal a = units::Parted(t, 1);
  return fmt::format("{:3} {:02}.{}", a.degrees, a.minutes, a.fraction);
}

std::string DecText(double deg) {
  const long long t = units::ArcCount(deg, 1);
  const units::Sexagesimal a = units::Parted(t, 1);
  return fmt::format("{}{:2} {:02}.{}", t == 0 ? " " : (t < 0 ? "S" : "N"), a.degrees, a.minutes,
                     a.fraction);
}

std::string TenthsText(double x, bool sign) {
  long long t = std::llround((sign ? x : std::fabs(x)) * 10.0);
  if (t == 0) return "0.0";
  return fmt::format("{}{}.{}", t < 0 ? "-" : "", std::llabs(t) / 10, std::llabs(t) % 10);
}

std::string MagnitudeText(double m) { return fmt::format("{:+.1f}", m); }
std::string AgeText(double days) { return fmt::format("{:.1f} j", days); }
std::string LitText(double fraction) { return fmt::format("{:.0f} %", fraction * 100); }

std::string LatitudeCell(int lat) {
  return lat == 0 ? "   0" : fmt::format("{} {:2}", lat > 0 ? 'N' : 'S', std::abs(lat));
}

namespace {
// Seconds from the day's start to t, rounded as the JSON's times are: to
// the nearest second of the time itself, then to the minute.
long long MinuteOfDay(const Instant& dayStart, const Instant& t) {
  int y, mo, d, h, mi, s;
  ephemeris::Calendar(t, y, mo, d, h, mi, s);
  long long seconds = h * 3600LL + mi * 60LL + s;
  // A time of the next day (a second rounded into it) counts on from 24 h.
  if (ephemeris::SecondsBetween(dayStart, t) > 43200 && seconds < 43200) seconds += 86400;
  return (seconds + 30) / 60;
}
}  // namespace

std::string ClockText(const Instant& dayStart, const Instant& t) {
  long long m = MinuteOfDay(dayStart, t);
  return fmt::format("{:02} {:02}", m / 60, m % 60);
}

std::string EqtText(double seconds) {
  long long s = std::llround(seconds);
  return fmt::format("{}{:02} {:02}", s < 0 ? '-' : '+', std::llabs(s) / 60, std::llabs(s) % 60);
}

std::string DateTitle(const Day& day) {
  static const char* const Months[12] = {"janvier",   "février", "mars",     "avril",
                                         "mai",       "juin",    "juillet",  "août",
                                         "septembre", "octobre", "novembre", "décembre"};
  static const char* const WeekDays[7] = {"lundi",    "mardi",  "mercredi", "jeudi",
                                          "vendredi", "samedi", "dimanche"};
  // The ISO day of the week: 1 Monday to 7 Sunday.
  const std::chrono::weekday weekday{
      std::chrono::sys_days{std::chrono::year{day.year} / day.month / day.day}};
  return fmt::format("{} {} {} {}", WeekDays[weekday.iso_encoding() - 1], day.day,
                     Months[day.month - 1], day.year);
}

std::string TimeScaleText(const Day& day) {
  std::string dt = fmt::format("ΔT = TT - UT1 = {:.1f} s", day.deltaT);
  if (day.utc) return "heures en UTC (UT1 = UTC + DUT1), " + dt;
  return "heures en TU (TT = TU + ΔT publié), " + dt;
}

std::string EventCell(const Day& day, const Event& e, bool utf8) {
  if (e.time) return ClockText(day.hours[0].time, *e.time);
  switch (e.why) {
    case NoEvent::Above:
      return utf8 ? "  □  " : " [ ] ";
    case NoEvent::Below:
      return utf8 ? "  ■  " : " ### ";
    case NoEvent::AllNight:
      return "/////";
    default:
      return "-- --";
  }
}

// ---------------------------------------------------------------------------
// The text pages.

std::string DayText(const Day& d, bool utf8) {
  std::string t;
  auto line = [&](const std::string& s) { t += s.substr(0, s.find_last_not_of(' ') + 1) + "\n"; };
  line(DateTitle(d));
  line(TimeScaleText(d));
  line("");
  line("Soleil et Lune");
  line(" h     Soleil                Lune");
  line("      AHvo     Déc          AHvo    v      Déc     d     PH");
  const Instant& start = d.hours[0].time;
  for (int h = 0; h < 24; ++h) {
    const Hour& x = d.hours[h];
    line(fmt::format("{:02}  ", h) + GhaText(x.sun.gha) + " " + DecText(x.sun.dec) + "    " +
         GhaText(x.moon.gha) + " " + Pad(TenthsText(x.moon.v, true), 5, true) + " " +
         DecText(x.moon.dec) + " " + Pad(TenthsText(x.moon.d, false), 5, true) + " " +
         Pad(TenthsText(x.moon.hp, false), 5, true));
  }
  auto time = [&](const std::optional<Instant>& t) {
    return t ? ClockText(start, *t) : std::string("-- --");
  };
  line("Soleil : demi-diamètre " + TenthsText(d.sun.sd, false) + "′, d " +
       TenthsText(d.sun.d, false) + "′, passage " + time(d.sun.meridianPassage));
  line("         équation du temps " + EqtText(d.sun.eqt00) + " à 0 h, " + EqtText(d.sun.eqt12) +
       " à 12 h (min s, vrai - moyen)");
  line("Lune : demi-diamètre " + TenthsText(d.moon.sd, false) + "′, passage supérieur " +
       time(d.moon.upperPassage) + ", inférieur " + time(d.moon.lowerPassage));
  line("       âge " + AgeText(d.moon.age) + ", partie éclairée " + LitText(d.moon.illuminated));
  line("");

  line("Point vernal et planètes");
  auto planetHead = [&](int k) {
    return Pad(std::string(PlanetNames[k]) + " " + MagnitudeText(d.planets[k].magnitude), 17);
  };
  line(" h    Bélier   " + planetHead(0) + "  " + planetHead(1));
  line("      AHso      AHvo     Déc       AHvo     Déc");
  for (int h = 0; h < 24; ++h) {
    const Hour& x = d.hours[h];
    line(fmt::format("{:02}  ", h) + GhaText(x.aries) + "  " + GhaText(x.planets[0].gha) + " " +
         DecText(x.planets[0].dec) + "  " + GhaText(x.planets[1].gha) + " " +
         DecText(x.planets[1].dec));
  }
  line("");
  line(" h   " + planetHead(2) + "  " + planetHead(3));
  line("      AHvo     Déc       AHvo     Déc");
  for (int h = 0; h < 24; ++h) {
    const Hour& x = d.hours[h];
    line(fmt::format("{:02}  ", h) + GhaText(x.planets[2].gha) + " " + DecText(x.planets[2].dec) +
         "  " + GhaText(x.planets[3].gha) + " " + DecText(x.planets[3].dec));
  }
  for (int k = 0; k < PlanetCount; ++k) {
    const PlanetDay& p = d.planets[k];
    line(Pad(std::string(PlanetNames[k]) + " :", 10) + "v " + Pad(TenthsText(p.v, true), 4, true) +
         "′  d " + Pad(TenthsText(p.d, false), 4, true) + "′  magnitude " +
         MagnitudeText(p.magnitude) + "  passage " + time(p.meridianPassage));
  }
  line("");

  line("Phénomènes (temps moyen local, méridien de Greenwich)");
  line("        Crépuscules     Soleil          Crépuscules       Lune");
  line("  Lat.  naut.  civil   lever coucher   civil  naut.   lever coucher");
  for (const LatitudeEvents& le : d.events) {
    auto c = [&](int k) { return EventCell(d, le.events[k], utf8); };
    line("  " + LatitudeCell(le.lat) + "  " + c(NauticalDawn) + "  " + c(CivilDawn) + "   " +
         c(Sunrise) + "  " + c(Sunset) + "   " + c(CivilDusk) + "  " + c(NauticalDusk) + "   " +
         c(Moonrise) + "  " + c(Moonset));
  }
  line(utf8 ? "  □ au-dessus de l'horizon toute la journée  ■ au-dessous toute la journée"
            : "  [ ] au-dessus de l'horizon toute la journée  ### au-dessous toute la journée");
  line("  ///// crépuscule toute la nuit  -- -- pas de phénomène ce jour");
  line("");

  line("Étoiles (à 12 h)");
  line("                   AHs      Déc                             AHs      Déc");
  const std::size_t n = d.stars.size(), half = (n + 1) / 2;
  for (std::size_t i = 0; i < half; ++i) {
    auto cell = [&](const StarPlace& s) {
      return Pad(s.name, 16) + " " + GhaText(s.sha) + " " + DecText(s.dec);
    };
    std::string row = cell(d.stars[i]);
    if (i + half < n) row += "    " + cell(d.stars[i + half]);
    line(row);
  }
  return t;
}

void AddPageText(std::string& pages, const Day& day, bool utf8) {
  if (!pages.empty()) pages += "\n" + std::string(79, '=') + "\n\n";
  pages += DayText(day, utf8);
}

}  // namespace almanac
