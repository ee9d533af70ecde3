// The texts sights writes: angles, positions, times and zones, columns,
// folded lines, numbers as the options give them, and their JSON forms.
#pragma once
#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>

#include "sights/bodies.h"
#include "sights/input.h"
#include "units/units.h"

namespace sights {

// A printf format of one number, into a string of any length.
std::string Format(const char* format, double x);
// "52°14.3′", degrees padded to `width` digits, minutes to 0.1′; a text
// padded to a width in characters (not bytes), on the left or the right.
using units::DegMin;
using units::Pad;
// "N 47°30.0′", "W 005°12.0′", the two together, a declination "S 8°12.4′".
std::string Lat(double lat);
std::string Lon(double lon);
std::string PositionText(const Position& p);
std::string DecText(double dec);
// "YYYY-MM-DD HH:MM:SS".
std::string TimeText(const Instant& t);
// The zone of a longitude: whole hours east of Greenwich; its name, "TU+1".
int ZoneOf(double lon);
std::string ZoneName(int zone);
// A text folded at blanks into lines of at most 78 columns, the first
// beginning with `first`, the others with `next`.
std::string Folded(const std::string& first, const std::string& text, const std::string& next);
// A number written plainly, within [lo, hi]: no blank in front, no
// hexadecimal, infinity or NaN.
bool Number(const std::string& v, double lo, double hi, double& x);

// A number, or null where it is not finite; a position as {lat, lon}.
nlohmann::json Finite(double x);
nlohmann::json PositionJson(const Position& p);

}  // namespace sights
