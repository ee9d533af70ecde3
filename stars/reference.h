// The reference stars: ICRS places at the epoch J2000.0 with their space
// motion, from a text table (data/reference.txt, built into the program).
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace stars {

struct ReferenceStar {
  std::string name;                  // UTF-8
  std::vector<std::string> aliases;  // UTF-8
  double ra = 0;                     // right ascension, degrees, [0, 360)
  double dec = 0;                    // declination, degrees, [-90, 90]
  double pmRa = 0;                   // proper motion in right ascension times cos Dec, mas/yr
  double pmDec = 0;                  // proper motion in declination, mas/yr
  double parallax = 0;               // mas, >= 0
  double radialVelocity = 0;         // km/s, positive receding
};

// The table built into the program (the bytes of data/reference.txt).
std::string_view BuiltInReferenceText();

// Reads a table of that form: "#" comment lines and blank lines, then one star
// a line, "name|aliases|ra|dec|pmra|pmdec|parallax|rv", the aliases separated
// by ";". False with a French message naming the 1-based line for a bad line,
// a number out of range, or a name that two stars share.
bool ParseReference(std::string_view text, std::vector<ReferenceStar>& stars, std::string& error);

}  // namespace stars
