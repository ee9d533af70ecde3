// sights reduce: a sights file reduced to lines of position and a fix,
// written as text or JSON as it is made.

#include <cmath>
#include <string>

#include "cli/cli.h"
#include "sights/context.h"
#include "sights/drawing.h"
#include "sights/input.h"
#include "sights/reduce.h"
#include "sights/reports.h"
#include "sights/sights.h"
#include "sights/text.h"
#include "storage/files.h"

namespace sights {

namespace {

// These words are the values of "sigma_basis" in the JSON document, so changing one changes the
// output format. Whatever is neither Stated nor Residuals comes out as "default".
const char* BasisWord(SigmaBasis b) {
  switch (b) {
    case SigmaBasis::Stated:
      return "stated";
    case SigmaBasis::Residuals:
      return "residuals";
    default:
      return "default";
  }
}

// Shared by "ellipse" and "ellipse95", so both have the same members. Only the two axes pass
// through Finite; the direction is written as it stands.
json EllipseJson(const Ellipse& e) {
  return {{"major", Finite(e.major)}, {"minor", Finite(e.minor)}, {"direction", e.direction}};
}

// "residuals" and "sights" run in parallel: entry k of one belongs to entry k of the other.
// "sights" and "outliers" hold indices into the document's "sights" array, not line numbers of the
// file. "sigma" is null when the residuals gave none, whereas "sigma_used" is a number in either
// case.
json FixJson(const Fix& f) {
  json residuals = json::array();
  for (double r : f.residuals) residuals.push_back(r);
  return {{"time", IsoText(f.time)},
          {"lat", f.position.lat},
          {"lon", f.position.lon},
          {"sigma", f.sigma ? json(*f.sigma) : json(nullptr)},
          {"sigma_used", f.sigmaUsed},
          {"sigma_basis", BasisWord(f.basis)},
          {"ellipse", EllipseJson(f.ellipse)},
          {"ellipse95", EllipseJson(f.ellipse95)},
          {"alternative", f.alternative ? PositionJson(*f.alternative) : json(nullptr)},
          {"residuals", residuals},
          {"outliers", f.outliers},
          {"sights", f.sights}};
}

// Angles are written in degrees and the members of "corrections" in minutes of arc, with the sign
// they are applied with. A body observed without a limb gives null, not an empty string.
json SightJson(const SightResult& s) {
  return {{"line", s.line},
          {"time", IsoText(s.time)},
          {"body", s.body},
          {"limb", s.limb == Limb::None    ? json(nullptr)
                   : s.limb == Limb::Lower ? json("LL")
                                           : json("UL")},
          {"hs", s.hs},
          {"ho", s.ho},
          {"gha", s.gha},
          {"dec", s.dec},
          {"ap", PositionJson(s.ap)},
          {"lha", s.lha},
          {"hc", s.hc},
          {"zn", s.zn},
          {"intercept", s.intercept},
          {"corrections",
           {{"index", s.index},
            {"dip", s.dip},
            {"refraction", s.refraction},
            {"semi_diameter", s.semiDiameter},
            {"parallax", s.parallax}}}};
}

// Anything that would round to zero is written without a sign: -0.04 gives 0.0′ where the format
// alone would give -0.0′, while 0.06 gives +0.1′.
std::string Minutes(double m) { return std::fabs(m) < 0.05 ? "0.0′" : Format("%+.1f′", m); }

std::string EllipseText(const char* what, const Ellipse& e) {
  return std::string("  ellipse ") + what + " : demi-axes " + Format("%.2f", e.major) + " et " +
         Format("%.2f", e.minor) + " M, grand axe au " + Format("%.1f", e.direction) + "°\n";
}

// The reduction is needed beside the fix because the fix knows its sights only by index; the line
// numbers the reader sees come from r.sights. It serves both the main fix and the one without
// aberrant sights, under different titles.
std::string FixText(const Reduction& r, const Fix& f, const char* title) {
  std::string s =
      std::string(title) + " à " + TimeText(f.time) + " TU : " + PositionText(f.position) + "\n";
  // The residuals, lines of at most 78 columns.
  std::string line = "  résidus (M) :";
  // The columns of the label above, set by hand: its é takes two bytes in UTF-8, so line.size()
  // would give 16. It must change with the label.
  std::size_t width = 15;
  for (std::size_t k = 0; k < f.sights.size(); ++k) {
    // An item is plain ASCII, so its size is also its width. A residual under 0.005 in size is
    // replaced by zero, so that -0.003 reads +0.00 and not -0.00; the last item takes no comma.
    std::string item = " ligne " + std::to_string(r.sights[f.sights[k]].line) + " " +
                       Format("%+.2f", std::fabs(f.residuals[k]) < 0.005 ? 0.0 : f.residuals[k]) +
                       (k + 1 < f.sights.size() ? "," : "");
    // The test comes before the item is added, so a line may reach 78 columns exactly. A new line
    // starts with three spaces, and the item's own leading space makes the indent four.
    if (width + item.size() > 78) {
      s += line + "\n";
      line = "   ";
      width = 3;
    }
    line += item;
    width += item.size();
  }
  s += line + "\n";
  if (f.sigma) s += "  σ des résidus " + Format("%.2f", *f.sigma) + " M\n";
  // The text names the law behind the 95 % ellipse, which depends on where the standard error
  // comes from. Residuals are the basis only from three sights up, so n - 2 is at least 1; five
  // sights give 3 degrees of freedom.
  switch (f.basis) {
    case SigmaBasis::Stated:
      s += "  ellipses sur l'écart-type donné : " + Format("%.2f", f.sigmaUsed) +
           "′ par droite (95 % : loi du khi-deux)\n";
      break;
    case SigmaBasis::Residuals:
      s += "  ellipses sur le σ des résidus (95 % : loi F à 2 et " +
           std::to_string(f.sights.size() - 2) + " degrés de liberté)\n";
      break;
    default:
      s += "  ellipses sur un σ supposé de 1′ par droite (deux visées sans écart-type)\n";
  }
  s += EllipseText("à 1σ", f.ellipse);
  s += EllipseText("à 95 %", f.ellipse95);
  if (f.alternative)
    s += "  autre point possible (miroir) : " + PositionText(*f.alternative) +
         ", à choisir par la Pe\n";
  return s;
}

// The pointer is null for a sight that was kept; otherwise its reason closes the block. The order
// follows the calculation: the altitude read, its corrections, the observed altitude, then the
// values at the estimated position and the intercept.
std::string SightText(const SightResult& v, const Rejection* rejected) {
  std::string s = "Ligne " + std::to_string(v.line) + " : " + TimeText(v.time) + " TU  " +
                  FrenchName(v.body) +
                  (v.limb == Limb::Lower   ? " bord inférieur"
                   : v.limb == Limb::Upper ? " bord supérieur"
                                           : "") +
                  "  Hs " + DegMin(v.hs) + "\n";
  s += "  index " + Minutes(v.index) + "  dépression " + Minutes(v.dip) + "  réfraction " +
       Minutes(v.refraction);
  // For the Sun and the Moon the semi-diameter is shown even at zero, since it belongs to their
  // reduction. Parallax is shown for whatever body has one.
  if (v.kind == BodyKind::Sun || v.kind == BodyKind::Moon)
    s += "  demi-diamètre " + Minutes(v.semiDiameter);
  if (v.parallax != 0) s += "  parallaxe " + Minutes(v.parallax);
  // The label of the hour angle is the only thing that differs for a star here; the value is gha
  // for every kind of body.
  s += "\n  Hv " + DegMin(v.ho) + "   " + (v.kind == BodyKind::Star ? "AHag " : "AHvo ") +
       DegMin(v.gha) + "  D " + DecText(v.dec) + "\n";
  s += "  Pe " + PositionText(v.ap) + "  AHL " + DegMin(v.lha) + "  He " + DegMin(v.hc) + "  Zv " +
       Format("%.1f", v.zn) + "°\n";
  // The sign becomes a word: an intercept of -3.2 reads "3.2 M opposé". Zero counts as toward the
  // body.
  s += "  intercept " + Format("%.1f", std::fabs(v.intercept)) + " M " +
       (v.intercept >= 0 ? "vers" : "opposé") + "\n";
  if (rejected) s += Folded("  écartée :", rejected->reason, "    ");
  return s;
}

// A JSON value written as an element of an array of the document, indented
// to its depth.
std::string Indented(const json& value, int depth) {
  // By default dump throws on a string that is not valid UTF-8; with replace, the bad bytes become
  // U+FFFD and the document is still written. The false leaves accented letters as they are
  // instead of escaping them.
  std::string text = value.dump(2, ' ', false, json::error_handler_t::replace);
  // Two spaces a level, the same step as dump uses. At depth 2 an element gets four spaces, which
  // places it inside the "sights" array of the root object.
  std::string pad(static_cast<std::size_t>(depth) * 2, ' ');
  std::string out = pad;
  // Room for the padding too, taken as about a quarter of the text, to spare reallocations. It is
  // only a guess and the string may still grow.
  out.reserve(text.size() + text.size() / 4);
  for (char ch : text) {
    out += ch;
    // dump escapes a line break inside a string, so each one met here is layout and padding after
    // it cannot alter a value.
    if (ch == '\n') out += pad;
  }
  return out;
}

// Output written as it is made, in pieces of about 64 KiB: the memory of a
// long reduction follows its results, not the text.
class Writer {
 public:
  // Only a reference is kept: the Emit passed in must outlive the writer.
  explicit Writer(const Emit& emit) : emit_(emit) {}
  // Sends what is left in the buffer, which is why the functions below end without a call to
  // Flush.
  ~Writer() { Flush(); }
  Writer& operator<<(const std::string& s) {
    // The buffer has to go out first, or the large piece would overtake text written before it.
    if (s.size() >= 65536) {  // a large piece goes out as it is, not copied
      Flush();
      emit_(s);
      return *this;
    }
    buf_ += s;
    if (buf_.size() >= 65536) Flush();
    return *this;
  }
  // An empty buffer causes no call to emit. Clearing it makes a second Flush, such as the
  // destructor's, harmless.
  void Flush() {
    if (!buf_.empty()) emit_(buf_);
    buf_.clear();
  }

 private:
  const Emit& emit_;
  std::string buf_;
};

// What a sights file's noon run and unknown bodies add: lines ahead of the
// sights, and the members "noon" and "identified" of the document.
std::string DayText(const DayOfFile& day) {
  // Lines of at most 80 columns: the names of an ambiguous "?" folded.
  std::string s;
  // Each name found for a "?" is announced, and the other candidates follow only where there are
  // some.
  for (const Named& n : day.identified) {
    s += "Identification, ligne " + std::to_string(n.line) + " : « ? » est " + FrenchName(n.body) +
         "\n";
    std::string line = "  ambigu, aussi :";
    for (std::size_t k = 0; k < n.others.size(); ++k) {
      std::string item = " " + FrenchName(n.others[k]) + (k + 1 < n.others.size() ? "," : "");
      // The size is in bytes, so an accented letter counts for more than its one column. Lines
      // with such names break a little early and never run past the limit on that account.
      if (line.size() + item.size() > 78) {
        s += line + "\n";
        line = "   ";
      }
      line += item;
    }
    if (!n.others.empty()) s += line + "\n";
  }
  if (day.noon) {
    const NoonResult& n = *day.noon;
    // The singular form names one line; the plural gives the first and last lines of the run.
    s += "Méridienne (ligne " + std::to_string(n.line) + ") : " + std::to_string(n.lines.size()) +
         (n.lines.size() > 1 ? " visées du Soleil, lignes " + std::to_string(n.lines.front()) +
                                   " à " + std::to_string(n.lines.back())
                             : " visée du Soleil, ligne " + std::to_string(n.lines.front())) +
         "\n";
    s += "  passage au méridien " + TimeText(n.time) + " TU, latitude " + Lat(n.latitude) + "\n";
    s += "  hauteur méridienne " + DegMin(n.altitude) + ", D " + DecText(n.dec) + "\n";
    if (n.longitude)
      s += "  longitude par l'heure du passage : " + Lon(*n.longitude) + "\n";
    else
      s += "  longitude de l'estime : " +
           std::string(n.lines.size() == 1 ? "une seule visée, circumméridienne"
                                           : "la méridienne ne la fixe pas à 3′ près") +
           "\n";
    // The entries of outliers and rejected are positions in n.lines, and must go through it to
    // give the file's line number.
    for (int k : n.outliers)
      s += "  visée aberrante dans la méridienne : ligne " + std::to_string(n.lines[k]) + "\n";
    for (int k : n.rejected)
      s += "  visée écartée de la méridienne : ligne " + std::to_string(n.lines[k]) + "\n";
    s += "  sa droite entre au point : la visée de la ligne " + std::to_string(n.line) +
         " ci-dessous\n";
  }
  // The blank line separates this part from the sights; with neither noon run nor unknown body the
  // result stays empty.
  if (!s.empty()) s += "\n";
  return s;
}

// Unlike the null members of the fix, "noon" and "identified" are absent when there is nothing to
// say. In "noon", "outliers" and "rejected" are positions in "lines". Of the other candidates for
// a body only their existence is told, by "ambiguous".
void AddDayJson(const DayOfFile& day, json& doc) {
  if (day.noon) {
    const NoonResult& n = *day.noon;
    doc["noon"] = {{"time", IsoText(n.time)},
                   {"latitude", n.latitude},
                   {"longitude", n.longitude ? json(*n.longitude) : json(nullptr)},
                   {"outliers", n.outliers},
                   {"rejected", n.rejected},
                   {"lines", n.lines}};
  }
  if (!day.identified.empty()) {
    json list = json::array();
    for (const Named& n : day.identified)
      list.push_back({{"line", n.line}, {"body", n.body}, {"ambiguous", !n.others.empty()}});
    doc["identified"] = list;
  }
}

}  // namespace

// The document is put together by hand: the opening brace and the sights go out one at a time, so
// no tree of the whole is ever built. The smaller members are then dumped as an object of their
// own and joined on.
void ReductionJson(const ReduceReport& report, const Emit& emit) {
  const Reduction& r = report.reduction;
  Writer w(emit);
  w << "{\n  \"sights\": [";
  for (std::size_t i = 0; i < r.sights.size(); ++i)
    w << (i ? ",\n" : "\n") + Indented(SightJson(r.sights[i]), 2);
  // With no sights the bracket closes on the line it opened on, giving "[],"; otherwise it takes a
  // line of its own. The comma is right in both cases, because members always follow.
  w << (r.sights.empty() ? "],\n" : "\n  ],\n");
  json rejected = json::array();
  for (const Rejection& j : r.rejected)
    rejected.push_back(
        {{"line", r.sights[j.sight].line}, {"sight", j.sight}, {"reason", j.reason}});
  json rest = {{"rejected", rejected},
               {"fix", r.fix ? FixJson(*r.fix) : json(nullptr)},
               {"fix_without_outliers",
                r.fixWithoutOutliers ? FixJson(*r.fixWithoutOutliers) : json(nullptr)},
               {"polaris_latitude", r.polarisLatitude ? json(*r.polarisLatitude) : json(nullptr)},
               {"warnings", r.warnings}};
  // Must come before the dump below, which fixes the members of the document.
  AddDayJson(report.day, rest);
  // The rest of the document, its members after the sights.
  std::string tail = rest.dump(2, ' ', false, json::error_handler_t::replace);
  rest = json();  // its tree, no longer needed beside its text
  // Drops the first line of the dump, its "{", already written ahead of the sights. What remains
  // is members indented by two and the closing brace, which ends the document.
  tail.erase(0, tail.find('\n') + 1);
  tail += '\n';
  w << tail;
}

void ReductionText(const ReduceReport& report, const Emit& emit) {
  const Reduction& r = report.reduction;
  Writer w(emit);
  w << DayText(report.day);
  // A single pass pairs sights with rejections, and works only while r.rejected is sorted by
  // sight: an entry out of order would hold up the cursor and its reason would not be printed.
  std::size_t next = 0;  // into r.rejected, in the order of the sights
  for (std::size_t i = 0; i < r.sights.size(); ++i) {
    const Rejection* j = nullptr;
    if (next < r.rejected.size() && r.rejected[next].sight == static_cast<int>(i))
      j = &r.rejected[next++];
    w << SightText(r.sights[i], j);
  }
  std::string s = "\n";
  if (!r.fix) {
    // The lone line of position is given in full here, so that it can be plotted even without a
    // fix; the reason for having no fix follows it.
    if (report.lone) {
      const SightResult& v = r.sights[*report.lone];
      s += "Une seule visée : la droite de hauteur seule, par la Pe " + PositionText(v.ap) +
           ", Zv " + Format("%.1f", v.zn) + "°, intercept " +
           Format("%.1f", std::fabs(v.intercept)) + " M " + (v.intercept >= 0 ? "vers" : "opposé") +
           "\n";
    }
    s += Folded("", r.noFix, "  ");
  } else {
    s += FixText(r, *r.fix, "Point");
    if (r.fixWithoutOutliers)
      s += FixText(r, *r.fixWithoutOutliers, "Point sans les visées aberrantes");
  }
  if (r.polarisLatitude) s += "Latitude par la Polaire : " + Lat(*r.polarisLatitude) + "\n";
  // A warning equal to noFix has been printed above, so it is not repeated.
  for (const std::string& warning : r.warnings)
    if (warning != r.noFix) s += Folded("attention :", warning, "  ");
  w << s;
}

// Input faults end with ExitBad before any report is written. A sound file that yields no fix
// still gets its full report, and only the exit code tells the difference.
int ReduceCommand(Context& c, const cli::Parsed& p) {
  std::string path = storage::ResolveGivenPath(p.positionals[0]);
  auto complainAt = [&](const InputError& e) {
    Complain(c, InputErrorText(path, e));
    return ExitBad;
  };
  // The inner block frees the text and the read result before the reduction begins; only the
  // parsed file survives it.
  SightsFile file;
  {
    std::string text;
    if (!ReadInput(c, path, "fichier de visées", text)) return ExitBad;
    console::Result<SightsFile, InputError> read = ReadSightsFile(text);
    if (!read) return complainAt(read.Error());
    file = std::move(read).Value();
  }
  if (!ChartOptions(c, p)) return ExitBad;
  const std::optional<double> dut1 = p.Find<double>("--dut1");
  if (!LoadReference(c) || !LoadCatalogue(c, p)) return ExitBad;
  // Built from the context's records and reference, so it has to come after both loads.
  BodyTable table(c.records, c.reference);
  console::Result<ReduceReport, InputError> report =
      ReduceReportOf(std::move(file), dut1, table, c.reference);
  if (!report) return complainAt(report.Error());
  ReduceReport& r = *report;
  const int code = r.Fixed() ? ExitOk : ExitNoFix;
  if (!c.note.empty()) Complain(c, c.note);
  // The warnings are said on the error stream, and in the text or the
  // document too.
  Warn(c, r.reduction.warnings);
  if (!c.svgPath.empty() || p.Has("--chart")) {
    pictures::SheetInput sheet = SheetOf(r.file, r.reduction);
    if (!c.svgPath.empty()) {
      c.svg = pictures::PlottingSheetSvg(sheet);
      // Written before the text, which goes out as it is made.
      if (!WriteSvg(c)) return ExitBad;
    }
    // The chart takes the place of the text and of the JSON, even if --json is given; an SVG asked
    // for as well has been written by then.
    if (p.Has("--chart")) {
      c.out << TextPicture(c, pictures::PlottingSheetChart(sheet));
      return code;
    }
  }
  // The drawings were the last to need the parsed file. Emptying it frees its memory before the
  // output is made.
  r.file = SightsFile();
  if (p.Has("--json")) {
    c.raw = true;
    ReductionJson(r, c.emit);
  } else {
    ReductionText(r, c.emit);
  }
  return code;
}

}  // namespace sights
