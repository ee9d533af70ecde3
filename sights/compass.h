// The compass checked by a body's bearing: its true azimuth, the compass
// error and the deviation; the amplitude at rising and setting; and the
// deviation curve from bearings taken on several headings.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sights/bodies.h"
#include "sights/input.h"

namespace sights {

// The moment of a visible rising or setting and the true azimuth then. The
// visible convention: the centre of the Sun or the Moon one semi-diameter
// above the visible horizon (seen from the surface: the Moon's parallax
// taken), a star's or a planet's centre on it; the refraction of the
// almanac at 10 °C and 1010 hPa, the dip of an eye `eye` metres high.
struct Amplitude {
  Instant time;
  bool rising = true;
  double zv = 0;         // degrees
  double amplitude = 0;  // degrees from east (rising) or west (setting), north positive
};

struct CompassCheck {
  double zv = 0;                    // the body's true azimuth at the bearing's time, degrees
  double altitude = 0;              // topocentric, before refraction
  double error = 0;                 // Zv - bearing, east positive, (-180, 180]
  std::optional<double> deviation;  // error - variation, with the variation
  // When the body is within 2° of its visible rising or setting altitude:
  // the event nearest the bearing's time, and the error by the amplitude.
  std::optional<Amplitude> amplitude;
  std::optional<double> amplitudeError;
};

// A magnetic variation: "3.5", "-3.5", "3°30′ W", "3.5E"; east positive.
std::optional<double> ParseVariation(std::string_view text);

// The altitude of the centre (topocentric, degrees) at a visible rising or
// setting.
double VisibleHorizonAltitude(const Body& body, const Place& place, double eye);

CompassCheck CheckCompass(const Body& body, const Instant& t, const Position& p, double bearing,
                          std::optional<double> variation, double eye);

// The deviation on a compass heading ζ: A + B sin ζ + C cos ζ + D sin 2ζ +
// E cos 2ζ (degrees, east positive).
struct DeviationCurve {
  double A = 0, B = 0, C = 0, D = 0, E = 0;
  double At(double heading) const;
};

// The coefficients by least squares from the deviations observed on
// compass headings; false when the headings cannot fix all five (fewer than
// five distinct headings, or too little spread).
bool FitDeviation(const std::vector<double>& headings, const std::vector<double>& deviations,
                  DeviationCurve& curve);

struct CompassBearing {
  int line = 0;
  Instant time;
  std::string body;
  double bearing = 0, heading = 0;  // degrees, by the compass
};
struct CompassFile {
  std::optional<Position> position;
  std::optional<double> variation;  // degrees, east positive
  double eye = 0;
  double dut1 = 0;
  std::vector<CompassBearing> bearings;
};

// "position P", "variation V" ("déclinaison"), "eye" ("œil") and "dut1",
// then lines "YYYY-MM-DD HH:MM:SS BODY BEARING HEADING"; "#" begins a
// comment.
console::Result<CompassFile, InputError> ReadCompassFile(std::string_view text);

struct DeviationResult {
  DeviationCurve curve;
  std::vector<double> zv, observed, residuals;  // one per bearing; residual observed - curve
};
// The line and the message instead for an unknown body, or headings that
// do not fix the curve.
console::Result<DeviationResult, InputError> DeviationOf(const CompassFile& file,
                                                         const BodyTable& table);

}  // namespace sights
