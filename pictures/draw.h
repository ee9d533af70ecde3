// What the three pictures share: texts of angles, nice steps, clipping, the
// palette.
#pragma once
#include <string>
#include <vector>

#include "pictures/canvas.h"
#include "pictures/labels.h"
#include "pictures/svg.h"
#include "units/units.h"

namespace pictures::draw {

// Angles and their texts: units' own ("47°30.2′", "N 47°30.2′", "W 005°12.3′").
using units::DegMin;
using units::LatitudeText;
using units::LongitudeText;
using units::Pi;
using units::Rad;
// User units of the SVG pages: CSS pixels, 96 to the inch.
constexpr double PxPerMm = 96.0 / 25.4;

// A latitude or longitude in whole minutes or tenths as a grid label: "47°30′N".
std::string GridLabel(double minutes, bool latitude, bool tenths);
// A number for a text: "0.4", "12".
std::string Short(double x, int decimals = 1);
// UTF-8 to code page 850 for a text picture: the minute sign as "'", a
// character the code page lacks as "?".
std::string Cp(const std::string& utf8);

// The first step of the list (ascending) whose value times `scale` reaches
// `least`; the last when none does.
double StepAtLeast(const std::vector<double>& steps, double scale, double least);

// A segment clipped to a rectangle; false when nothing of it is inside.
struct Segment {
  double x1, y1, x2, y2;
};
bool Clip(Segment& s, double left, double top, double right, double bottom);

// Distinct colours for the sights and their terminal counterparts.
const char* SvgColour(int i);
Colour TermColour(int i);

// A label of the text picture, by the rule of the SVGs' labels within the
// cells: the spots about (column, line) one cell off (right, left, the
// corners, above, below), then two; it stays within columns [0, columnsEnd).
// Only where no spot has room for the whole text is it cut, ending in the
// ellipsis, down to `keep` characters of it (0: never cut).
bool LabelNear(TextCanvas& c, int column, int line, const std::string& cp850, Colour colour,
               int columnsEnd = TextCanvas::Columns, std::size_t keep = 0);

// The leader line of a label placed away from its anchor, where it has one.
void Leader(SvgWriter& svg, const labels::Placed& p, const std::string& colour,
            const std::string& width);

}  // namespace pictures::draw
