// What the day's commands (noon, identify, compass) share with the table
// that names them (daycommands.cpp): the commands, and how they write. Each
// reads its options, computes its report (reports.h) and writes it through
// the DayContext.
#pragma once
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "cli/cli.h"
#include "sights/daycommands.h"
#include "sights/identify.h"
#include "sights/text.h"

namespace sights::day {

using nlohmann::json;

// An azimuth as a compass card gives it: "055.0°".
inline std::string Azimuth(double zn) {
  std::string s = Format("%05.1f°", zn);
  return s == "360.0°" ? "000.0°" : s;
}
// An error east or west: "1.5° est".
inline std::string EastWest(double e) {
  if (std::fabs(e) < 0.05) return "0.0°";
  return Format("%.1f°", std::fabs(e)) + (e > 0 ? " est" : " ouest");
}
inline double Dut1Of(const cli::Parsed& p) { return p.Get("--dut1", 0.0); }
// The time of the sight or the bearing, the first argument
// ("AAAA-MM-JJTHH:MM:SS" or "AAAA-MM-JJ HH:MM:SS", UTC), at the DUT1 given;
// nothing once its message is out.
inline std::optional<Instant> TimeArgument(DayContext& c, const cli::Parsed& p) {
  std::optional<Instant> t = ParseInstant(p.positionals[0], Dut1Of(p));
  if (!t)
    c.complain("heure incorrecte : « " + p.positionals[0] +
               " » (AAAA-MM-JJTHH:MM:SS ou « AAAA-MM-JJ HH:MM:SS », TU)");
  return t;
}
// An angle argument (ParseAngle) of 0° to `most`°; nothing once its message
// is out: "hauteur incorrecte : « 95 » (0° à 90°)".
inline std::optional<double> AngleArgument(DayContext& c, const cli::Parsed& p, std::size_t index,
                                           const std::string& what, int most) {
  std::optional<double> a = ParseAngle(p.positionals[index]);
  if (a && *a <= most) return a;
  c.complain(what + " : « " + p.positionals[index] + " » (0° à " + std::to_string(most) + "°)");
  return std::nullopt;
}

inline std::string Dump(const json& doc) {
  return doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

// sights noon, sights identify, sights compass.
int Noon(DayContext& c, const cli::Parsed& p);
int IdentifyCommand(DayContext& c, const cli::Parsed& p);
int Compass(DayContext& c, const cli::Parsed& p);

}  // namespace sights::day
