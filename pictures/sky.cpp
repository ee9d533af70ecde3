// The sky as a polar plot (the azimuthal equidistant projection centred on
// the zenith): the zenith at the centre, the horizon the outer circle, the
// distance from the centre proportional to the zenith distance;
// north up and east to the right, as the sky is seen from below.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "pictures/draw.h"
#include "pictures/labels.h"
#include "pictures/pictures.h"

namespace pictures {

using namespace draw;

namespace {

constexpr double PageW = 210 * PxPerMm, PageH = 250 * PxPerMm;
constexpr double Cx = PageW / 2, Cy = 120 + 340, R = 340;

// The distance from the centre of an altitude in degrees, r at the horizon.
double RadiusOf(double hc, double r) { return (90.0 - hc) / 90.0 * r; }

// The mark's radius: brighter bodies larger.
double MarkRadius(const SkyBody& b) {
  if (b.kind == BodyKind::Sun || b.kind == BodyKind::Moon) return 9;
  double m = std::isfinite(b.magnitude) ? b.magnitude : 3;
  return std::clamp(5.5 - 1.1 * m, 1.6, 8.0);
}

const std::string& KeyOf(const SkyBody& b) { return b.key.empty() ? b.name : b.key; }

// The best set, unless the Sun is up.
std::vector<const SkyBody*> BestSet(const SkyInput& in) {
  std::vector<const SkyBody*> set;
  if (SunUp(in)) return set;
  for (const std::string& n : in.bestSet)
    for (const SkyBody& b : in.bodies)
      if (KeyOf(b) == n) {
        set.push_back(&b);
        break;
      }
  return set;
}

bool InSet(const SkyInput& in, const SkyBody& body) {
  for (const SkyBody* b : BestSet(in))
    if (b == &body) return true;
  return false;
}

const char* const SunUpNote =
    "Soleil levé : pas de série d'étoiles (elles ne se voient pas de jour)";

std::string TitleOf(const SkyInput& in) {
  return "Le ciel le " + in.time + " à " + LatitudeText(in.position.lat) + " " +
         LongitudeText(in.position.lon);
}

std::string TwilightText(const SkyInput& in) {
  std::string s;
  for (const SkyEvent& e : in.twilight) s += (s.empty() ? "" : ", ") + e.what + " " + e.time;
  return s;
}

// "Zv 010°, Hv 42°": the azimuth and the height of a body, each named.
std::string FiguresText(const SkyBody& b) {
  return fmt::format("Zv {:03}°, Hv {}°", static_cast<int>(std::lround(b.zn)) % 360,
                     static_cast<int>(std::lround(b.hc)));
}

const char* const SpokeNames[] = {"N", "030", "060", "E", "120", "150",
                                  "S", "210", "240", "W", "300", "330"};

// A text written at once whose box the labels keep clear of.
void FixedText(SvgWriter& svg, labels::Placer& placer, double x, double y, double size,
               const std::string& utf8, Attributes more = {}, bool bold = false,
               labels::Anchor anchor = labels::Anchor::Start) {
  Attributes a = {{"x", Num(x)}, {"y", Num(y)}, {"font-size", Num(size)}};
  if (bold) a.push_back({"font-weight", "bold"});
  if (anchor != labels::Anchor::Start) a.push_back({"text-anchor", labels::AnchorName(anchor)});
  a.insert(a.end(), more.begin(), more.end());
  svg.Text(a, utf8);
  placer.AddText(x, y, utf8, size, anchor, bold);
}

// The title, the twilight and the best set (or why there is none), at the
// head of the page.
void DrawSkyHeading(SvgWriter& svg, labels::Placer& placer, const SkyInput& in) {
  svg.Element("rect", {{"width", Num(PageW)}, {"height", Num(PageH)}, {"fill", "white"}});
  FixedText(svg, placer, 40, 34, 17, TitleOf(in), {}, true);
  FixedText(svg, placer, 40, 56, 12, TwilightText(in));
  if (SunUp(in)) {
    FixedText(svg, placer, 40, 76, 12, SunUpNote, {{"class", "no-set"}});
  } else if (!BestSet(in).empty()) {
    std::string names;
    for (const SkyBody* b : BestSet(in)) names += (names.empty() ? "" : ", ") + b->name;
    FixedText(svg, placer, 40, 76, 12, "Meilleure série : " + names);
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
void DrawRingsAndSpokes(SvgWriter& svg, labels::Placer& placer) {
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
  svg.Open("g", {{"class", "ring-labels"}, {"fill", "#567"}});
  for (int h = 15; h < 90; h += 15)
    FixedText(svg, placer, Cx + 3, Cy - RadiusOf(h, R) - 3, 10, std::to_string(h) + "°");
  svg.Close();
  svg.Open("g", {{"class", "spoke-labels"}, {"font-weight", "bold"}, {"fill", "#234"}});
  for (int i = 0; i < 12; ++i) {
    double a = i * 30 * Rad;
    bool cardinal = i % 3 == 0;
    FixedText(svg, placer, Cx + (R + 16) * std::sin(a), Cy - (R + 16) * std::cos(a) + 5,
              cardinal ? 16 : 10, SpokeNames[i], {}, true, labels::Anchor::Middle);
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
void DrawBestSet(SvgWriter& svg, labels::Placer& placer, const SkyInput& in) {
  std::vector<const SkyBody*> set = BestSet(in);
  if (set.size() < 2) return;
  std::sort(set.begin(), set.end(),
            [](const SkyBody* a, const SkyBody* b) { return a->zn < b->zn; });
  std::string points;
  for (std::size_t i = 0; i < set.size(); ++i) {
    double x, y, x2, y2;
    PlaceOf(*set[i], x, y);
    PlaceOf(*set[(i + 1) % set.size()], x2, y2);
    placer.AddLine(x, y, x2, y2);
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
  if (b.kind == BodyKind::Moon)
    fill = std::isfinite(b.litFraction) ? "#4d4d4d" : "#eeeeee", stroke = "#555";
  if (b.kind == BodyKind::Planet) fill = "#2e86c1", stroke = "#154360";
  Attributes a = {{"class", "body"},         {"data-name", KeyOf(b)}, {"data-hc", Num(b.hc, 4)},
                  {"data-zn", Num(b.zn, 4)}, {"cx", Num(x, 3)},       {"cy", Num(y, 3)},
                  {"r", Num(r, 2)},          {"fill", fill},          {"stroke", stroke},
                  {"stroke-width", "1"}};
  if (std::isfinite(b.magnitude)) a.push_back({"data-magnitude", Num(b.magnitude, 2)});
  svg.Element("circle", a);
}

// The Moon's lit part: the half disc toward the Sun, then back along the
// terminator, a half ellipse of semi-axis r |1 - 2 k| across (toward the
// Sun for a crescent, away from it for a gibbous Moon): k of the disc.
void DrawMoonPhase(SvgWriter& svg, const SkyBody& b, double x, double y, double r) {
  // The direction toward the Sun on the page: from the direction to the
  // zenith (toward the centre) turned toward increasing azimuth by the
  // bright limb's angle χ, degrees.
  double z = b.zn * Rad, chi = b.brightLimb * Rad;
  double dx = std::cos(chi) * -std::sin(z) + std::sin(chi) * std::cos(z);
  double dy = std::cos(chi) * std::cos(z) + std::sin(chi) * std::sin(z);
  double k = std::clamp(b.litFraction, 0.0, 1.0);
  double tx = x + r * dy, ty = y - r * dx, bx = x - r * dy, by = y + r * dx;
  double rx = r * std::fabs(1 - 2 * k);
  svg.Element("path",
              {{"class", "moon-lit"},
               {"data-lit-fraction", Num(k, 4)},
               {"d", "M " + Num(tx, 3) + " " + Num(ty, 3) + " A " + Num(r, 3) + " " + Num(r, 3) +
                         " 0 0 1 " + Num(bx, 3) + " " + Num(by, 3) + " A " + Num(rx, 3) + " " +
                         Num(r, 3) + " " + Num(std::atan2(dy, dx) / Rad, 3) + " 0 " +
                         (k < 0.5 ? "0" : "1") + " " + Num(tx, 3) + " " + Num(ty, 3) + " Z"},
               {"fill", "#f4f4f0"},
               {"stroke", "none"}});
}

// The sign of the Sun (a dot), the Moon (its phase) or a planet (a cross).
void DrawBodySign(SvgWriter& svg, const SkyBody& b, double x, double y, double r) {
  if (b.kind == BodyKind::Sun)
    svg.Element("circle", {{"cx", Num(x, 3)}, {"cy", Num(y, 3)}, {"r", "2"}, {"fill", "#a66b00"}});
  if (b.kind == BodyKind::Moon && std::isfinite(b.litFraction)) DrawMoonPhase(svg, b, x, y, r);
  if (b.kind == BodyKind::Planet)
    svg.Element("path", {{"d", "M " + Num(x - r - 3) + " " + Num(y) + " H " + Num(x + r + 3) +
                                   " M " + Num(x) + " " + Num(y - r - 3) + " V " + Num(y + r + 3)},
                         {"stroke", "#154360"},
                         {"stroke-width", "1"}});
}

// How far the body's mark reaches from its place.
double MarkReach(const SkyInput& in, const SkyBody& b) {
  double r = MarkRadius(b);
  return InSet(in, b) ? r + 6 : b.kind == BodyKind::Planet ? r + 3 : r + 1;
}

// One body: its disc, its title, its sign, a ring when it is of the best
// set, and its name as placed.
void DrawBody(SvgWriter& svg, const SkyInput& in, const SkyBody& b, const labels::Placed& label) {
  double x, y;
  PlaceOf(b, x, y);
  double r = MarkRadius(b);
  bool set = InSet(in, b);
  svg.Open("g", {{"class", "sky-body"}});
  DrawBodyDisc(svg, b, x, y, r);
  svg.Title(b.name + " : Hc " + DegMin(b.hc, 2) + ", Zn " + Short(b.zn, 1) + "°");
  DrawBodySign(svg, b, x, y, r);
  if (set)
    svg.Element("circle", {{"cx", Num(x, 3)},
                           {"cy", Num(y, 3)},
                           {"r", Num(r + 5, 2)},
                           {"fill", "none"},
                           {"stroke", "#c0392b"},
                           {"stroke-width", "1.6"}});
  if (label.ok) {
    Leader(svg, label, "#567", "0.5");
    Attributes a = {{"class", "body-label"},
                    {"x", Num(label.x)},
                    {"y", Num(label.y)},
                    {"font-size", "11"},
                    {"fill", set ? "#c0392b" : "#234"}};
    if (set) a.push_back({"font-weight", "bold"});
    svg.Text(a, b.name);
  }
  svg.Close();
}

// The bodies above the horizon, faint ones first so that the bright ones lie
// on top; their names placed first, the best set's, the Sun's, the Moon's
// and the planets' before the stars', the bright before the faint.
void DrawBodies(SvgWriter& svg, labels::Placer& placer, const SkyInput& in) {
  std::vector<const SkyBody*> order;
  for (const SkyBody& b : in.bodies)
    if (b.hc >= 0) order.push_back(&b);
  for (const SkyBody* b : order) {
    double x, y;
    PlaceOf(*b, x, y);
    placer.AddMarkCircle(x, y, MarkReach(in, *b));
  }
  std::vector<const SkyBody*> byRank = order;
  auto rank = [&](const SkyBody* s) {
    return InSet(in, *s)                 ? -100.0
           : s->kind != BodyKind::Star   ? -50.0
           : std::isfinite(s->magnitude) ? s->magnitude
                                         : 9.0;
  };
  std::stable_sort(byRank.begin(), byRank.end(),
                   [&](const SkyBody* a, const SkyBody* b) { return rank(a) < rank(b); });
  std::vector<labels::Placed> placed(in.bodies.size());
  for (const SkyBody* b : byRank) {
    double x, y;
    PlaceOf(*b, x, y);
    placed[static_cast<std::size_t>(b - in.bodies.data())] =
        placer.Place(x, y, b->name, 11, MarkReach(in, *b) + 2, InSet(in, *b));
  }
  std::stable_sort(order.begin(), order.end(), [](const SkyBody* a, const SkyBody* b) {
    return MarkRadius(*a) < MarkRadius(*b);
  });
  for (const SkyBody* b : order)
    DrawBody(svg, in, *b, placed[static_cast<std::size_t>(b - in.bodies.data())]);
}

void DrawSkyLegend(SvgWriter& svg, labels::Placer& placer, const SkyInput& in) {
  FixedText(svg, placer, 40, PageH - 36, 10,
            "Zénith au centre, horizon au bord ; anneaux tous les 15° de hauteur, bande " +
                Short(in.minHc, 0) + "°–" + Short(in.maxHc, 0) + "° des séries (en vert).",
            {{"fill", "#444"}});
  FixedText(svg, placer, 40, PageH - 20, 10,
            "● étoile (taille selon la magnitude), ◐ Lune (sa phase, éclairée du côté du Soleil), "
            "⊕ planète, ☉ Soleil ; en rouge, la meilleure série.",
            {{"fill", "#444"}});
}

}  // namespace

bool SunUp(const SkyInput& in) {
  for (const SkyBody& b : in.bodies)
    if (b.kind == BodyKind::Sun && b.hc > -50.0 / 60.0) return true;
  return false;
}

std::string SkySvg(const SkyInput& in) {
  SvgWriter svg(210, 250, PageW, PageH,
                {{"data-cx", Num(Cx, 3)},
                 {"data-cy", Num(Cy, 3)},
                 {"data-radius", Num(R, 3)},
                 {"font-family", "DejaVu Sans, sans-serif"}});
  // The names stay on the page, each wholly inside or outside the horizon.
  labels::Placer placer({4, 4, PageW - 4, PageH - 4});
  placer.AddFrameCircle(Cx, Cy, R);
  DrawSkyHeading(svg, placer, in);
  DrawHorizonAndBand(svg, in);
  DrawRingsAndSpokes(svg, placer);
  DrawSkyLegend(svg, placer, in);
  DrawBestSet(svg, placer, in);
  DrawBodies(svg, placer, in);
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
      return InSet(in, *s)                 ? -100.0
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
    Colour colour = InSet(in, *b)                 ? Colour::Red
                    : b->kind == BodyKind::Sun    ? Colour::Yellow
                    : b->kind == BodyKind::Moon   ? Colour::White
                    : b->kind == BodyKind::Planet ? Colour::Cyan
                                                  : Colour::Default;
    if (b->kind == BodyKind::Sun)
      c.Glyph(x, y / 2, 0x0F, colour);  // the sun glyph
    else if (b->kind == BodyKind::Moon)
      c.Glyph(x, y / 2, 'C', colour);
    else if (b->kind == BodyKind::Planet)
      c.Glyph(x, y / 2, 0x04, colour);  // a diamond
    else if (c.Free(x, y / 2) || c.Byte(x, y / 2) == 0xDF || c.Byte(x, y / 2) == 0xDC)
      c.Point(x, y, colour);
  }
  for (const SkyBody* b : order) {
    int x, y;
    px(b->hc, b->zn, x, y);
    Colour colour = InSet(in, *b) ? Colour::Red : Colour::Default;
    LabelNear(c, x, y / 2, Cp(b->name), colour, 47, 4);
  }
  // The text on the right.
  int line = 0;
  auto say = [&](const std::string& utf8, Colour colour = Colour::Default) {
    std::string t = Cp(utf8);
    c.Label(48, line, t.substr(0, 32), colour, true);
    if (t.size() > 32) c.Cut(79, line);
    ++line;
  };
  say(in.time);
  say(LatitudeText(in.position.lat) + " " + LongitudeText(in.position.lon));
  ++line;
  for (const SkyEvent& e : in.twilight) say(e.what + " " + e.time);
  ++line;
  if (SunUp(in)) {
    say("Soleil levé : pas de série", Colour::Red);
    say("(étoiles invisibles de jour)", Colour::Red);
    ++line;
  } else if (!BestSet(in).empty()) {
    say("Meilleure série :", Colour::Red);
    for (const SkyBody* b : BestSet(in)) say("  " + b->name + " " + FiguresText(*b), Colour::Red);
    ++line;
  }
  say("░░ bande " + Short(in.minHc, 0) + "°-" + Short(in.maxHc, 0) + "°");
  say("anneau : horizon, + zénith");
  return c;
}

}  // namespace pictures
