// The Sun at noon on a moving ship: the meridian passage along the estimated
// track, and the latitude from a run of Sun sights around it (or from a
// single sight near it), found by fitting the run to the altitude curve
// computed along the track.
#pragma once
#include <optional>
#include <vector>

#include "sights/bodies.h"
#include "sights/input.h"

namespace sights {

// The Sun's upper meridian passage on a ship that is at `at` at `atTime`
// and runs `course` (degrees true) at `knots`: the instant when the Sun's
// local hour angle at the ship is zero, the ship's position then, the Sun's
// declination and the geocentric altitude of its centre on the meridian
// (degrees). The passage found is the one nearest `guess`.
struct MeridianPassage {
  Instant time;
  Position position;
  double dec = 0;
  double altitude = 0;
};
MeridianPassage MeridianPassageOf(const Position& at, const Instant& atTime, double course,
                                  double knots, const Instant& guess);

// The passage of the local day at the ship: `guess` at 12 h of local mean
// time on that date (UTC) at the longitude of `at`.
Instant LocalNoonGuess(const Position& at, int year, int month, int day, double dut1);

// What a noon run gives.
struct NoonResult {
  int line = 0;                     // the file's noon line
  Instant time;                     // the meridian passage on the fitted track
  double latitude = 0;              // degrees, at that instant
  std::optional<double> longitude;  // from the run's timing, when the run fixes it
  double dec = 0;                   // the Sun's, at the passage
  double altitude = 0;              // the observed meridian altitude of the centre, degrees
  std::vector<int> lines;           // the run's sights, by their lines in the file
  std::vector<int> outliers;        // indices into `lines`
  std::vector<int> rejected;        // indices into `lines`: sights the reduction left out
  bool exMeridian = false;          // a single sight, or a run that does not fix the longitude
};

// The Sun sights within `file.noonWindow` minutes of the meridian passage
// predicted on the estimated track form the noon run. They are reduced
// together (corrections, places and the outlier test of the reduction) and
// fitted to the altitude curve along the track; the run is then taken out
// of `file` and one sight of the Sun put in its place: its lower limb at the
// passage, at the altitude that the noon latitude gives, so that the noon
// line joins the fix like any other line. The file's position is kept
// true to its first sight. The line and the message instead (`file` left
// as it was) when there is no Sun sight near the passage, or a sight the
// reduction refuses.
console::Result<NoonResult, InputError> ReduceNoonRun(SightsFile& file, const BodyTable& table);

}  // namespace sights
