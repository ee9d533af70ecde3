#include "pictures/draw.h"

#include <cmath>

#include "console/cp850.h"
#include "units/units.h"

namespace pictures {

namespace draw {

std::string GridLabel(double minutes, bool latitude, bool tenths) {
  char hemisphere = latitude ? (minutes < 0 ? 'S' : 'N') : (minutes < 0 ? 'W' : 'E');
  double a = std::fabs(minutes);
  if (!latitude && a > 180 * 60 + 0.01) {
    a = 360 * 60 - a;
    hemisphere = hemisphere == 'W' ? 'E' : 'W';
  }
  std::string s = DegMin(a / 60.0, latitude ? 2 : 3, tenths ? 1 : 0);
  if (std::llround(a * 10) == 0 || (!latitude && std::llround(a * 10) == 180 * 600)) return s;
  return s + hemisphere;
}

std::string Short(double x, int decimals) { return Num(x, decimals); }

std::string Cp(const std::string& utf8) {
  std::string plain;
  console::ForEachUtf8(utf8, [&](char32_t c, std::string_view bytes) {
    if (c == U'′' || c == U'’')
      plain += '\'';
    else if (c == U'σ')
      plain += "s";
    else if (c == U'œ')
      plain += "oe";
    else if (c == U'—' || c == U'–' || c == U'−')
      plain += '-';
    else
      plain += bytes;
  });
  std::string out;
  console::Utf8ToCp850(plain, out);
  return out;
}

double StepAtLeast(const std::vector<double>& steps, double scale, double least) {
  for (double s : steps)
    if (s * scale >= least) return s;
  return steps.back();
}

bool Clip(Segment& s, double left, double top, double right, double bottom) {
  double t0 = 0, t1 = 1;
  double dx = s.x2 - s.x1, dy = s.y2 - s.y1;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {s.x1 - left, right - s.x1, s.y1 - top, bottom - s.y1};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    double r = q[i] / p[i];
    if (p[i] < 0)
      t0 = std::max(t0, r);
    else
      t1 = std::min(t1, r);
  }
  if (t0 > t1) return false;
  Segment c{s.x1 + t0 * dx, s.y1 + t0 * dy, s.x1 + t1 * dx, s.y1 + t1 * dy};
  s = c;
  return true;
}

const char* SvgColour(int i) {
  static const char* const colours[] = {"#1f4fbf", "#b8860b", "#1e8449",
                                        "#8e44ad", "#c0392b", "#117a8b"};
  return colours[((i % 6) + 6) % 6];
}

Colour TermColour(int i) {
  static const Colour colours[] = {Colour::Blue,    Colour::Yellow, Colour::Green,
                                   Colour::Magenta, Colour::Cyan,   Colour::White};
  return colours[((i % 6) + 6) % 6];
}

namespace {

bool LabelAtSpots(TextCanvas& c, int column, int line, const std::string& cp850, Colour colour,
                  int columnsEnd, int distance, bool cut) {
  const int n = static_cast<int>(cp850.size()), d = distance;
  const int spots[][2] = {
      {column + d, line},         {column - n - d + 1, line},     {column + d, line - d},
      {column + d, line + d},     {column - n - d + 1, line - d}, {column - n - d + 1, line + d},
      {column - n / 2, line - d}, {column - n / 2, line + d}};
  for (const auto& s : spots)
    // A blank at either end keeps it apart from the labels beside it.
    if (s[0] >= 0 && s[0] + n <= columnsEnd && !c.HoldsText(s[0] - 1, s[1]) &&
        !c.HoldsText(s[0] + n, s[1]) && c.Label(s[0], s[1], cp850, colour)) {
      if (cut) c.Cut(s[0] + n - 1, s[1]);
      return true;
    }
  return false;
}

}  // namespace

bool LabelNear(TextCanvas& c, int column, int line, const std::string& cp850, Colour colour,
               int columnsEnd, std::size_t keep) {
  for (int d : {1, 2})
    if (LabelAtSpots(c, column, line, cp850, colour, columnsEnd, d, false)) return true;
  if (keep == 0) return false;
  for (std::size_t m = cp850.size() - 1; m >= std::max<std::size_t>(keep, 2) && m < cp850.size();
       --m) {
    std::string shorter = cp850.substr(0, m - 1);
    while (!shorter.empty() && shorter.back() == ' ') shorter.pop_back();
    if (LabelAtSpots(c, column, line, shorter + '.', colour, columnsEnd, 1, true)) return true;
  }
  return false;
}

void Leader(SvgWriter& svg, const labels::Placed& p, const std::string& colour,
            const std::string& width) {
  if (!p.leader) return;
  svg.Element("line", {{"class", "leader"},
                       {"x1", Num(p.lx1)},
                       {"y1", Num(p.ly1)},
                       {"x2", Num(p.lx2)},
                       {"y2", Num(p.ly2)},
                       {"stroke", colour},
                       {"stroke-width", width}});
}

}  // namespace draw
}  // namespace pictures
