#include "ephemeris/swiss.h"

#include <swephexp.h>

#include <mutex>
#include <string>

#include "ephemeris/ephemeris.h"

#ifndef SXT_SWISSEPH_DIR
#define SXT_SWISSEPH_DIR "/usr/share/libswe/ephe"
#endif

namespace ephemeris::swiss {

namespace {

std::once_flag opened;

// The path is set once; the library's environment variable SE_EPHE_PATH,
// where it is set, takes its place.
void Open() {
  std::call_once(opened, [] {
    static char path[] = SXT_SWISSEPH_DIR;
    swe_set_ephe_path(path);
  });
}

std::string Failure(const char* serr) {
  std::string why;
  for (const char* p = serr; *p; ++p) why += *p == '\n' ? ' ' : *p;
  while (!why.empty() && why.back() == ' ') why.pop_back();
  return "éphéméride introuvable (fichiers de la Swiss Ephemeris du paquet swe-basic-data, "
         "attendus dans " SXT_SWISSEPH_DIR ")" +
         (why.empty() ? std::string() : " : " + why);
}

int32 Number(Target t) {
  switch (t) {
    case Target::Sun:
      return SE_SUN;
    case Target::Moon:
      return SE_MOON;
    case Target::Venus:
      return SE_VENUS;
    case Target::Mars:
      return SE_MARS;
    case Target::Jupiter:
      return SE_JUPITER;
    case Target::Saturn:
      return SE_SATURN;
    case Target::EarthBarycentric:
      return SE_EARTH;
  }
  return SE_SUN;
}

}  // namespace

void Calc(double jdTt, Target target, double pv[6]) {
  Open();
  int32 flags = SEFLG_SWIEPH | SEFLG_J2000 | SEFLG_ICRS | SEFLG_EQUATORIAL | SEFLG_XYZ |
                SEFLG_SPEED | SEFLG_NONUT;
  if (target == Target::Moon || target == Target::EarthBarycentric)
    flags |= SEFLG_TRUEPOS;
  else
    flags |= SEFLG_NOABERR | SEFLG_NOGDEFL;
  if (target == Target::EarthBarycentric) flags |= SEFLG_BARYCTR;
  char serr[AS_MAXCH] = "";
  int32 got = swe_calc(jdTt, Number(target), flags, pv, serr);
  // A missing or short data file makes the library fall back on its
  // analytical theory, and say so only in the flags it returns.
  if (got < 0 || (got & SEFLG_SWIEPH) == 0) throw Unavailable(Failure(serr));
}

// TT - UT1 in days at a Julian date of UT: the library's default model
// (SEMOD_DELTAT_STEPHENSON_ETC_2016, Stephenson, Morrison & Hohenkerk 2016),
// with the tidal acceleration of the Moon that its ephemeris files assume.
double DeltaTDays(double jdUt) {
  Open();
  char serr[AS_MAXCH] = "";
  return swe_deltat_ex(jdUt, SEFLG_SWIEPH, serr);
}

console::StatusOf<console::Message> Available() {
  // Found once: the library reads its files at the first call.
  static const console::StatusOf<console::Message> available =
      []() -> console::StatusOf<console::Message> {
    double pv[6];
    try {
      // Both files: the planets' and the Moon's.
      Calc(2451545.0, Target::Moon, pv);
      Calc(2451545.0, Target::Saturn, pv);
    } catch (const Unavailable& e) {
      return console::Message{e.what()};
    }
    return {};
  }();
  return available;
}

}  // namespace ephemeris::swiss
