// The reference table's reader on any bytes, as --reference hands them over.
// A table it accepts holds only stars with a name, a place on the sphere, a
// parallax not below zero and finite numbers, no folded name shared by two
// stars; and every one of them has finite mean and apparent places.
#include <cmath>
#include <set>

#include "fuzz_common.h"
#include "stars/astro.h"
#include "stars/names.h"
#include "stars/reference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<stars::ReferenceStar> stars;
  std::string error;
  bool ok = stars::ParseReference(text, stars, error);
  SXT_CHECK(ok || !error.empty(), "refused without a message: " + sxt_fuzz::Show(text));
  if (!ok) {
    SXT_CHECK(error.rfind("ligne ", 0) == 0 || error == "aucune étoile", error);
    return 0;
  }
  SXT_CHECK(!stars.empty(), sxt_fuzz::Show(text));
  std::set<std::string> names;
  stars::PlaceFrame mean(stars::Place::Mean, stars::TtOfEpoch(2050.0));
  stars::PlaceFrame apparent(stars::Place::Apparent, stars::TtOfEpoch(1990.5));
  for (const stars::ReferenceStar& s : stars) {
    SXT_CHECK(!s.name.empty(), sxt_fuzz::Show(text));
    SXT_CHECK(s.raDeg >= 0 && s.raDeg < 360 && s.decDeg >= -90 && s.decDeg <= 90,
              sxt_fuzz::Num(s.raDeg) + " " + sxt_fuzz::Num(s.decDeg));
    SXT_CHECK(std::isfinite(s.pmRaMasPerYear) && std::isfinite(s.pmDecMasPerYear) &&
                  std::isfinite(s.radialVelocityKmPerS) && std::isfinite(s.parallaxMas) &&
                  s.parallaxMas >= 0 && (!s.magnitude || std::isfinite(*s.magnitude)),
              sxt_fuzz::Show(text));
    std::set<std::string> own;
    own.insert(stars::FoldName(s.name));
    for (const std::string& a : s.aliases) own.insert(stars::FoldName(a));
    for (const std::string& n : own)
      SXT_CHECK(names.insert(n).second, "name shared by two stars: " + sxt_fuzz::Show(n));
    for (const stars::PlaceFrame* f : {&mean, &apparent}) {
      stars::Sky p = f->Of(s);
      SXT_CHECK(std::isfinite(p.ra) && std::isfinite(p.dec), s.name);
    }
  }
  return 0;
}
