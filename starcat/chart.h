// starcat chart: the catalogue on a SHA/Dec chart, and with a date each
// matched record's stored place against its reference star's place of that
// date.
#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "formats/formats.h"
#include "pictures/pictures.h"
#include "stars/astro.h"
#include "stars/reference.h"

namespace starcat {

// The chart's input, which is chart's report: every record but the all-zero
// ones, under its number; with a date (`tt` the same in TT), the places of
// that date (of the kind `place`) of the records matched to a reference
// star, and how far each stored place is from its own.
pictures::ChartInput ChartOf(const std::string& catalogueName,
                             const std::vector<formats::StarRecord>& records,
                             const std::vector<stars::ReferenceStar>& stars,
                             const std::optional<std::chrono::year_month_day>& date,
                             const stars::TtDate& tt, stars::Place place, double tolerance);

}  // namespace starcat
