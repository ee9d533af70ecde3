// The sky as a polar plot: the zenith at the centre, the horizon the outer
// circle, the distance from the centre proportional to the zenith distance;
// north up and east to the right, as the sky is seen from below.
#include <algorithm>
#include <cmath>

#include "pictures/draw.h"
#include "pictures/pictures.h"

namespace pictures {

using namespace draw;

namespace {

constexpr double PageW = 210 * PxPerMm, PageH = 250 * PxPerMm;
constexpr double Cx = PageW / 2, Cy = 120 + 340, R = 340;

double RadiusOf(double hc, double r) { return (90.0 - hc) / 90.0 * r; }

// The mark's radius: brighter bodies larger.
double MarkRadius(const SkyBody& b) {
  if (b.kind == BodyKind::Sun || b.kind == BodyKind::Moon) return 9;
  double m = std::isfinite(b.magnitude) ? b.magnitude : 3;
  return std::clamp(5.5 - 1.1 * m, 1.6, 8.0);
}

bool InSet(const SkyInput& in, const std::string& name) {
  return std::find(in.bestSet.begin(), in.bestSet.end(), name) != in.bestSet.end();
}

std::string TitleOf(const SkyInput& in) {
  return "Le ciel le " + in.time + " à " + LatitudeText(in.position.lat) + " " +
         LongitudeText(in.position.lon);
}

std::string TwilightText(const SkyInput& in) {
  std::string s;
  for (const SkyEvent& e : in.twilight) s += (s.empty() ? "" : ", ") + e.what + " " + e.time;
  return s;
}

const char* const SpokeNames[] = {"N", "030", "060", "E", "120", "150",
                                  "S", "210", "240", "W", "300", "330"};

// The title, the twilight and the best set, at the head of the page.
void DrawSkyHeading(SvgWriter& svg, const SkyInput& in) {
  svg.Element("rect", {{"width", Num(PageW)}, {"height", Num(PageH)}, {"fill", "white"}});
  svg.Text({{"x", "40"}, {"y", "34"}, {"font-size", "17"}, {"font-weight", "bold"}}, TitleOf(in));
  svg.Text({{"x", "40"}, {"y", "56"}, {"font-size", "12"}}, TwilightText(in));
  if (!in.bestSet.empty()) {
    std::string names;
    for (const std::string& n : in.bestSet) names += (names.empty() ? "" : ", ") + n;
    svg.Text({{"x", "40"}, {"y", "76"}, {"font-size", "12"}}, "Meilleure série : " + names);
  }
}

// The ring of radius r, as the two half circles of a path.
std::string RingPath(double r) {
  return "M " + Num(Cx - r) + " " + Num(Cy) + " A " + Num(r) + " " + Num(r) + " 0 1 0 " +
         Num(Cx + r) + " " + Num(Cy) + " A " + Num(r) + " " + Num(r) + " 0 1 0 " + Num(Cx - r) +
         " " + Num(Cy) + " Z";
}

// The sky within the horizon, and the band of the sets' heights.
void DrawHorizonAndBand(SvgWriter& svg, const SkyInput& in) {
  svg.Element("circle", {{"class", "horizon"},
                         {"cx", Num(Cx)},
                         {"cy", Num(Cy)},
                         {"r", Num(R)},
                         {"fill", "#f4f7fb"},
                         {"stroke", "#234"},
                         {"stroke-width", "1.6"}});
  double rOut = RadiusOf(in.minHc, R), rIn = RadiusOf(in.maxHc, R);
  svg.Element("path", {{"class", "band"},
                       {"d", RingPath(rOut) + " " + RingPath(rIn)},
                       {"fill", "#d8e8c8"},
                       {"fill-rule", "evenodd"},
                       {"stroke", "none"}});
}

// The rings every 15 degrees of height, the spokes every 30 of azimuth, and
// their labels.
void DrawRingsAndSpokes(SvgWriter& svg) {
  svg.Open("g",
           {{"class", "rings"}, {"fill", "none"}, {"stroke", "#89a"}, {"stroke-width", "0.7"}});
  for (int h = 15; h < 90; h += 15)
    svg.Element("circle", {{"cx", Num(Cx)},
                           {"cy", Num(Cy)},
                           {"r", Num(RadiusOf(h, R))},
                           {"data-hc", std::to_string(h)}});
  for (int a = 0; a < 360; a += 30)
    svg.Element("line", {{"x1", Num(Cx)},
                         {"y1", Num(Cy)},
                         {"x2", Num(Cx + R * std::sin(a * Rad))},
                         {"y2", Num(Cy - R * std::cos(a * Rad))},
                         {"data-zn", std::to_string(a)}});
  svg.Close();
  svg.Open("g", {{"class", "ring-labels"}, {"font-size", "10"}, {"fill", "#567"}});
  for (int h = 15; h < 90; h += 15)
    svg.Text({{"x", Num(Cx + 3)}, {"y", Num(Cy - RadiusOf(h, R) - 3)}}, std::to_string(h) + "°");
  svg.Close();
  svg.Open("g", {{"class", "spoke-labels"},
                 {"font-size", "14"},
                 {"font-weight", "bold"},
                 {"fill", "#234"},
                 {"text-anchor", "middle"}});
  for (int i = 0; i < 12; ++i) {
    double a = i * 30 * Rad;
    bool cardinal = i % 3 == 0;
    svg.Text({{"x", Num(Cx + (R + 16) * std::sin(a))},
              {"y", Num(Cy - (R + 16) * std::cos(a) + 5)},
              {"font-size", cardinal ? "16" : "10"}},
             SpokeNames[i]);
  }
  svg.Close();
}

// The body's place on the page.
void PlaceOf(const SkyBody& b, double& x, double& y) {
  double r = RadiusOf(b.hc, R);
  x = Cx + r * std::sin(b.zn * Rad);
  y = Cy - r * std::cos(b.zn * Rad);
}

// The best set, drawn out: a polygon through its bodies in order of azimuth.
void DrawBestSet(SvgWriter& svg, const SkyInput& in) {
  std::vector<const SkyBody*> set;
  for (const std::string& n : in.bestSet)
    for (const SkyBody& b : in.bodies)
      if (b.name == n) {
        set.push_back(&b);
        break;
      }
  if (set.size() < 2) return;
  std::sort(set.begin(), set.end(),
            [](const SkyBody* a, const SkyBody* b) { return a->zn < b->zn; });
  std::string points;
  for (const SkyBody* b : set) {
    double x, y;
    PlaceOf(*b, x, y);
    points += Num(x) + "," + Num(y) + " ";
  }
  points.pop_back();
  svg.Element("polygon", {{"class", "best-set"},
                          {"points", points},
                          {"fill", "#c0392b"},
                          {"fill-opacity", "0.06"},
                          {"stroke", "#c0392b"},
                          {"stroke-width", "1.2"},
                          {"stroke-dasharray", "6 4"}});
}

// The body's disc, coloured by its kind, with its numbers as data.
void DrawBodyDisc(SvgWriter& svg, const SkyBody& b, double x, double y, double r) {
  const char* fill = "#123";
  const char* stroke = "none";
  if (b.kind == BodyKind::Sun) fill = "#f5b700", stroke = "#a66b00";
  if (b.kind == BodyKind::Moon) fill = "#eeeeee", stroke = "#555";
  if (b.kind == BodyKind::Planet) fill = "#2e86c1", stroke = "#154360";
  Attributes a = {{"class", "body"},         {"data-name", b.name}, {"data-hc", Num(b.hc, 4)},
                  {"data-zn", Num(b.zn, 4)}, {"cx", Num(x, 3)},     {"cy", Num(y, 3)},
                  {"r", Num(r, 2)},          {"fill", fill},        {"stroke", stroke},
                  {"stroke-width", "1"}};
  if (std::isfinite(b.magnitude)) a.push_back({"data-magnitude", Num(b.magnitude, 2)});
  svg.Element("circle", a);
}

// The sign of the Sun (a dot), the Moon (a crescent) or a planet (a cross).
void DrawBodySign(SvgWriter& svg, const SkyBody& b, double x, double y, double r) {
  if (b.kind == BodyKind::Sun)
    svg.Element("circle", {{"cx", Num(x, 3)}, {"cy", Num(y, 3)}, {"r", "2"}, {"fill", "#a66b00"}});
  if (b.kind == BodyKind::Moon)
    svg.Element("path", {{"d", "M " + Num(x) + " " + Num(y - r) + " A " + Num(r) + " " + Num(r) +
                                   " 0 0 1 " + Num(x) + " " + Num(y + r) + " A " + Num(r * 0.55) +
                                   " " + Num(r) + " 0 0 0 " + Num(x) + " " + Num(y - r) + " Z"},
                         {"fill", "#555"}});
  if (b.kind == BodyKind::Planet)
    svg.Element("path", {{"d", "M " + Num(x - r - 3) + " " + Num(y) + " H " + Num(x + r + 3) +
                                   " M " + Num(x) + " " + Num(y - r - 3) + " V " + Num(y + r + 3)},
                         {"stroke", "#154360"},
                         {"stroke-width", "1"}});
}

// One body: its disc, its title, its sign, a ring when it is of the best
// set, and its name.
void DrawBody(SvgWriter& svg, const SkyInput& in, const SkyBody& b) {
  double x, y;
  PlaceOf(b, x, y);
  double r = MarkRadius(b);
  svg.Open("g", {});
  DrawBodyDisc(svg, b, x, y, r);
  svg.Title(b.name + " : Hc " + DegMin(b.hc, 2) + ", Zn " + Short(b.zn, 1) + "°");
  DrawBodySign(svg, b, x, y, r);
  if (InSet(in, b.name))
    svg.Element("circle", {{"cx", Num(x, 3)},
                           {"cy", Num(y, 3)},
                           {"r", Num(r + 5, 2)},
                           {"fill", "none"},
                           {"stroke", "#c0392b"},
                           {"stroke-width", "1.6"}});
  svg.Text({{"x", Num(x + r + 3)},
            {"y", Num(y + 4)},
            {"font-size", "11"},
            {"fill", InSet(in, b.name) ? "#c0392b" : "#234"},
            {"font-weight", InSet(in, b.name) ? "bold" : "normal"}},
           b.name);
  svg.Close();
}

// The bodies above the horizon, faint ones first so that the bright ones lie
// on top.
void DrawBodies(SvgWriter& svg, const SkyInput& in) {
  std::vector<const SkyBody*> order;
  for (const SkyBody& b : in.bodies)
    if (b.hc >= 0) order.push_back(&b);
  std::stable_sort(order.begin(), order.end(), [](const SkyBody* a, const SkyBody* b) {
    return MarkRadius(*a) < MarkRadius(*b);
  });
  for (const SkyBody* b : order) DrawBody(svg, in, *b);
}

void DrawSkyLegend(SvgWriter& svg, const SkyInput& in) {
  svg.Text({{"x", "40"}, {"y", Num(PageH - 36)}, {"font-size", "10"}, {"fill", "#444"}},
           "Zénith au centre, horizon au bord ; anneaux tous les 15° de hauteur, bande " +
               Short(in.minHc, 0) + "°–" + Short(in.maxHc, 0) + "° des séries (en vert).");
  svg.Text({{"x", "40"}, {"y", Num(PageH - 20)}, {"font-size", "10"}, {"fill", "#444"}},
           "● étoile (taille selon la magnitude), ◐ Lune, ⊕ planète, ☉ Soleil ; en rouge, "
           "la meilleure série.");
}

}  // namespace

std::string SkySvg(const SkyInput& in) {
  SvgWriter svg(210, 250, PageW, PageH,
                {{"data-cx", Num(Cx, 3)},
                 {"data-cy", Num(Cy, 3)},
                 {"data-radius", Num(R, 3)},
                 {"font-family", "DejaVu Sans, sans-serif"}});
  DrawSkyHeading(svg, in);
  DrawHorizonAndBand(svg, in);
  DrawRingsAndSpokes(svg);
  DrawBestSet(svg, in);
  DrawBodies(svg, in);
  DrawSkyLegend(svg, in);
  return svg.Finish();
}

TextCanvas SkyChart(const SkyInput& in) {
  TextCanvas c;
  // The disc on columns 0-46 and point rows 1-47; a point is about square.
  const double cx = 23, cy = 24, r = 22.5;
  auto px = [&](double hc, double zn, int& x, int& y) {
    double rr = RadiusOf(hc, r);
    x = static_cast<int>(std::lround(cx + rr * std::sin(zn * Rad)));
    y = static_cast<int>(std::lround(cy - rr * std::cos(zn * Rad)));
  };
  // The band of the sets, lightly shaded in the free cells.
  for (int line = 0; line < 24; ++line)
    for (int col = 0; col < 47; ++col) {
      double dx = col - cx, dy = 2 * line + 0.5 - cy;
      double hc = 90.0 - std::hypot(dx, dy) / r * 90.0;
      if (hc >= in.minHc && hc <= in.maxHc) c.Shade(col, line, 0xB0, Colour::Green);
    }
  for (int a = 0; a < 360; a += 2) {
    int x, y;
    px(0, a, x, y);
    c.Point(x, y);
  }
  // The cardinal points outside the horizon.
  c.Label(22, 0, "N", Colour::Default, true);
  c.Label(22, 23, "S", Colour::Default, true);
  c.Label(46, 12, "E", Colour::Default, true);
  c.Label(0, 12, "W", Colour::Default, true);
  c.Label(23, 12, "+", Colour::Default, true);
  // The bodies: bright stars and the others as a point, named where there
  // is room, the best set and the Sun, Moon and planets in their colours.
  std::vector<const SkyBody*> order;
  for (const SkyBody& b : in.bodies)
    if (b.hc >= 0) order.push_back(&b);
  std::stable_sort(order.begin(), order.end(), [&](const SkyBody* a, const SkyBody* b) {
    auto rank = [&](const SkyBody* s) {
      return InSet(in, s->name)            ? -100.0
             : s->kind != BodyKind::Star   ? -50.0
             : std::isfinite(s->magnitude) ? s->magnitude
                                           : 9.0;
    };
    return rank(a) < rank(b);
  });
  // The stars' points first, the marks of the others over them, the
  // brightest last.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    const SkyBody* b = *it;
    int x, y;
    px(b->hc, b->zn, x, y);
    Colour colour = InSet(in, b->name)            ? Colour::Red
                    : b->kind == BodyKind::Sun    ? Colour::Yellow
                    : b->kind == BodyKind::Moon   ? Colour::White
                    : b->kind == BodyKind::Planet ? Colour::Cyan
                                                  : Colour::Default;
    if (b->kind == BodyKind::Sun)
      c.Label(x, y / 2, "\x0F", colour, true);  // the sun glyph
    else if (b->kind == BodyKind::Moon)
      c.Label(x, y / 2, "C", colour, true);
    else if (b->kind == BodyKind::Planet)
      c.Label(x, y / 2, "\x04", colour, true);  // a diamond
    else if (c.Free(x, y / 2) || c.Byte(x, y / 2) == 0xDF || c.Byte(x, y / 2) == 0xDC)
      c.Point(x, y, colour);
  }
  for (const SkyBody* b : order) {
    int x, y;
    px(b->hc, b->zn, x, y);
    std::string name = Cp(b->name);
    if (name.size() > 9) name.resize(9);
    Colour colour = InSet(in, b->name) ? Colour::Red : Colour::Default;
    LabelNear(c, x, y / 2, name, colour, 47);
  }
  // The text on the right.
  int line = 0;
  auto say = [&](const std::string& utf8, Colour colour = Colour::Default) {
    std::string t = Cp(utf8);
    if (t.size() > 32) t.resize(32);
    c.Label(48, line++, t, colour, true);
  };
  say(in.time);
  say(LatitudeText(in.position.lat) + " " + LongitudeText(in.position.lon));
  ++line;
  for (const SkyEvent& e : in.twilight) say(e.what + " " + e.time);
  ++line;
  if (!in.bestSet.empty()) {
    say("Meilleure série :", Colour::Red);
    for (const std::string& n : in.bestSet) {
      for (const SkyBody& b : in.bodies)
        if (b.name == n)
          say("  " + n + " " + Short(b.hc, 0) + "° " +
                  Short(std::fmod(std::round(b.zn), 360.0), 0) + "°",
              Colour::Red);
    }
    ++line;
  }
  say("░░ bande " + Short(in.minHc, 0) + "°-" + Short(in.maxHc, 0) + "°");
  say("anneau : horizon, + zénith");
  return c;
}

}  // namespace pictures
