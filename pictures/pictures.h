// The three pictures, each as an SVG document and as a text picture for the
// terminal: the plotting sheet of a fix, the sky at a planning moment, and a
// star catalogue on a SHA/Dec chart. The inputs are plain numbers and texts
// (UTF-8); the pictures compute nothing of astronomy.
#pragma once
#include <cmath>
#include <string>
#include <vector>

#include "pictures/canvas.h"

namespace pictures {

// Degrees, north and east positive.
struct Position {
  double lat = 0;
  double lon = 0;
};

// ---------------------------------------------------------------------------
// The plotting sheet.

struct SheetSight {
  int line = 0;          // the sight's line in its file
  std::string body;      // as the file names it
  std::string time;      // "HH:MM:SS"
  Position ap;           // assumed position
  Position dr;           // dead-reckoning position at the sight's time
  double zn = 0;         // azimuth of the body, degrees
  double intercept = 0;  // nautical miles, positive toward the body
  double carry = 0;      // nautical miles run along the course from the sight to the fix
  bool outlier = false;
};

struct SheetFix {
  Position at;
  bool hasEllipse = false;
  double major = 0, minor = 0;  // 1 sigma semi-axes, nautical miles
  double direction = 0;         // of the major axis, degrees from north, [0, 180)
  double sigma = NAN;           // nautical miles; NaN when not known
  // The 95 % ellipse in 1 sigma ones: 2.45 about a known sigma, more about
  // one that a few residuals estimate.
  double scale95 = 2.45;
};

struct SheetInput {
  std::string date;     // "YYYY-MM-DD"
  std::string fixTime;  // "HH:MM:SS"
  Position ep;          // estimated position at the first sight's time
  double course = 0, speed = 0;
  std::vector<SheetSight> sights;
  bool hasFix = false;
  SheetFix fix;  // with every sight
  // Where sights were flagged as outliers: the fix without them, which the
  // sheet leads with (the title, the bold mark, the ellipses).
  bool hasFixWithoutOutliers = false;
  SheetFix fixWithoutOutliers;
};

std::string PlottingSheetSvg(const SheetInput& in);
TextCanvas PlottingSheetChart(const SheetInput& in);

// ---------------------------------------------------------------------------
// The sky.

enum class BodyKind { Star, Sun, Moon, Planet };

struct SkyBody {
  std::string name;  // as shown: "Lune", "Vénus"
  std::string key;   // for programs (data-name): "Moon", "Venus"; empty: the name
  BodyKind kind = BodyKind::Star;
  double magnitude = NAN;  // NaN when not known
  double hc = 0, zn = 0;   // degrees
  // The Moon's phase: the lit fraction of its disc (NaN: not known), and the
  // direction toward the Sun at the Moon, in degrees from the direction to
  // the zenith toward increasing azimuth.
  double litFraction = NAN;
  double brightLimb = 0;
};

struct SkyEvent {
  std::string what;  // "crépuscule nautique"
  std::string time;  // "18:32" or a note
};

struct SkyInput {
  std::string time;  // "YYYY-MM-DD HH:MM:SS TU"
  Position position;
  std::vector<SkyEvent> twilight;
  std::vector<SkyBody> bodies;
  std::vector<std::string> bestSet;  // keys, as in bodies
  double minHc = 15, maxHc = 65;     // the band of the sets
};

// Whether the Sun is above the horizon: then no set of stars is shown.
bool SunUp(const SkyInput& in);

std::string SkySvg(const SkyInput& in);
TextCanvas SkyChart(const SkyInput& in);

// ---------------------------------------------------------------------------
// The star chart of a catalogue.

struct ChartRecord {
  int number = 0;
  std::string name;  // UTF-8
  double sha = 0, dec = 0;
  bool matched = false;  // a reference place of the date is known
  double datedSha = 0, datedDec = 0;
  double offset = 0;  // minutes of arc from the stored place to it
};

struct ChartInput {
  std::string catalogue;  // the file's name
  std::string date;       // "YYYY-MM-DD", or empty: stored places only
  double tolerance = 1;   // minutes of arc
  std::vector<ChartRecord> records;
};

std::string StarChartSvg(const ChartInput& in);
TextCanvas StarChartChart(const ChartInput& in);

}  // namespace pictures
