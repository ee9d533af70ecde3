// The reference table's reader: the magnitude column, present or not.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "stars/reference.h"

namespace {

TEST(StarsReference, ReadsTheMagnitudeWhereTheLineGivesIt) {
  struct Row {
    std::string line;
    bool ok;
    double magnitude;  // NAN: none
    std::string error;
  };
  const Row rows[] = {
      {"Sirius||101.28|-16.71|-546.0|-1223.1|379.2|0|-1.44", true, -1.44, ""},
      {"Sirius||101.28|-16.71|-546.0|-1223.1|379.2|0", true, NAN, ""},
      {"Sirius||101.28|-16.71|-546.0|-1223.1|379.2|0|", false, 0, "magnitude incorrecte"},
      {"Sirius||101.28|-16.71|-546.0|-1223.1|379.2|0|bright", false, 0, "magnitude incorrecte"},
      {"Sirius||101.28|-16.71|-546.0|-1223.1|379.2|0|99", false, 0, "magnitude incorrecte"},
      {"Sirius||101.28|-16.71|-546.0|-1223.1|379.2|0|1|2", false, 0, "8 ou 9 champs"},
  };
  for (const Row& r : rows) {
    std::vector<stars::ReferenceStar> table;
    std::string error;
    ASSERT_EQ(stars::ParseReference(r.line, table, error), r.ok) << r.line;
    if (!r.ok) {
      EXPECT_NE(error.find(r.error), std::string::npos) << r.line << ": " << error;
      continue;
    }
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0].magnitude.has_value(), !std::isnan(r.magnitude)) << r.line;
    if (table[0].magnitude) {
      EXPECT_DOUBLE_EQ(*table[0].magnitude, r.magnitude) << r.line;
    }
    EXPECT_DOUBLE_EQ(table[0].pmDecMasPerYear, -1223.1);
    EXPECT_DOUBLE_EQ(table[0].parallaxMas, 379.2);
  }
}

TEST(StarsReference, TheBuiltInTableGivesEveryStarItsMagnitude) {
  std::vector<stars::ReferenceStar> table;
  std::string error;
  ASSERT_TRUE(stars::ParseReference(stars::BuiltInReferenceText(), table, error)) << error;
  for (const stars::ReferenceStar& s : table) {
    ASSERT_TRUE(s.magnitude.has_value()) << s.name;
    // Hipparcos' V: Sirius is the brightest at -1.44; the table stops near 4.
    EXPECT_GE(*s.magnitude, -1.5) << s.name;
    EXPECT_LE(*s.magnitude, 4.0) << s.name;
    if (s.name == "Sirius") {
      EXPECT_NEAR(*s.magnitude, -1.44, 0.01);
    }
    if (s.name == "Polaris") {
      EXPECT_NEAR(*s.magnitude, 1.97, 0.01);
    }
  }
}

}  // namespace
