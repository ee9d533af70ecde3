#include "sights/text.h"

#include <fmt/printf.h>

#include <cmath>
#include <cstdlib>

#include "units/units.h"

namespace sights {

using nlohmann::json;

std::string Format(const char* f, double x) { return fmt::sprintf(f, x); }

std::string Lat(double lat) { return units::LatitudeText(lat); }
std::string Lon(double lon) { return units::LongitudeText(lon); }
std::string PositionText(const Position& p) { return Lat(p.lat) + " " + Lon(p.lon); }
std::string DecText(double dec) { return (dec < 0 ? "S " : "N ") + DegMin(std::fabs(dec)); }

std::string TimeText(const Instant& t) {
  std::string iso = IsoText(t);
  return iso.substr(0, 10) + " " + iso.substr(11, 8);
}

int ZoneOf(double lon) { return static_cast<int>(std::lround(lon / 15.0)); }
std::string ZoneName(int zone) {
  return zone == 0 ? "TU" : (zone > 0 ? "TU+" : "TU-") + std::to_string(std::abs(zone));
}

json Finite(double x) { return std::isfinite(x) ? json(x) : json(nullptr); }
json PositionJson(const Position& p) { return {{"lat", p.lat}, {"lon", p.lon}}; }

std::string Folded(const std::string& first, const std::string& text, const std::string& next) {
  std::string out, line = first;
  std::size_t at = 0;
  bool empty = first.empty();
  while (at < text.size()) {
    std::size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(at, end - at);
    at = end + 1;
    if (word.empty()) continue;
    // French punctuation stays with the word before it.
    bool mark = word == ":" || word == ";" || word == "?" || word == "!";
    if (!empty && !mark && units::Columns(line) + 1 + units::Columns(word) > 78) {
      out += line + "\n";
      line = next;
      empty = true;
    }
    line += (empty ? "" : " ") + word;
    empty = false;
  }
  return out + line + "\n";
}

bool Number(const std::string& v, double lo, double hi, double& x) {
  if (v.empty()) return false;
  char* end = nullptr;
  x = std::strtod(v.c_str(), &end);
  return end == v.c_str() + v.size() && std::isfinite(x) && x >= lo && x <= hi &&
         v.find_first_of("xXnNiI") == std::string::npos && v[0] != ' ';
}

}  // namespace sights
