// Sights reduced to lines of position, and the fix by least squares.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "sights/bodies.h"
#include "sights/input.h"

namespace sights {

// The reduction of one sight. Corrections in minutes of arc, each signed as
// it is applied to the altitude; angles in degrees; the intercept in
// nautical miles, positive toward the body.
struct SightResult {
  int line = 0;
  Instant time;
  std::string body;  // the name as the table gives it
  BodyKind kind = BodyKind::Star;
  Limb limb = Limb::None;
  double hs = 0;
  double index = 0, dip = 0, refraction = 0, semiDiameter = 0, parallax = 0;
  double ho = 0;
  double gha = 0, dec = 0;
  Position ap;  // the estimated position run to the sight's time
  double lha = 0, hc = 0, zn = 0;
  double intercept = 0;
  bool polaris = false;
};

// A line of position carried to the fix's time: through the point `ap` moved
// by the run, at right angles to `zn`, `intercept` from it.
struct CarriedLine {
  int sight = 0;  // index into the sights
  Position ap;
  double zn = 0, intercept = 0;
};

struct TrackPoint {
  Instant time;
  Position position;
};

// An error ellipse: semi-axes in nautical miles, the major axis' direction
// in degrees from north through east, [0, 180).
struct Ellipse {
  double major = 0, minor = 0, direction = 0;
};

// What the sights' standard error is taken to be: the one the file states,
// the one the residuals give (three sights or more), or 1' for want of
// either (two sights).
enum class SigmaBasis { Stated, Residuals, Default };

// The probability that the ellipse95 holds the true position, and the
// family-wise probability of calling a good sight aberrant in a round.
constexpr double EllipseProbability = 0.95;
constexpr double OutlierRisk = 0.03;

struct Fix {
  Instant time;
  Position position;
  std::optional<double> sigma;                 // nm, from the residuals: three sights or more
  double sigmaUsed = 1.0;                      // nm: the standard error the ellipses rest on
  SigmaBasis basis = SigmaBasis::Default;      // where sigmaUsed comes from
  double covariance[2][2] = {{0, 0}, {0, 0}};  // nm², (north, east): sigmaUsed² (AᵀA)⁻¹
  Ellipse ellipse;                             // 1 sigma
  // The 95 % ellipse: chi-squared on 2 degrees of freedom about a known
  // sigma, Fisher's F on 2 and n - 2 about one the residuals estimate.
  Ellipse ellipse95;
  std::vector<int> sights;        // the sights it used, indices into the sights
  std::vector<double> residuals;  // nm, one per sight used, positive toward the body
  std::vector<int> outliers;      // indices into the sights, in the order they were found
  // The other position the sights fit as well (the mirror solution of
  // circles of equal altitude that cross at two points near one another).
  std::optional<Position> alternative;
  bool nearlyParallel = false;  // the lines cross at too fine an angle
  int iterations = 0;
  bool converged = true;  // moved less than 0.001' at the last step
};

// A sight left out of the fix, and why (French text, with the likely cause).
struct Rejection {
  int sight = 0;  // index into the sights
  std::string reason;
};

// What the fix needs of a sight: the body's GHA and declination (degrees),
// the observed altitude (degrees), and the seconds from the fix's time to
// the sight's.
struct Observation {
  double gha = 0, dec = 0, ho = 0;
  double seconds = 0;
};

struct Course {
  double course = 0, speed = 0;  // degrees true, knots
};

struct Fixes {
  std::optional<Fix> fix, withoutOutliers;
};

// The fix from the observations by least squares from the dead-reckoning
// position `dr` of `time`, with the test for aberrant sights and the search
// for a mirror solution; `index` gives each observation's index among the
// sights. `sigma` is the stated standard error in nautical miles (minutes);
// a mirror solution farther than `reach` nm from `dr` is not looked at.
// Two observations or more.
Fixes FixOf(const std::vector<Observation>& obs, const std::vector<int>& index,
            const Course& course, const Position& dr, const Instant& time,
            std::optional<double> sigma, double reach);

// The great-circle distance in nautical miles (the haversine formula on the
// sphere, a minute of arc of it a nautical mile); positions in degrees.
double DistanceNm(const Position& a, const Position& b);

struct Reduction {
  std::vector<SightResult> sights;
  std::vector<CarriedLine> carried;
  std::vector<TrackPoint> track;  // the estimated position at each sight and at the fix
  Instant fixTime;
  std::vector<Rejection> rejected;  // in the order of the sights
  std::optional<Fix> fix;           // two usable sights or more, and not too far
  std::optional<Fix> fixWithoutOutliers;
  // Why there is no fix, where there are two usable sights or more.
  std::string noFix;
  std::optional<double> polarisLatitude;
  std::vector<std::string> warnings;
};

// Corrections of the almanac, minutes of arc, both to be subtracted: the dip
// of the sea horizon for an eye `metres` above the sea, and the refraction at
// an apparent altitude in degrees, at a temperature in degrees Celsius and a
// pressure in hectopascals (the formulas are in reduce.cpp).
double Dip(double metres);
double Refraction(double apparentAltitude, double celsius, double hectopascals);

// A position (degrees) moved `seconds` along `course` (degrees true) at
// `knots` (Mercator sailing on the sphere).
Position Run(const Position& from, double course, double knots, double seconds);

// The latitude from a Polaris sight by the exact spherical solution: the
// observed altitude, the star's declination and its local hour angle;
// the root nearest `near`. All in degrees.
double PolarisLatitude(double ho, double dec, double lha, double near);

// Reduces the file's sights with the bodies of `table`; the line and the
// message instead for a sight naming an unknown body, a limb missing or given
// for a body without one. A sight of a body more than 1° below the horizon
// at the estimated position, or with an intercept over 2°, is rejected; the
// fix is left out (with `noFix` saying why) where it lies farther from the
// dead-reckoning position than the run from the estimated position plus
// 200 nm.
console::Result<Reduction, InputError> Reduce(const SightsFile& file, const BodyTable& table);

}  // namespace sights
