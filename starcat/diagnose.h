// check's judgement of one record: how far it lies from its star and, when
// one fits, the slip that put it there. Pure: values in, verdict out.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "stars/astro.h"

namespace starcat {

struct Diagnosis {
  double offset = 0;                // minutes of arc from the nearest of the places
  bool suspect = false;             // the place or an annual change beyond the tolerance
  std::vector<std::string> causes;  // in French, the likely slips
};

// The stored values (Dec 1, SHA 1, Dec 2, SHA 2) held against the star's
// mean, true and apparent places at the catalogue's epoch: the place within
// `tolerance` minutes of arc of the nearest, the annual changes within a
// tenth of it a year of the place whose changes come nearest (the SHA's
// scaled by cos Dec, as on the sky). A place beyond it is tried against
// the slips of typing, the first that brings it within the tolerance given
// as the cause: the sign of Dec reversed; degrees and minutes typed as
// decimal degrees (16.306 for 16°30.6′); the right ascension, in degrees or
// in hours, typed for the SHA.
Diagnosis Diagnose(const stars::PlaceAndRate& stored,
                   const std::array<stars::PlaceAndRate, 3>& places, double tolerance);

}  // namespace starcat
