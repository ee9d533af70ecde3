#include "stars/reference.h"

#include <cmath>
#include <cstdlib>
#include <map>

#include "stars/names.h"

namespace stars {

namespace {

std::vector<std::string_view> Split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t at = s.find(sep, start);
    if (at == std::string_view::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, at - start));
    start = at + 1;
  }
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// A decimal number and nothing else.
bool Number(std::string_view text, double& value) {
  std::string s(Trim(text));
  if (s.empty()) return false;
  char* end = nullptr;
  value = std::strtod(s.c_str(), &end);
  return end == s.c_str() + s.size() && std::isfinite(value);
}

}  // namespace

console::Result<std::vector<ReferenceStar>, console::Message> ParseReference(
    std::string_view text) {
  std::vector<ReferenceStar> stars;
  std::map<std::string, std::size_t> owner;  // folded name -> star
  int lineNo = 0;
  for (std::string_view line : Split(text, '\n')) {
    ++lineNo;
    std::string_view t = Trim(line);
    if (t.empty() || t.front() == '#') continue;
    auto fail = [&](const std::string& what) {
      return console::Message{"ligne " + std::to_string(lineNo) + " : " + what};
    };
    std::vector<std::string_view> f = Split(t, '|');
    if (f.size() < 8 || f.size() > 10) return fail("8, 9 ou 10 champs séparés par « | » attendus");
    ReferenceStar s;
    s.name = std::string(Trim(f[0]));
    if (s.name.empty()) return fail("nom vide");
    for (std::string_view a : Split(f[1], ';')) {
      a = Trim(a);
      if (!a.empty()) s.aliases.emplace_back(a);
    }
    double* numbers[6] = {&s.raDeg,           &s.decDeg,      &s.pmRaMasPerYear,
                          &s.pmDecMasPerYear, &s.parallaxMas, &s.radialVelocityKmPerS};
    for (int k = 0; k < 6; ++k)
      if (!Number(f[2 + k], *numbers[k]))
        return fail("nombre incorrect au champ " + std::to_string(3 + k));
    if (f.size() >= 9) {
      double m = 0;
      if (!Number(f[8], m) || m < -30 || m > 30) return fail("magnitude incorrecte au champ 9");
      s.magnitude = m;
    }
    if (f.size() == 10) {
      for (std::string_view l : Split(f[9], ';')) {
        l = Trim(l);
        if (l == "57")
          s.inList57 = true;
        else if (l == "81")
          s.inList81 = true;
        else if (!l.empty())
          return fail("liste inconnue au champ 10 : « " + std::string(l) + " » (57 ou 81)");
      }
    }
    if (s.raDeg < 0 || s.raDeg >= 360) return fail("ascension droite hors de [0, 360)");
    if (s.decDeg < -90 || s.decDeg > 90) return fail("déclinaison hors de [-90, 90]");
    // Beyond these no star of the sky lies: the fastest proper motion
    // (Barnard's star) is 10,400 mas/yr, the largest parallax (Proxima)
    // 768 mas, the fastest radial velocities a few hundred km/s.
    if (!(std::fabs(s.pmRaMasPerYear) < 20000) || !(std::fabs(s.pmDecMasPerYear) < 20000))
      return fail("mouvement propre hors de ]-20 000, 20 000[ mas par an");
    if (s.parallaxMas < 0 || s.parallaxMas > 1000) return fail("parallaxe hors de [0, 1 000] mas");
    if (!(std::fabs(s.radialVelocityKmPerS) < 1000))
      return fail("vitesse radiale hors de ]-1 000, 1 000[ km/s");
    std::vector<std::string> all = s.aliases;
    all.push_back(s.name);
    for (const std::string& n : all) {
      auto [it, fresh] = owner.emplace(FoldName(n), stars.size());
      if (!fresh && it->second != stars.size())
        return fail("nom « " + n + " » déjà donné à " + stars[it->second].name);
    }
    stars.push_back(std::move(s));
  }
  if (stars.empty()) return console::Message{"aucune étoile"};
  return stars;
}

}  // namespace stars
