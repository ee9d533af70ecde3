// The pictures of sights: a reduction on the plotting sheet, a plan on the
// sky.
#pragma once
#include "pictures/pictures.h"
#include "sights/input.h"
#include "sights/plan.h"
#include "sights/reduce.h"

namespace sights {

pictures::SheetInput SheetOf(const SightsFile& file, const Reduction& r);
// `twilight`: the day's events, for the title.
pictures::SkyInput SkyOf(const Plan& plan, const Twilight& twilight, double minAlt, double maxAlt);

}  // namespace sights
