// The body seen at an altitude and a true azimuth: the bodies a navigator
// may take at an instant, and those that fit what was seen.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sights/bodies.h"
#include "sights/input.h"

namespace sights {

struct SkyBody {
  std::string name;  // as the table gives it
  BodyKind kind = BodyKind::Star;
  double hc = 0, zn = 0;  // topocentric, degrees, before refraction
};

// The reference stars beside the catalogue's: those to this magnitude.
constexpr double IdentifyMagnitude = 4.0;

// The catalogue's stars (`table`), every star of `reference` to
// IdentifyMagnitude that the catalogue lacks, the planets, the Sun and the
// Moon, with their altitude and azimuth at `p` at `t`; those above 10° below
// the horizon.
std::vector<SkyBody> BodiesInTheSky(const Instant& t, const Position& p, const BodyTable& table,
                                    const std::vector<stars::ReferenceStar>& reference);

struct Candidate {
  SkyBody body;
  double score = 0;  // the distance in tolerances: hypot(Δh / tolH, ΔZ / tolZ)
};
struct Identification {
  std::vector<Candidate> candidates;  // within both tolerances, best first
  // Two or more bodies within the tolerances: each fits what was seen.
  bool ambiguous = false;
};

// `altitude` is the observed one, refraction and dip taken off; `zn` the
// true azimuth; the tolerances in degrees.
Identification Identify(const std::vector<SkyBody>& sky, double altitude, double zn,
                        double altitudeTolerance, double azimuthTolerance);

// An instant as a command line gives it: "YYYY-MM-DDTHH:MM[:SS][Z]" or the
// date and time separated by a blank.
std::optional<Instant> ParseInstant(std::string_view text, double dut1);

// A "?" of a sights file, named.
struct Named {
  int line = 0;
  std::string body;                 // the best candidate's name
  std::vector<std::string> others;  // the other candidates within the tolerances
};
// The sights of `file` whose body is "?" named from their altitude and Zv:
// the best candidate's name replaces the "?"; the result has one for each.
// The line and the message instead for a "?" without Zv, or with no body
// within the tolerances.
console::Result<std::vector<Named>, InputError> NameUnknownBodies(
    SightsFile& file, const BodyTable& table, const std::vector<stars::ReferenceStar>& reference,
    double altitudeTolerance, double azimuthTolerance);

}  // namespace sights
