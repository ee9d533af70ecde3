#include "starcat/chart.h"

#include "console/cp850.h"
#include "stars/analysis.h"
#include "units/units.h"

namespace starcat {

pictures::ChartInput ChartOf(const std::string& catalogueName,
                             const std::vector<formats::StarRecord>& records,
                             const std::vector<stars::ReferenceStar>& stars,
                             const std::optional<std::chrono::year_month_day>& date,
                             const stars::TtDate& tt, stars::Place place, double tolerance) {
  pictures::ChartInput in;
  in.catalogue = catalogueName;
  in.tolerance = tolerance;
  if (date) in.date = units::IsoDate(*date);
  stars::Analysis a = stars::Analyse(records, stars);
  stars::PlacesOfDate places(stars, place, tt);
  for (std::size_t i = 0; i < records.size(); ++i) {
    const formats::StarRecord& r = records[i];
    if (stars::IsAllZero(r)) continue;
    pictures::ChartRecord c;
    c.number = static_cast<int>(i);
    c.name = console::Cp850ToUtf8(formats::CountedText(r.Name, formats::StarNameMax));
    while (!c.name.empty() && c.name.back() == ' ') c.name.pop_back();
    const stars::PlaceAndRate v = stars::ValuesOf(r);
    c.sha = v.sha;
    c.dec = v.dec;
    if (date && a.matches[i].kind != stars::MatchKind::None) {
      const stars::PlaceAndRate& dated = places.Of(a.matches[i].star);
      c.matched = true;
      c.datedSha = dated.sha;
      c.datedDec = dated.dec;
      c.offset = stars::Separation(360.0 - c.sha, c.dec, 360.0 - c.datedSha, c.datedDec) * 60.0;
    }
    in.records.push_back(c);
  }
  return in;
}

}  // namespace starcat
