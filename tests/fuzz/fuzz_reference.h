// The built-in reference stars, read once for the whole fuzzing run, for the
// targets that reduce sights against them.
#pragma once
#include <vector>

#include "stars/reference.h"

namespace sxt_fuzz {

inline const std::vector<stars::ReferenceStar>& Reference() {
  static const std::vector<stars::ReferenceStar> table =
      stars::ParseReference(stars::BuiltInReferenceText()).Value();
  return table;
}

}  // namespace sxt_fuzz
