// The reference table's reader on any bytes, as --reference hands them over.
// A table it accepts holds only stars with a name, a place on the sphere,
// motions and a parallax within their physical ranges, no folded name shared
// by two stars; and every one of them has finite mean and apparent places.
#include <cmath>
#include <set>

#include "fuzz_common.h"
#include "stars/astro.h"
#include "stars/names.h"
#include "stars/reference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = stars::ParseReference(text);
  const std::string error = parsed.Error().text;
  SXT_CHECK(parsed || !error.empty(), "refused without a message: " + sxt_fuzz::Show(text));
  if (!parsed) {
    SXT_CHECK(error.rfind("ligne ", 0) == 0 || error == "aucune étoile", error);
    return 0;
  }
  const std::vector<stars::ReferenceStar>& stars = *parsed;
  SXT_CHECK(!stars.empty(), sxt_fuzz::Show(text));
  std::set<std::string> names;
  stars::PlaceFrame mean(stars::Place::Mean, stars::TtOfEpoch(2050.0));
  stars::PlaceFrame apparent(stars::Place::Apparent, stars::TtOfEpoch(1990.5));
  for (const stars::ReferenceStar& s : stars) {
    SXT_CHECK(!s.name.empty(), sxt_fuzz::Show(text));
    SXT_CHECK(s.raDeg >= 0 && s.raDeg < 360 && s.decDeg >= -90 && s.decDeg <= 90,
              sxt_fuzz::Num(s.raDeg) + " " + sxt_fuzz::Num(s.decDeg));
    SXT_CHECK(std::fabs(s.pmRaMasPerYear) < 20000 && std::fabs(s.pmDecMasPerYear) < 20000 &&
                  std::fabs(s.radialVelocityKmPerS) < 1000 && s.parallaxMas >= 0 &&
                  s.parallaxMas <= 1000 && (!s.magnitude || std::isfinite(*s.magnitude)),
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
