#include "sights/input.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <utility>

#include "console/cp850.h"
#include "units/units.h"

namespace sights {

namespace {

bool Digit(char c) { return c >= '0' && c <= '9'; }

// A plain decimal ("12", "12.5", ".5"), no sign, no exponent.
std::optional<double> Decimal(std::string_view s) {
  if (s.empty()) return std::nullopt;
  int dots = 0, digits = 0;
  for (char c : s) {
    if (c == '.')
      ++dots;
    else if (Digit(c))
      ++digits;
    else
      return std::nullopt;
  }
  if (dots > 1 || digits == 0) return std::nullopt;
  double v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

bool StartsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// Lower case, the capitals of Latin-1 (É, À, Ç ...) and Œ too.
std::string Lower(std::string s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    unsigned char next = i + 1 < s.size() ? static_cast<unsigned char>(s[i + 1]) : 0;
    if (c == 0xC3 && next >= 0x80 && next <= 0x9E && next != 0x97) {
      s[++i] = static_cast<char>(next + 0x20);
    } else if (c == 0xC5 && next == 0x92) {
      s[++i] = static_cast<char>(0x93);
    } else {
      s[i] = static_cast<char>(std::tolower(c));
    }
  }
  return s;
}

// Whether the bytes are UTF-8: no stray continuation byte, no overlong form,
// no surrogate, nothing past U+10FFFF.
bool IsUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t len = c < 0x80                 ? 1
                      : c >= 0xC2 && c <= 0xDF ? 2
                      : c >= 0xE0 && c <= 0xEF ? 3
                      : c >= 0xF0 && c <= 0xF4 ? 4
                                               : 0;
    if (len == 0 || i + len > s.size()) return false;
    char32_t cp = len == 1 ? c : c & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) {
      unsigned char t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (t & 0x3F);
    }
    if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
        (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
      return false;
    i += len;
  }
  return true;
}

// Windows-1252 to UTF-8: 0x80 to 0x9F as the code page has them (the five
// bytes it leaves out as the C1 controls of the same value), the rest as
// Latin-1.
std::string FromWindows1252(std::string_view s) {
  static const char16_t High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  std::string out;
  out.reserve(s.size() + s.size() / 8);
  for (char ch : s) {
    unsigned char c = static_cast<unsigned char>(ch);
    console::AppendUtf8(out, c >= 0x80 && c < 0xA0 ? High[c - 0x80] : c);
  }
  return out;
}

// A line made plain for reading: the other signs that navigators write for
// degrees (º, ˚) and minutes (’, ´) as ° and ′, and the decimal comma, between
// two digits, as a point. No blank is made or taken away, so that the words
// stay those of the line as written.
std::string Plain(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  for (std::size_t i = 0; i < line.size(); ++i) {
    std::string_view rest = line.substr(i);
    if (StartsWith(rest, "º") || StartsWith(rest, "˚")) {
      out += "°";
      i += 1;
    } else if (StartsWith(rest, "’")) {
      out += "′";
      i += 2;
    } else if (StartsWith(rest, "´")) {
      out += "′";
      i += 1;
    } else if (line[i] == ',' && i > 0 && i + 1 < line.size() && Digit(line[i - 1]) &&
               Digit(line[i + 1])) {
      out += '.';
    } else {
      out += line[i];
    }
  }
  return out;
}

// Whole degrees, with or without the sign: the first word of an altitude
// written "31° 44.3′".
bool WholeDegrees(std::string_view w) {
  if (w.size() > 2 && w.substr(w.size() - 2) == "°") w.remove_suffix(2);
  return !w.empty() && w.find_first_not_of("0123456789") == std::string_view::npos;
}

// Minutes, with or without the sign.
bool MinutesWord(std::string_view w) {
  for (std::string_view mark : {"′", "'"})
    if (w.size() > mark.size() && w.substr(w.size() - mark.size()) == mark) {
      w.remove_suffix(mark.size());
      break;
    }
  return Decimal(w).has_value();
}

}  // namespace

std::optional<double> ParseAngle(std::string_view text, bool signedOk) {
  std::string_view s = Trim(text);
  double sign = 1;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    if (!signedOk) return std::nullopt;
    sign = s.front() == '-' ? -1 : 1;
    s.remove_prefix(1);
  }
  // The degrees end at the degree sign or a blank.
  std::size_t end = 0;
  while (end < s.size() && (Digit(s[end]) || s[end] == '.')) ++end;
  std::string_view degText = s.substr(0, end);
  std::string_view rest = s.substr(end);
  bool degreeSign = false;
  if (StartsWith(rest, "°")) {
    rest.remove_prefix(std::string_view("°").size());
    degreeSign = true;
  }
  rest = Trim(rest);
  std::optional<double> deg = Decimal(degText);
  if (!deg) return std::nullopt;
  if (rest.empty()) return sign * *deg;
  // Minutes follow only whole degrees, after the sign or a blank.
  if (degText.find('.') != std::string_view::npos) return std::nullopt;
  if (!degreeSign && end == s.size()) return std::nullopt;
  for (std::string_view mark : {"′", "'"})
    if (rest.size() > mark.size() && rest.substr(rest.size() - mark.size()) == mark) {
      rest.remove_suffix(mark.size());
      break;
    }
  std::optional<double> min = Decimal(rest);
  if (!min || *min >= 60) return std::nullopt;
  return sign * (*deg + *min / 60.0);
}

std::optional<Position> ParsePosition(std::string_view text) {
  std::string_view s = Trim(text);
  auto isLat = [](char c) { return c == 'N' || c == 'S' || c == 'n' || c == 's'; };
  auto isLon = [](char c) {
    return c == 'E' || c == 'W' || c == 'O' || c == 'e' || c == 'w' || c == 'o';
  };
  auto sgn = [](char c) {
    return (c == 'S' || c == 's' || c == 'W' || c == 'w' || c == 'O' || c == 'o') ? -1.0 : 1.0;
  };
  std::optional<double> lat, lon;
  std::size_t latAt = s.find_first_of("NSns");
  std::size_t lonAt = s.find_first_of("EWOewo");
  if (latAt == std::string_view::npos && lonAt == std::string_view::npos) {
    std::vector<std::string> w = Words(s);
    if (w.size() != 2) return std::nullopt;
    lat = ParseAngle(w[0], true);
    lon = ParseAngle(w[1], true);
  } else {
    if (latAt == std::string_view::npos || lonAt == std::string_view::npos || lonAt < latAt)
      return std::nullopt;
    double latSign = sgn(s[latAt]), lonSign = sgn(s[lonAt]);
    if (latAt == 0) {  // N 47°30.0′ W 5°12.0′
      if (!isLat(s[0])) return std::nullopt;
      lat = ParseAngle(s.substr(1, lonAt - 1));
      lon = ParseAngle(s.substr(lonAt + 1));
    } else {  // 47°30.0′N 005°12.0′W
      if (lonAt != s.size() - 1 || !isLon(s.back())) return std::nullopt;
      lat = ParseAngle(s.substr(0, latAt));
      lon = ParseAngle(s.substr(latAt + 1, lonAt - latAt - 1));
    }
    if (lat) *lat *= latSign;
    if (lon) *lon *= lonSign;
  }
  if (!lat || !lon || std::fabs(*lat) > 90 || std::fabs(*lon) > 180) return std::nullopt;
  // W 180° stays west: the same local day as W 179°59.9′.
  return Position{*lat, *lon};
}

bool ParseTime(std::string_view s, int& h, int& m, int& sec) {
  if (s.size() != 5 && s.size() != 8) return false;
  if (s[2] != ':' || (s.size() == 8 && s[5] != ':')) return false;
  for (std::size_t i = 0; i < s.size(); ++i)
    if (i != 2 && i != 5 && !Digit(s[i])) return false;
  h = (s[0] - '0') * 10 + (s[1] - '0');
  m = (s[3] - '0') * 10 + (s[4] - '0');
  sec = s.size() == 8 ? (s[6] - '0') * 10 + (s[7] - '0') : 0;
  // Second 60: a leap second, which the date's check of the instant keeps
  // to the last minute of a day that has one.
  return h < 24 && m < 60 && sec <= 60;
}

std::string SightsText(std::string_view bytes) {
  if (StartsWith(bytes, "\xEF\xBB\xBF")) bytes.remove_prefix(3);
  return IsUtf8(bytes) ? std::string(bytes) : FromWindows1252(bytes);
}

std::string LeapSecondMessage(const std::string& date, const std::string& time) {
  return "heure incorrecte : « " + time + " » le " + date +
         " (la seconde 60 n'existe qu'à 23:59:60 d'un jour de seconde intercalaire)";
}

std::string CheckTime(const std::string& option, const std::string& value) {
  return "heure incorrecte pour " + option + " : « " + value + " » (HH:MM[:SS])";
}

std::vector<std::string_view> FileLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t nl = text.find('\n', start);
    std::string_view line =
        text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    start = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
    if (std::size_t hash = line.find('#'); hash != std::string_view::npos)
      line = line.substr(0, hash);
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> Words(std::string_view s) {
  std::vector<std::string> w;
  std::size_t i = 0;
  auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (i < s.size()) {
    while (i < s.size() && blank(s[i])) ++i;
    std::size_t start = i;
    while (i < s.size() && !blank(s[i])) ++i;
    if (i > start) w.emplace_back(s.substr(start, i - start));
  }
  return w;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

std::string InputErrorText(const std::string& path, const InputError& error) {
  return path + (error.line > 0 ? ", ligne " + std::to_string(error.line) : "") + " : " +
         error.message;
}

console::Result<SightsFile, InputError> ReadSightsFile(std::string_view bytes) {
  SightsFile file;
  const std::string text = SightsText(bytes);
  int lineNo = 0;
  std::size_t earliest = 0, latest = 0;  // indices into the sights
  auto fail = [&](std::string message) { return InputError{lineNo, std::move(message)}; };
  auto quoted = [](std::string_view t) { return "« " + std::string(t) + " »"; };
  for (std::string_view written : FileLines(text)) {
    ++lineNo;
    written = Trim(written);
    if (written.empty()) continue;
    // Read from the plain form; messages quote the line as written, whose
    // words are the same ones.
    const std::string plain = Plain(written);
    const std::string_view line = plain;
    std::vector<std::string> w = Words(line);
    const std::vector<std::string> shown = plain == written ? w : Words(written);
    std::string key = Lower(w[0]);
    std::string_view value = Trim(line.substr(w[0].size()));
    const std::string asWritten(Trim(written.substr(shown[0].size())));
    auto number = [&](const char* what, double lo, double hi,
                      double& out) -> console::StatusOf<InputError> {
      std::string v(value);
      double x = 0;
      const char* b = v.data();
      const char* e = b + v.size();
      if (!v.empty() && *b == '+') ++b;
      auto [p, ec] = std::from_chars(b, e, x);
      if (v.empty() || ec != std::errc() || p != e || !std::isfinite(x) || x < lo || x > hi)
        return fail(std::string(what) + " incorrect(e) : " + quoted(asWritten));
      out = x;
      return {};
    };
    if (key == "position") {
      file.position = ParsePosition(value);
      if (!file.position) return fail("position incorrecte : " + quoted(asWritten));
    } else if (key == "course" || key == "route") {
      std::optional<double> a = ParseAngle(value);
      if (!a || *a >= 360) return fail("route incorrecte : " + quoted(asWritten));
      file.course = *a;
    } else if (key == "speed" || key == "vitesse") {
      if (auto set = number("vitesse", 0, 100, file.speed); !set) return std::move(set).Error();
    } else if (key == "eye" || key == "oeil" || key == "œil") {
      if (auto set = number("hauteur d'œil", 0, 1000, file.eye); !set)
        return std::move(set).Error();
    } else if (key == "index") {
      if (auto set = number("erreur d'index", -600, 600, file.index); !set)
        return std::move(set).Error();
    } else if (key == "temperature" || key == "température") {
      if (auto set = number("température", -60, 60, file.temperature); !set)
        return std::move(set).Error();
    } else if (key == "pressure" || key == "pression") {
      if (auto set = number("pression", 0, 1100, file.pressure); !set)
        return std::move(set).Error();
    } else if (key == "dut1") {
      if (auto set = number("DUT1", -ephemeris::Dut1Limit, ephemeris::Dut1Limit, file.dut1); !set)
        return std::move(set).Error();
    } else if (key == "sigma" || key == "écart-type" || key == "ecart-type") {
      // Minutes of arc, the minute sign allowed.
      for (std::string_view mark : {"′", "'"})
        if (value.size() > mark.size() && value.substr(value.size() - mark.size()) == mark) {
          value.remove_suffix(mark.size());
          break;
        }
      double sigma = 0;
      if (auto set = number("écart-type", 0, 60, sigma); !set) return std::move(set).Error();
      if (sigma < 0.01)
        return fail("écart-type trop petit : " + quoted(asWritten) + " (0.01′ au moins)");
      file.sigma = sigma;
    } else if (key == "fix" || key == "point") {
      int y, mo, d, h, mi, s;
      if (w.size() != 3 || !units::ParseDate(w[1], y, mo, d) || !ParseTime(w[2], h, mi, s))
        return fail("heure du point incorrecte : " + quoted(asWritten) +
                    " (AAAA-MM-JJ HH:MM[:SS], de 1900 à 2199)");
      file.fix = InstantOf(y, mo, d, h, mi, s, 0);
      if (!file.fix) return fail(LeapSecondMessage(w[1], w[2]));
      file.fixLine = lineNo;
    } else if (key == "noon" || key == "méridienne" || key == "meridienne") {
      double minutes = 30;
      if (!value.empty())
        if (auto set = number("durée de la méridienne (minutes)", 1, 180, minutes); !set)
          return std::move(set).Error();
      file.noonWindow = minutes;
      file.noonLine = lineNo;
    } else {
      RawSight s;
      s.line = lineNo;
      int y, mo, d, h, mi, sec;
      if (!units::ParseDate(w[0], y, mo, d))
        return fail("date incorrecte : " + quoted(shown[0]) + " (AAAA-MM-JJ, de 1900 à 2199)");
      if (w.size() < 2 || !ParseTime(w[1], h, mi, sec))
        return fail("heure incorrecte : " + quoted(w.size() > 1 ? shown[1] : std::string()) +
                    " (HH:MM:SS ou HH:MM)");
      std::optional<Instant> t = InstantOf(y, mo, d, h, mi, sec, 0);
      if (!t) return fail(LeapSecondMessage(shown[0], shown[1]));
      s.time = *t;
      // "Zv ZN" (or "Zn ZN") after the altitude: the true azimuth.
      if (w.size() >= 6 && (w[w.size() - 2] == "Zv" || w[w.size() - 2] == "Zn")) {
        std::optional<double> zv = ParseAngle(w.back());
        if (!zv || *zv >= 360) return fail("azimut incorrect : « " + w.back() + " » (0 à 360)");
        s.zv = *zv;
        w.resize(w.size() - 2);
      }
      // Hs last: one word, or whole degrees and minutes as two.
      std::size_t n = w.size();
      std::size_t used = 1;
      std::optional<double> hs;
      if (n >= 5 && WholeDegrees(w[n - 2]) && MinutesWord(w[n - 1])) {
        hs = ParseAngle(w[n - 2] + " " + w[n - 1]);
        used = 2;
      }
      if (!hs) {
        used = 1;
        if (n < 4) return fail("il manque le corps ou la hauteur : " + quoted(written));
        hs = ParseAngle(w[n - 1]);
      }
      std::string hsWritten = used == 2 ? shown[n - 2] + " " + shown[n - 1] : shown[n - 1];
      if (!hs) return fail("hauteur incorrecte : " + quoted(hsWritten));
      if (*hs < 0 || *hs > 90) return fail("hauteur hors de 0° à 90° : " + quoted(hsWritten));
      s.hs = *hs;
      std::size_t bodyEnd = n - used;
      if (bodyEnd > 2) {
        std::string l = Lower(w[bodyEnd - 1]);
        if (l == "ll" || l == "inf") s.limb = Limb::Lower;
        if (l == "ul" || l == "sup") s.limb = Limb::Upper;
        if (s.limb != Limb::None) --bodyEnd;
      }
      if (bodyEnd <= 2) return fail("il manque le corps : " + quoted(written));
      for (std::size_t k = 2; k < bodyEnd; ++k) s.body += (k > 2 ? " " : "") + w[k];
      // All the sights within 24 h of one another: none more than 24 h
      // from the earliest or the latest so far.
      for (std::size_t k : {earliest, latest}) {
        if (file.sights.empty() || std::fabs(SecondsBetween(file.sights[k].time, s.time)) <= 86400)
          continue;
        return fail("visée à plus de 24 h de celle de la ligne " +
                    std::to_string(file.sights[k].line));
      }
      if (!file.sights.empty()) {
        if (SecondsBetween(file.sights[earliest].time, s.time) < 0) earliest = file.sights.size();
        if (SecondsBetween(file.sights[latest].time, s.time) > 0) latest = file.sights.size();
      }
      file.sights.push_back(s);
    }
  }
  if (file.sights.empty()) return InputError{0, "aucune visée"};
  if (!file.position) return InputError{0, "il manque la position estimée (ligne « position »)"};
  for (RawSight& s : file.sights) s.time.dut1 = file.dut1;
  if (file.fix) {
    file.fix->dut1 = file.dut1;
    for (std::size_t k : {earliest, latest})
      if (std::fabs(SecondsBetween(file.sights[k].time, *file.fix)) > 86400)
        return InputError{file.fixLine, "heure du point à plus de 24 h de la visée de la ligne " +
                                            std::to_string(file.sights[k].line)};
  }
  return file;
}

}  // namespace sights
