// The reference table's reader: the magnitude and lists columns, present or not.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>

#include "stars/names.h"
#include "stars/reference.h"

namespace {

// Names compare without case, accents, dots or trailing blanks; the Latin
// letters with no ASCII likeness keep their own (lower-case) form.
TEST(StarsNames, FoldName) {
  const std::pair<const char*, const char*> rows[] = {
      {"V\u00c9GA", "vega"},
      {"Kaus Aust.  ", "kaus aust"},
      {"\u00c0\u00e7\u00ef\u00f5\u00ff\u00dd", "acioyy"},
      {"\u00c6\u00d0\u00d8\u00de", "\u00e6\u00f0\u00f8\u00fe"},
      {"\u00e6\u00f0\u00f8\u00fe\u00df\u00d7\u00f7", "\u00e6\u00f0\u00f8\u00fe\u00df\u00d7\u00f7"},
      {"\u0152il", "\u0152il"},
  };
  for (const auto& [name, folded] : rows) EXPECT_EQ(stars::FoldName(name), folded) << name;
}

TEST(StarsReference, ReadsTheMagnitudeWhereTheLineGivesIt) {
  struct Row {
    std::string line;
    bool ok;
    double magnitude;  // NAN: none
    std::string error;
    bool in57 = false, in81 = false;
  };
  const Row rows[] = {
      {"Sirius||101.28|-16.71|-546.0|-1223.1|379.2|0|-1.44", true, -1.44, ""},
      {"Sirius||101.28|-16.71|-546.0|-1223.1|379.2|0", true, NAN, ""},
      {"Sirius||101.28|-16.71|-546.0|-1223.1|379.2|0|", false, 0, "magnitude incorrecte"},
      {"Sirius||101.28|-16.71|-546.0|-1223.1|379.2|0|bright", false, 0, "magnitude incorrecte"},
      {"Sirius||101.28|-16.71|-546.0|-1223.1|379.2|0|99", false, 0, "magnitude incorrecte"},
      {"Sirius||101.28|-16.71|-546.0|-1223.1|379.2|0|-1.44|57;81", true, -1.44, "", true, true},
      {"Sirius||101.28|-16.71|-546.0|-1223.1|379.2|0|-1.44| 81 ", true, -1.44, "", false, true},
      {"Sirius||101.28|-16.71|-546.0|-1223.1|379.2|0|-1.44|57", true, -1.44, "", true, false},
      {"Sirius||101.28|-16.71|-546.0|-1223.1|379.2|0|-1.44|", true, -1.44, ""},
      {"Sirius||101.28|-16.71|-546.0|-1223.1|379.2|0|1|58", false, 0, "liste inconnue au champ 10"},
      {"Sirius||101.28|-16.71|-546.0|-1223.1|379.2|0|1|57 81", false, 0, "liste inconnue"},
      {"Sirius||101.28|-16.71|-546.0|-1223.1|379.2|0|1|57|2", false, 0, "8, 9 ou 10 champs"},
  };
  for (const Row& r : rows) {
    const auto parsed = stars::ParseReference(r.line);
    ASSERT_EQ(parsed.Ok(), r.ok) << r.line;
    if (!r.ok) {
      const std::string error = parsed.Error().text;
      EXPECT_NE(error.find(r.error), std::string::npos) << r.line << ": " << error;
      continue;
    }
    const std::vector<stars::ReferenceStar>& table = *parsed;
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0].magnitude.has_value(), !std::isnan(r.magnitude)) << r.line;
    if (table[0].magnitude) {
      EXPECT_DOUBLE_EQ(*table[0].magnitude, r.magnitude) << r.line;
    }
    EXPECT_EQ(table[0].inList57, r.in57) << r.line;
    EXPECT_EQ(table[0].inList81, r.in81) << r.line;
    EXPECT_DOUBLE_EQ(table[0].pmDecMasPerYear, -1223.1);
    EXPECT_DOUBLE_EQ(table[0].parallaxMas, 379.2);
  }
}

TEST(StarsReference, TheBuiltInTableGivesEveryStarItsMagnitude) {
  const auto parsed = stars::ParseReference(stars::BuiltInReferenceText());
  ASSERT_TRUE(parsed) << parsed.Error().text;
  const std::vector<stars::ReferenceStar>& table = *parsed;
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

// Every value within its physical range, or the line is refused: a NaN or an
// absurd motion would give garbage places with no word said.
TEST(StarsReference, RefusesValuesOutsideTheirRange) {
  struct Row {
    std::string fields;  // ra|dec|pmra|pmdec|parallax|rv
    std::string error;   // empty: accepted
  };
  const Row rows[] = {
      {"0|-90|19999.9|-19999.9|1000|999.9", ""},
      {"359.999|90|0|0|0|-999.9", ""},
      {"360|0|0|0|0|0", "ascension droite hors de [0, 360)"},
      {"-0.001|0|0|0|0|0", "ascension droite hors de [0, 360)"},
      {"nan|0|0|0|0|0", "nombre incorrect au champ 3"},
      {"10|90.001|0|0|0|0", "déclinaison hors de [-90, 90]"},
      {"10|-nan|0|0|0|0", "nombre incorrect au champ 4"},
      {"10|0|20000|0|0|0", "mouvement propre hors de"},
      {"10|0|0|-20000|0|0", "mouvement propre hors de"},
      {"10|0|0|0|1e300|0", "parallaxe hors de [0, 1 000] mas"},
      {"10|0|0|0|-0.1|0", "parallaxe hors de [0, 1 000] mas"},
      {"10|0|0|0|0|-1e30", "vitesse radiale hors de"},
      {"10|0|0|0|0|1000", "vitesse radiale hors de"},
      {"10|0|0|0|0|inf", "nombre incorrect au champ 8"},
  };
  for (const Row& r : rows) {
    const std::string text = "# a comment\nTesta||" + r.fields + "\n";
    const auto parsed = stars::ParseReference(text);
    const std::string error = parsed.Error().text;
    ASSERT_EQ(parsed.Ok(), r.error.empty()) << r.fields << error;
    if (!r.error.empty()) {
      EXPECT_EQ(error.rfind("ligne 2 : ", 0), 0u) << error;
      EXPECT_NE(error.find(r.error), std::string::npos) << r.fields << ": " << error;
    }
  }
}

// The lists of the built-in table: the 57 of the English-language almanacs
// and the 81 of the French almanac, which share 54; Acamar, Zubenelgenubi and
// Sabik are of the 57 only.
TEST(StarsReference, TheBuiltInTableMarksBothLists) {
  const auto parsed = stars::ParseReference(stars::BuiltInReferenceText());
  ASSERT_TRUE(parsed) << parsed.Error().text;
  const std::vector<stars::ReferenceStar>& table = *parsed;
  int in57 = 0, in81 = 0, both = 0;
  std::vector<std::string> only57;
  for (const stars::ReferenceStar& s : table) {
    in57 += s.inList57;
    in81 += s.inList81;
    both += s.inList57 && s.inList81;
    if (s.inList57 && !s.inList81) only57.push_back(s.name);
  }
  EXPECT_EQ(in57, 57);
  EXPECT_EQ(in81, 81);
  EXPECT_EQ(both, 54);
  EXPECT_EQ(only57, (std::vector<std::string>{"Acamar", "Zubenelgenubi", "Sabik"}));
}
