// Each command of sights in three steps: its options as values, read once
// from the command line (cli's reads, in command_table.cpp); the computation
// over them, a pure function of plain structs that writes nothing and reads
// no file (reports.cpp, reduce_report.cpp), whose result is the report of
// what the command shows; and the presenters, which write a report as text
// or as a JSON document and compute nothing (declared here, defined in the
// command's own file, NAME_command.cpp, beside the handler that runs the
// three).
#pragma once
#include <array>
#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "sights/bodies.h"
#include "sights/compass.h"
#include "sights/identify.h"
#include "sights/input.h"
#include "sights/noon.h"
#include "sights/plan.h"
#include "sights/reduce.h"
#include "stars/reference.h"

namespace sights {

using nlohmann::json;

// A time of day as an option gives it: HH:MM or HH:MM:SS (UTC), the second
// up to 60.
struct TimeOfDay {
  int hour = 0, minute = 0, second = 0;
};

// What a DUT1 calls for at these times: a warning where it is beyond what
// UT1 - UTC has been and is likely to be before 2035, and where times
// before 1972 are UT and take none.
std::vector<std::string> Dut1Warnings(const std::vector<Instant>& times, double dut1);

// Where a long text goes as it is made, a piece at a time.
using Emit = std::function<void(const std::string& piece)>;

// --- twilight: the Sun's events of the local day ---------------------------

struct TwilightOptions {
  Position position;
  std::chrono::year_month_day date;
  double dut1 = 0;
};

struct SunEvent {
  std::optional<Instant> when;  // none: it does not happen that day
  Instant zoneTime;             // `when` in the zone's time
  double altitude = 0;          // the Sun's centre, degrees
  // Why it does not happen: the Sun staying above or below the altitude all
  // day, or its crossing falling on the day before or after.
  enum class Missing { No, StaysAbove, StaysBelow, OtherDay } missing = Missing::No;
};

struct TwilightReport {
  TwilightOptions options;
  int zone = 0;  // whole hours east of Greenwich
  Twilight day;
  // Nautical and civil dawn, sunrise, sunset, civil and nautical dusk.
  std::array<SunEvent, 6> events;
  bool midnightSun = false, polarNight = false;  // the Sun never sets, never rises
  std::vector<std::string> warnings;
};

TwilightReport TwilightReportOf(const TwilightOptions& o);

std::string TwilightText(const TwilightReport& r);
json TwilightJson(const TwilightReport& r);

// --- plan: the bodies up at a moment, the best sets of stars ---------------

struct PlanOptions {
  Position position;
  std::chrono::year_month_day date;
  std::optional<TimeOfDay> at;  // the moment given; without it, a twilight's
  bool morning = false;         // the twilight: the morning's, else the evening's
  double minAlt = 15, maxAlt = 65, dut1 = 0;
  bool picture = false;  // --svg or --chart: the sky's title needs the day's events
};

struct PlanReport {
  // A plan refused: the time given does not exist that day (a second 60 of
  // a day without a leap second), or the twilight asked for does not happen,
  // and why, in French.
  enum class Refused { No, NoSuchTime, NoTwilight } refused = Refused::No;
  std::string why;
  PlanOptions options;
  Plan plan;
  std::string what;             // how the moment was chosen, in French
  std::string method;           // "given", or the twilight moment's method
  std::optional<Twilight> sky;  // the day's events, for a picture
  std::vector<std::string> warnings;
};

PlanReport PlanReportOf(const PlanOptions& o, const BodyTable& table);

std::string PlanText(const PlanReport& r);
// The whole document, its bodies written one at a time: a catalogue's many
// stars never make one large tree.
std::string PlanJson(const PlanReport& r);

// --- reduce: the sights of a file, their lines of position and the fix -----

// What a sights file's noon run and unknown bodies add to its reduction.
struct DayOfFile {
  std::optional<NoonResult> noon;
  std::vector<Named> identified;  // each "?" named
  std::vector<std::string> warnings;
};
// Names the unknown bodies, then reduces the noon run, changing `file` as
// ReduceNoonRun says; or the line and the message.
console::Result<DayOfFile, InputError> PrepareDay(
    SightsFile& file, const BodyTable& table, const std::vector<stars::ReferenceStar>& reference);

struct ReduceReport {
  SightsFile file;      // as reduced (a noon run become one sight), for the plotting sheet
  Reduction reduction;  // its warnings with those of the DUT1 and of the day's
  DayOfFile day;
  // The one usable sight where there is no fix for want of another: its
  // line of position alone (an index into the sights).
  std::optional<std::size_t> lone;
  // A fix, or the latitude of a noon run without one.
  bool Fixed() const { return reduction.fix || day.noon; }
};

// The file's sights reduced, its DUT1 replaced by `dut1` where given; or
// the line and the message of a sight that cannot be reduced.
console::Result<ReduceReport, InputError> ReduceReportOf(
    SightsFile file, std::optional<double> dut1, const BodyTable& table,
    const std::vector<stars::ReferenceStar>& reference);

// The text and the document, each going to `emit` in pieces of about 64 KiB
// as it is made: the memory of a long reduction follows its results, not
// its text.
void ReductionText(const ReduceReport& r, const Emit& emit);
void ReductionJson(const ReduceReport& r, const Emit& emit);

// --- noon: the meridian passage on the moving ship -------------------------

struct NoonOptions {
  Position position;  // the estimated position at `at` on `date`
  std::chrono::year_month_day date;
  TimeOfDay at;
  double course = 0, speed = 0;  // degrees true, [0, 360); knots
  double dut1 = 0;
};

struct NoonReport {
  NoonOptions options;
  Instant at;  // the estimated position's instant
  MeridianPassage passage;
  int zone = 0;      // the zone of the ship at the passage
  Instant zoneTime;  // the passage in the zone's time
  std::vector<std::string> warnings;
};

// None where `at` is no time of that day (a second 60 of a day without a
// leap second).
std::optional<NoonReport> NoonReportOf(const NoonOptions& o);

std::string NoonText(const NoonReport& r);
json NoonJson(const NoonReport& r);

// --- identify: the body seen at an altitude and an azimuth -----------------

struct IdentifyOptions {
  Position position;
  Instant time;
  double hs = 0;                                       // by the sextant, degrees
  double zn = 0;                                       // true azimuth, degrees, [0, 360]
  double altitudeTolerance = 2, azimuthTolerance = 5;  // degrees
  double dut1 = 0;
};

struct IdentifyReport {
  IdentifyOptions options;
  double altitude = 0;  // hs less the mean refraction
  double zn = 0;        // in [0, 360)
  Identification found;
  // For each candidate, what was seen less where it is: minutes of
  // altitude, degrees of azimuth.
  std::vector<double> altitudeOffsets, azimuthOffsets;
  std::vector<std::string> warnings;
};

IdentifyReport IdentifyReportOf(const IdentifyOptions& o, const BodyTable& table,
                                const std::vector<stars::ReferenceStar>& reference);

std::string IdentifyText(const IdentifyReport& r);
json IdentifyJson(const IdentifyReport& r);

// --- compass: the compass error by a bearing, the deviation curve ----------

struct CompassOptions {
  Position position;
  Instant time;
  double bearing = 0;                        // by the compass, degrees, [0, 360)
  std::optional<double> heading, variation;  // degrees; the heading in [0, 360)
  double eye = 0;                            // metres
  double dut1 = 0;
};

struct CompassReport {
  CompassOptions options;
  std::string body;  // its name as the table gives it
  CompassCheck check;
  std::vector<std::string> warnings;
};

CompassReport CompassReportOf(const Body& body, const CompassOptions& o);

std::string CompassText(const CompassReport& r);
json CompassJson(const CompassReport& r);

struct DeviationReport {
  std::string path;  // the file of bearings
  CompassFile file;
  DeviationResult result;
  std::vector<std::string> warnings;
};

// The curve of the file's bearings, their DUT1 replaced by `dut1` where
// given; or the line and the message where it cannot be fitted.
console::Result<DeviationReport, InputError> DeviationReportOf(const std::string& path,
                                                               CompassFile file,
                                                               std::optional<double> dut1,
                                                               const BodyTable& table);

std::string DeviationText(const DeviationReport& r);
json DeviationJson(const DeviationReport& r);

}  // namespace sights
