// The Swiss Ephemeris as the ephemeris module uses it: the data files of
// Debian's swe-basic-data (JPL DE431 compressed, 1800-2399), never its
// analytical fallback. Not thread-safe: the library keeps global state.
#pragma once
#include "console/result.h"

namespace ephemeris::swiss {

enum class Target { Sun, Moon, Venus, Mars, Jupiter, Saturn, EarthBarycentric };

// A geocentric position (au) and velocity (au a day) in the ICRS axes at a
// date of TT: for the Moon and the Earth geometric, for the Sun and the
// planets astrometric (light time taken, no aberration or deflection); the
// Earth's from the solar system's barycentre. Throws ephemeris::Unavailable
// when the data files cannot give it.
void Calc(double jdTt, Target target, double pv[6]);

// Delta T (TT - UT1) at a date of UT, days, from the library's model.
double DeltaTDays(double jdUt);

// Success when the data files give the places; else the reason, in French.
console::StatusOf<console::Message> Available();

}  // namespace ephemeris::swiss
