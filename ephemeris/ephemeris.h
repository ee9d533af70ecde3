// The navigational bodies' places at an instant: apparent geocentric
// places referred to the true equator and equinox of date, the hour angle
// from Greenwich, and the altitude and azimuth at an observer.
#pragma once
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "console/result.h"
#include "ephemeris/timescales.h"
#include "stars/reference.h"

namespace ephemeris {

// The places of the Sun, the Moon and the planets come from the Swiss
// Ephemeris' data files (JPL DE431); when they cannot be read, the places
// throw this, with the reason in French.
class Unavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// Success when the ephemeris' files give the places; else the reason, in French.
console::StatusOf<console::Message> EphemerisAvailable();

enum class BodyKind { Star, Sun, Moon, Planet };
enum class Planet { Venus, Mars, Jupiter, Saturn };

// Where a star's place comes from: a reference star, or a stored place
// (apparent SHA and Dec of an epoch) carried by annual changes.
struct StoredPlace {
  double sha = 0, dec = 0;          // degrees
  double shaRate = 0, decRate = 0;  // degrees a year
  double epoch = 0;                 // Julian epoch of sha and dec; 0: of any date
};
struct Body {
  BodyKind kind = BodyKind::Star;
  Planet planet = Planet::Venus;
  std::string name;                            // as shown
  const stars::ReferenceStar* star = nullptr;  // a star from the table
  StoredPlace stored;                          // a star without one
};

// A body's place at an instant.
struct Place {
  double gha = 0;                 // degrees, [0, 360)
  double dec = 0;                 // degrees
  double ra = 0;                  // degrees, true equinox of date
  double distanceAu = 0;          // 0 for a star
  double semiDiameter = 0;        // degrees: Sun and Moon
  double horizontalParallax = 0;  // degrees: Sun, Moon and planets
  double vector[3] = {0, 0, 0};   // geocentric, true equator of date, au (unit for a star)
  double gast = 0;                // degrees
  double magnitude = 0;           // planets only
};

// The places of several bodies at one instant: the frame of date made once.
class SkyAt {
 public:
  explicit SkyAt(const Instant& t);
  ~SkyAt();
  SkyAt(const SkyAt&) = delete;
  SkyAt& operator=(const SkyAt&) = delete;
  Place Of(const Body& body) const;
  struct Frame;

 private:
  std::unique_ptr<Frame> frame_;
};

Place PlaceOf(const Body& body, const Instant& t);

// Altitude and azimuth, degrees; azimuth from north through east in [0, 360).
struct Horizontal {
  double altitude = 0, azimuth = 0;
};
// From the geocentric place: the navigator's Hc and Zn.
Horizontal GeocentricHorizontal(double gha, double dec, double lat, double lon);
// Seen from the Earth's surface (WGS84, at sea level): the Moon's parallax
// and the Sun's applied; stars as above.
Horizontal TopocentricHorizontal(const Place& place, double lat, double lon);
// A body seen at `altitude` in `azimuth` (degrees, from an observer at sea
// level on WGS84, against the horizon of the observer's normal): its
// altitude from the Earth's centre against the same normal, the one that
// GeocentricHorizontal gives. The difference is the parallax in altitude,
// with the horizontal parallax of the observer's latitude and the zenith
// through the normal; the body's distance is the place's. A star's is the
// altitude itself.
double GeocentricAltitude(const Place& place, double altitude, double azimuth, double lat,
                          double lon);
// The semi-diameter seen from the same observer, degrees: larger than the
// place's by the nearness of the observer (the Moon's augmentation).
double TopocentricSemiDiameter(const Place& place, double altitude, double azimuth, double lat,
                               double lon);

// Normalisations, degrees.
double Wrap360(double a);
double Wrap180(double a);  // into (-180, 180]

}  // namespace ephemeris
