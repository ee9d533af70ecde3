// The reference stars: ICRS places at the epoch J2000.0 with their space
// motion, from a text table (data/reference.txt, built into the program).
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/result.h"

namespace stars {

struct ReferenceStar {
  std::string name;                  // UTF-8
  std::vector<std::string> aliases;  // UTF-8
  double raDeg = 0;                  // right ascension, [0, 360)
  double decDeg = 0;                 // declination, [-90, 90]
  double pmRaMasPerYear = 0;         // proper motion in right ascension times cos Dec
  double pmDecMasPerYear = 0;        // proper motion in declination
  double parallaxMas = 0;            // >= 0
  double radialVelocityKmPerS = 0;   // positive receding
  std::optional<double> magnitude;   // visual; absent from a table without the column
  bool inList57 = false;             // one of the 57 stars of the English-language almanacs
  bool inList81 = false;             // one of the 81 stars of the French almanac
};

// The table built into the program (the bytes of data/reference.txt).
std::string_view BuiltInReferenceText();

// Reads a table of that form: "#" comment lines and blank lines, then one star
// a line, "name|aliases|ra|dec|pmra|pmdec|parallax|rv|magnitude|lists", the
// aliases separated by ";", the lists "57" and "81" separated by ";"; a line
// without the last field is a star of neither list, a line without the last
// two a star of unknown magnitude too. The stars, or a French message naming
// the 1-based line of a bad line, a number out of range, or a name that two
// stars share.
console::Result<std::vector<ReferenceStar>, console::Message> ParseReference(std::string_view text);

}  // namespace stars
