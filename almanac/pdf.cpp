#include "almanac/pdf.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <fmt/format.h>

#include <array>

#include "almanac/report.h"
#include "units/units.h"

namespace almanac {

const char* const FontDirectory = "/usr/share/fonts/truetype/dejavu";

namespace {

constexpr double PageWidth = 595.276, PageHeight = 841.890;  // A4, points
constexpr double Size = 8.5;                                 // the tables' type, points
constexpr double Advance = 0.6021 * Size;  // DejaVu Sans Mono: 1233 of 2048 units an em
constexpr double Leading = 10.6;
constexpr double Margin = 42;

enum Font { Sans, SansBold, Mono, MonoBold, FontCount };
const char* const FontFiles[FontCount] = {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf",
                                          "DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf"};

const char* const PlanetNames[PlanetCount] = {"Vénus", "Mars", "Jupiter", "Saturne"};

cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// FreeType, started once for the process; each face is freed by cairo
// when its font face goes, which its caches may keep beyond our use.
FT_Library FreeType() {
  static FT_Library library = [] {
    FT_Library l = nullptr;
    return FT_Init_FreeType(&l) == 0 ? l : nullptr;
  }();
  return library;
}

void DoneFace(void* face) { FT_Done_Face(static_cast<FT_Face>(face)); }
const cairo_user_data_key_t FaceKey{};

}  // namespace

struct PdfPages::State {
  std::array<cairo_font_face_t*, FontCount> fonts{};
  std::string bytes;
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  int page = 0;

  ~State() {
    if (cr) cairo_destroy(cr);
    if (surface) cairo_surface_destroy(surface);
    for (cairo_font_face_t* f : fonts)
      if (f) cairo_font_face_destroy(f);
  }

  void Use(Font f, double size) {
    cairo_set_font_face(cr, fonts[f]);
    cairo_set_font_size(cr, size);
  }
  void Text(double x, double y, const std::string& s, Font f = Mono, double size = Size) {
    Use(f, size);
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, s.c_str());
  }
  double Width(const std::string& s, Font f, double size) {
    Use(f, size);
    cairo_text_extents_t e;
    cairo_text_extents(cr, s.c_str(), &e);
    return e.x_advance;
  }
  void Centred(double x, double y, const std::string& s, Font f, double size) {
    Text(x - Width(s, f, size) / 2, y, s, f, size);
  }
  void Right(double x, double y, const std::string& s, Font f, double size) {
    Text(x - Width(s, f, size), y, s, f, size);
  }
  void Rule(double x0, double y0, double x1, double y1, double width = 0.5) {
    cairo_set_line_width(cr, width);
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    cairo_stroke(cr);
  }
  // The x of a column of the monospaced rows that start at x0.
  static double Col(double x0, double chars) { return x0 + chars * Advance; }

  void Heading(const Day& d, const char* what) {
    Text(Margin, Margin + 10, DateTitle(d), SansBold, 13);
    Right(PageWidth - Margin, Margin + 10, what, Sans, 9);
    Text(Margin, Margin + 24, TimeScaleText(d), Sans, 7.5);
    Rule(Margin, Margin + 29, PageWidth - Margin, Margin + 29, 0.8);
  }
  void Footer(const Day& d) {
    ++page;
    Centred(PageWidth / 2, PageHeight - 18,
            fmt::format("{}  —  {}", units::IsoDate(d.year, d.month, d.day), page), Sans, 7);
  }

  void LeftPage(const Day& d);
  void RightPage(const Day& d);
};

// Aries and the planets hour by hour, their day's figures, the stars.
void PdfPages::State::LeftPage(const Day& d) {
  Heading(d, "Point vernal, planètes, étoiles");
  // "hh  AHso      AHvo     Déc     ..." groups of 17 characters, 3 apart.
  const double x0 = Margin + 22;
  const double aries = 4, group0 = 15, step = 20;
  double y = Margin + 48;
  Centred(Col(x0, aries + 4), y, "Bélier", SansBold, 9);
  for (int k = 0; k < PlanetCount; ++k) {
    Centred(Col(x0, group0 + k * step + 8.5), y,
            std::string(PlanetNames[k]) + "  " + MagnitudeText(d.planets[k].magnitude), SansBold,
            9);
  }
  y += 12;
  Text(Col(x0, 0), y, "TU", Sans, 7.5);
  Centred(Col(x0, aries + 4), y, "AHso", Sans, 7.5);
  for (int k = 0; k < PlanetCount; ++k) {
    Centred(Col(x0, group0 + k * step + 4), y, "AHvo", Sans, 7.5);
    Centred(Col(x0, group0 + k * step + 13), y, "Déc", Sans, 7.5);
  }
  const double tableTop = y + 4;
  Rule(x0 - 4, tableTop, Col(x0, group0 + 3 * step + 17) + 4, tableTop);
  y = tableTop + Leading;
  for (int h = 0; h < 24; ++h) {
    const Hour& x = d.hours[h];
    std::string row = fmt::format("{:02}  ", h) + GhaText(x.aries);
    for (int k = 0; k < PlanetCount; ++k)
      row += "   " + GhaText(x.planets[k].gha) + " " + DecText(x.planets[k].dec);
    Text(x0, y, row, h % 6 == 0 ? MonoBold : Mono);
    y += Leading + (h % 6 == 5 ? 3.5 : 0);
  }
  const double tableBottom = y - Leading + 4;
  Rule(x0 - 4, tableBottom, Col(x0, group0 + 3 * step + 17) + 4, tableBottom);
  for (int k = 0; k < PlanetCount; ++k) {
    double x = Col(x0, group0 + k * step - 1.5);
    Rule(x, tableTop - 24, x, tableBottom + 3 * Leading + 4);
  }
  Rule(Col(x0, aries - 1), tableTop - 12, Col(x0, aries - 1), tableBottom);
  y = tableBottom + Leading;
  for (int k = 0; k < PlanetCount; ++k) {
    const PlanetDay& p = d.planets[k];
    double x = Col(x0, group0 + k * step);
    Text(x, y, "v " + TenthsText(p.v, true) + "   d " + TenthsText(p.d, false));
    std::string pass = p.meridianPassage ? ClockText(d.hours[0].time, *p.meridianPassage) : "-- --";
    Text(x, y + Leading, "passage " + pass);
  }
  Text(x0, y, "  v, d", Sans, 7.5);
  Text(x0, y + Leading, "  (′/h)", Sans, 7.5);

  // The stars, in two columns.
  y += 3 * Leading + 6;
  Text(Margin, y, "Étoiles — à 12 h TU", SansBold, 9);
  y += 14;
  const std::size_t n = d.stars.size(), half = (n + 1) / 2;
  const double cx[2] = {Margin + 22, Margin + 22 + 40 * Advance};
  for (int c = 0; c < 2; ++c) {
    Centred(Col(cx[c], 21), y, "AHs", Sans, 7.5);
    Centred(Col(cx[c], 30), y, "Déc", Sans, 7.5);
  }
  y += 4;
  Rule(cx[0] - 4, y, Col(cx[1], 34) + 4, y);
  y += Leading;
  for (std::size_t i = 0; i < half; ++i) {
    for (int c = 0; c < 2; ++c) {
      std::size_t k = i + c * half;
      if (k >= n) continue;
      const StarPlace& s = d.stars[k];
      Text(cx[c], y, s.name, Sans, Size);
      Text(Col(cx[c], 17), y, GhaText(s.sha) + " " + DecText(s.dec));
    }
    y += Leading + (i % 5 == 4 ? 2.5 : 0);
  }
  Footer(d);
}

// The Sun and the Moon hour by hour, their day's figures, the events.
void PdfPages::State::RightPage(const Day& d) {
  Heading(d, "Soleil, Lune, phénomènes");
  const Instant& start = d.hours[0].time;
  // "hh  AHvo     Déc        AHvo     v     Déc      d    PH"
  const double x0 = Margin + 80;
  double y = Margin + 48;
  Centred(Col(x0, 4 + 8.5), y, "Soleil", SansBold, 9);
  Centred(Col(x0, 24 + 17.5), y, "Lune", SansBold, 9);
  y += 12;
  Text(Col(x0, 0), y, "TU", Sans, 7.5);
  const std::pair<double, const char*> heads[] = {
      {8, "AHvo"}, {17, "Déc"}, {28, "AHvo"}, {34.5, "v"}, {40, "Déc"}, {46.5, "d"}, {52.5, "PH"}};
  for (auto [c, s] : heads) Centred(Col(x0, c), y, s, Sans, 7.5);
  const double tableTop = y + 4, right = Col(x0, 55) + 4;
  Rule(x0 - 4, tableTop, right, tableTop);
  y = tableTop + Leading;
  for (int h = 0; h < 24; ++h) {
    const Hour& x = d.hours[h];
    const std::string row =
        fmt::format("{:02}  {} {}   {} {:>5} {} {:>5} {:>5}", h, GhaText(x.sun.gha),
                    DecText(x.sun.dec), GhaText(x.moon.gha), TenthsText(x.moon.v, true),
                    DecText(x.moon.dec), TenthsText(x.moon.d, false), TenthsText(x.moon.hp, false));
    Text(x0, y, row, h % 6 == 0 ? MonoBold : Mono);
    y += Leading + (h % 6 == 5 ? 3.5 : 0);
  }
  const double tableBottom = y - Leading + 4;
  Rule(x0 - 4, tableBottom, right, tableBottom);
  Rule(Col(x0, 22.5), tableTop - 24, Col(x0, 22.5), tableBottom + 2 * Leading + 4);
  Rule(Col(x0, 3), tableTop - 12, Col(x0, 3), tableBottom);
  y = tableBottom + Leading;
  auto time = [&](const std::optional<Instant>& t) {
    return t ? ClockText(start, *t) : std::string("-- --");
  };
  Text(x0, y, "DD " + TenthsText(d.sun.sd, false) + "  d " + TenthsText(d.sun.d, false));
  Text(x0, y + Leading, "passage " + time(d.sun.meridianPassage));
  Text(Col(x0, 24), y,
       "DD " + TenthsText(d.moon.sd, false) + "   âge " + AgeText(d.moon.age) + "   éclairée " +
           LitText(d.moon.illuminated));
  Text(Col(x0, 24), y + Leading,
       "passage sup. " + time(d.moon.upperPassage) + "  inf. " + time(d.moon.lowerPassage));
  y += 2 * Leading + 2;
  Text(x0, y, "équation du temps  0 h " + EqtText(d.sun.eqt00) + "   12 h " + EqtText(d.sun.eqt12),
       Mono);
  Text(Col(x0, 45), y, "(min s, vrai − moyen)", Sans, 7);

  // The events, a little closer set.
  const double eventLeading = 10.0;
  y += 1.6 * Leading;
  Text(Margin, y, "Phénomènes — temps moyen local, méridien de Greenwich", SansBold, 9);
  y += 14;
  // "Lat.   hh mm  hh mm   ..." cells of 5 characters, 2 apart, a gap of 2
  // more between the groups.
  const double e0 = Margin + 60;
  const double cells[EventCount] = {6, 13, 22, 29, 38, 45, 54, 61};
  Centred(Col(e0, 6 + 6), y, "Crépuscule", SansBold, 8);
  Centred(Col(e0, 22 + 6), y, "Soleil", SansBold, 8);
  Centred(Col(e0, 38 + 6), y, "Crépuscule", SansBold, 8);
  Centred(Col(e0, 54 + 6), y, "Lune", SansBold, 8);
  y += 11;
  const char* const names[EventCount] = {"naut.", "civil", "lever", "coucher",
                                         "civil", "naut.", "lever", "coucher"};
  Text(e0, y, "Lat.", Sans, 7.5);
  for (int k = 0; k < EventCount; ++k) Centred(Col(e0, cells[k] + 2.5), y, names[k], Sans, 7.5);
  const double eventsTop = y + 4, eventsRight = Col(e0, 66) + 4;
  Rule(e0 - 4, eventsTop, eventsRight, eventsTop);
  y = eventsTop + eventLeading;
  int row = 0;
  for (const LatitudeEvents& le : d.events) {
    Text(e0, y, LatitudeCell(le.lat), MonoBold);
    for (int k = 0; k < EventCount; ++k) {
      std::string cell = EventCell(d, le.events[k], true);
      Text(Col(e0, cells[k] + (5.0 - static_cast<double>(units::Columns(cell))) / 2), y, cell);
    }
    ++row;
    y += eventLeading + (row % 5 == 0 ? 2.5 : 0);
  }
  const double eventsBottom = y - eventLeading + 4;
  Rule(e0 - 4, eventsBottom, eventsRight, eventsBottom);
  for (double c : {20.0, 36.0, 52.0}) Rule(Col(e0, c), eventsTop - 24, Col(e0, c), eventsBottom);
  Rule(Col(e0, 5), eventsTop - 12, Col(e0, 5), eventsBottom);
  y = eventsBottom + 10;
  Text(e0, y, "□ au-dessus de l'horizon toute la journée    ■ au-dessous toute la journée", Sans,
       7);
  Text(e0, y + 9, "//// crépuscule toute la nuit    -- -- pas de phénomène ce jour-là", Sans, 7);
  Footer(d);
}

PdfPages::PdfPages() : state_(std::make_unique<State>()) {}
PdfPages::~PdfPages() = default;

console::StatusOf<console::Message> PdfPages::Open(const Source& source) {
  State& s = *state_;
  FT_Library ft = FreeType();
  if (!ft) return console::Message{"FreeType ne démarre pas"};
  for (int f = 0; f < FontCount; ++f) {
    std::string path = std::string(FontDirectory) + "/" + FontFiles[f];
    FT_Face face = nullptr;
    if (FT_New_Face(ft, path.c_str(), 0, &face) != 0)
      return console::Message{"police introuvable ou illisible : " + path +
                              " (paquet fonts-dejavu-core)"};
    s.fonts[f] = cairo_ft_font_face_create_for_ft_face(face, 0);
    if (cairo_font_face_set_user_data(s.fonts[f], &FaceKey, face, DoneFace) !=
        CAIRO_STATUS_SUCCESS) {
      FT_Done_Face(face);
      return console::Message{"cairo : police " + path};
    }
  }
  s.surface = cairo_pdf_surface_create_for_stream(Append, &s.bytes, PageWidth, PageHeight);
  cairo_pdf_surface_set_metadata(s.surface, CAIRO_PDF_METADATA_TITLE,
                                 "Éphémérides nautiques — pages quotidiennes");
  cairo_pdf_surface_set_metadata(s.surface, CAIRO_PDF_METADATA_CREATOR,
                                 ("almanac — " + source.ephemeris).c_str());
  s.cr = cairo_create(s.surface);
  cairo_set_source_rgb(s.cr, 0, 0, 0);
  if (cairo_status_t status = cairo_status(s.cr); status != CAIRO_STATUS_SUCCESS)
    return console::Message{std::string("cairo : ") + cairo_status_to_string(status)};
  return {};
}

void PdfPages::Add(const Day& day) {
  State& s = *state_;
  s.LeftPage(day);
  cairo_show_page(s.cr);
  s.RightPage(day);
  cairo_show_page(s.cr);
}

console::Result<std::string, console::Message> PdfPages::Finish() {
  State& s = *state_;
  cairo_status_t status = cairo_status(s.cr);
  cairo_destroy(s.cr);
  s.cr = nullptr;
  cairo_surface_finish(s.surface);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(s.surface);
  cairo_surface_destroy(s.surface);
  s.surface = nullptr;
  if (status != CAIRO_STATUS_SUCCESS)
    return console::Message{std::string("cairo : ") + cairo_status_to_string(status)};
  return std::move(s.bytes);
}

}  // namespace almanac
