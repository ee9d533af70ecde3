// What twilight, plan, noon, identify and compass compute from their
// options: their reports. Nothing here writes or reads a file.
#include "sights/reports.h"

#include <cmath>
#include <utility>

#include "ephemeris/timescales.h"
#include "sights/text.h"
#include "units/units.h"

namespace sights {

// A DUT1 of zero gives no warning. Otherwise each of the two messages appears at most once,
// however many times trigger it, because the loop only gathers flags.
std::vector<std::string> Dut1Warnings(const std::vector<Instant>& times, double dut1) {
  std::vector<std::string> w;
  if (dut1 == 0) return w;
  bool unusual = false, ut = false;
  for (const Instant& t : times) {
    unusual = unusual || ephemeris::Dut1Unusual(t);
    ut = ut || !ephemeris::IsUtc(t);
  }
  if (unusual)
    w.push_back(
        "DUT1 de " + Format("%+.3f", dut1) +
        " s : au-delà de ±0,9 s, valeur qu'UT1 − UTC n'atteint pas avant 2035 (vérifiez-la)");
  if (ut) w.push_back("avant 1972 les heures sont en TU (UT1) : DUT1 n'y est pas appliqué");
  return w;
}

namespace {

// The warnings of a DUT1 for a day's work: those of its noon.
std::vector<std::string> Dut1WarningsOfDay(int y, int m, int d, double dut1) {
  return Dut1Warnings({*InstantOf(y, m, d, 12, 0, 0, dut1)}, dut1);
}

}  // namespace

// Computes the day's twilight once, then lays it out as a list of events in the order of the day,
// each with its zone time or the reason it is missing.
TwilightReport TwilightReportOf(const TwilightOptions& o) {
  TwilightReport r;
  r.options = o;
  int y, m, d;
  units::DateParts(o.date, y, m, d);
  r.warnings = Dut1WarningsOfDay(y, m, d, o.dut1);
  r.day = TwilightOf(o.position, y, m, d, o.dut1);
  r.zone = ZoneOf(o.position.lon);
  const Twilight& tw = r.day;
  // This array and the next are read with the same index as r.events: the three must keep the same
  // length and order, from nautical dawn to nautical dusk.
  const std::optional<Instant>* when[] = {&tw.nauticalDawn, &tw.civilDawn, &tw.sunrise,
                                          &tw.sunset,       &tw.civilDusk, &tw.nauticalDusk};
  const double altitude[] = {NauticalAltitude, CivilAltitude, SunriseAltitude,
                             SunriseAltitude,  CivilAltitude, NauticalAltitude};
  for (std::size_t k = 0; k < r.events.size(); ++k) {
    SunEvent& e = r.events[k];
    e.when = *when[k];
    e.altitude = altitude[k];
    // The zone is in hours, hence the 3600. Without a time, the Sun's extremes explain why: if its
    // lowest altitude is above the threshold it stays above, if its highest is below it stays
    // below, and otherwise the event falls on another day.
    if (e.when)
      e.zoneTime = AddSeconds(*e.when, r.zone * 3600.0);
    else
      e.missing = tw.lowest > e.altitude    ? SunEvent::Missing::StaysAbove
                  : tw.highest < e.altitude ? SunEvent::Missing::StaysBelow
                                            : SunEvent::Missing::OtherDay;
  }
  r.midnightSun = tw.lowest > SunriseAltitude;
  r.polarNight = tw.highest < SunriseAltitude;
  return r;
}

// The moment comes either from the hour given or from the twilight of the day. When neither yields
// one, the report returns early with `refused` set and no plan computed.
PlanReport PlanReportOf(const PlanOptions& o, const BodyTable& table) {
  PlanReport r;
  r.options = o;
  int y, m, d;
  units::DateParts(o.date, y, m, d);
  r.warnings = Dut1WarningsOfDay(y, m, d, o.dut1);
  Instant when;
  std::optional<Twilight> day;
  if (o.at) {
    std::optional<Instant> at = InstantOf(y, m, d, o.at->hour, o.at->minute, o.at->second, o.dut1);
    if (!at) {
      r.refused = PlanReport::Refused::NoSuchTime;
      return r;
    }
    when = *at;
    r.what = "heure donnée";
    r.method = "given";
  } else {
    day = TwilightOf(o.position, y, m, d, o.dut1);
    TwilightMoment moment = TwilightMomentOf(o.position, *day, o.morning);
    if (!moment.when) {
      r.refused = PlanReport::Refused::NoTwilight;
      r.why = moment.why;
      return r;
    }
    when = *moment.when;
    r.what = moment.what;
    r.method = moment.method;
  }
  r.plan = PlanAt(when, o.position, table, o.minAlt, o.maxAlt);
  // Empty when an hour was given, as no twilight was needed to find the moment.
  r.plan.twilight = day;
  // The picture needs the twilight in either case; it is computed here only if the plan did not do
  // so.
  if (o.picture) r.sky = day ? *day : TwilightOf(o.position, y, m, d, o.dut1);
  return r;
}

// No report at all when the date and hour do not make a valid instant.
std::optional<NoonReport> NoonReportOf(const NoonOptions& o) {
  int y, m, d;
  units::DateParts(o.date, y, m, d);
  std::optional<Instant> at = InstantOf(y, m, d, o.at.hour, o.at.minute, o.at.second, o.dut1);
  if (!at) return std::nullopt;
  NoonReport r;
  r.options = o;
  r.at = *at;
  r.warnings = Dut1Warnings({r.at}, o.dut1);
  r.passage = MeridianPassageOf(o.position, r.at, o.course, o.speed,
                                LocalNoonGuess(o.position, y, m, d, o.dut1));
  // The zone is that of the position at the passage, which may differ from the starting one since
  // the vessel moves.
  r.zone = ZoneOf(r.passage.position.lon);
  r.zoneTime = AddSeconds(r.passage.time, r.zone * 3600.0);
  return r;
}

IdentifyReport IdentifyReportOf(const IdentifyOptions& o, const BodyTable& table,
                                const std::vector<stars::ReferenceStar>& reference) {
  IdentifyReport r;
  r.options = o;
  r.warnings = Dut1Warnings({o.time}, o.dut1);
  // Refraction is in minutes of arc and is subtracted in degrees, for a fixed 10 °C and 1010 hPa.
  r.altitude = o.hs - Refraction(o.hs, 10, 1010) / 60.0;
  // An azimuth of 360 becomes 0, so north has a single value.
  r.zn = std::fmod(o.zn, 360.0);
  r.found = Identify(BodiesInTheSky(o.time, o.position, table, reference), r.altitude, r.zn,
                     o.altitudeTolerance, o.azimuthTolerance);
  // The offsets are observed minus computed, one per candidate in the same order: altitude in
  // minutes, azimuth in degrees. Wrapping keeps the latter short across north: 359 against 2 gives
  // -3, not 357.
  for (const Candidate& k : r.found.candidates) {
    r.altitudeOffsets.push_back((r.altitude - k.body.hc) * 60);
    r.azimuthOffsets.push_back(Wrap180(o.zn - k.body.zn));
  }
  return r;
}

CompassReport CompassReportOf(const Body& body, const CompassOptions& o) {
  CompassReport r;
  r.options = o;
  r.body = body.name;
  r.warnings = Dut1Warnings({o.time}, o.dut1);
  r.check = CheckCompass(body, o.time, o.position, o.bearing, o.variation, o.eye);
  return r;
}

console::Result<DeviationReport, InputError> DeviationReportOf(const std::string& path,
                                                               CompassFile file,
                                                               std::optional<double> dut1,
                                                               const BodyTable& table) {
  // Set before DeviationOf, which works from these times.
  if (dut1)
    for (CompassBearing& b : file.bearings) b.time.dut1 = *dut1;
  console::Result<DeviationResult, InputError> result = DeviationOf(file, table);
  if (!result) return std::move(result).Error();
  DeviationReport out;
  out.result = std::move(result).Value();
  std::vector<Instant> times;
  for (const CompassBearing& b : file.bearings) times.push_back(b.time);
  // The first bearing's DUT1 stands for all, so the file must hold at least one.
  out.warnings = Dut1Warnings(times, times.front().dut1);
  out.path = path;
  out.file = std::move(file);
  return out;
}

}  // namespace sights
