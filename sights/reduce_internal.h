// What the sight reduction (reduce.cpp) and the fix (fix.cpp) share: degrees
// and radians, and a point carried past a pole.
#pragma once
#include <cmath>

#include "sights/reduce.h"
#include "units/units.h"

namespace sights::detail {

using units::Deg;
using units::Pi;
using units::Rad;

// A point moved past a pole comes down the other side of it.
inline Position OverThePole(double lat, double lon) {
  if (lat > 90) {
    lat = 180 - lat;
    lon += 180;
  } else if (lat < -90) {
    lat = -180 - lat;
    lon += 180;
  }
  return {std::fmax(-90.0, std::fmin(90.0, lat)), Wrap180(lon)};
}

}  // namespace sights::detail
