// check's verdict on one record, from its values and its star's three places
// alone: each slip of typing against the place it spoils, with the tolerance.
#include <gtest/gtest.h>

#include <string>

#include "starcat/diagnose.h"

namespace {

using stars::PlaceAndRate;

// A star at Dec -16°43.0′ (-16.71667), SHA 258°36.0′ (258.6), its three
// places a few minutes of arc apart, as mean, true and apparent places are.
const std::array<PlaceAndRate, 3> Places = {PlaceAndRate{-16.71667, 258.6, -0.0013, -0.0073},
                                            PlaceAndRate{-16.71, 258.62, -0.0013, -0.0073},
                                            PlaceAndRate{-16.72, 258.63, -0.0013, -0.0073}};

TEST(StarcatDiagnose, EachSlipAgainstThePlaceItSpoils) {
  struct Case {
    PlaceAndRate stored;
    double tolerance;
    bool suspect;
    std::string cause;  // empty: none found
  } cases[] = {
      {{-16.71667, 258.6, -0.0013, -0.0073}, 1, false, ""},
      // the nearest of the three places counts: 0.6' from the true one
      {{-16.70, 258.62, -0.0013, -0.0073}, 1, false, ""},
      {{-16.70, 258.62, -0.0013, -0.0073}, 0.5, true, ""},
      {{16.71667, 258.6, -0.0013, -0.0073}, 1, true, "signe de la déclinaison inversé"},
      {{-16.43, 258.6, -0.0013, -0.0073},
       1,
       true,
       "Dec en degrés et minutes tapée comme des degrés décimaux"},
      {{-16.71667, 258.36, -0.0013, -0.0073},
       1,
       true,
       "SHA en degrés et minutes tapé comme des degrés décimaux"},
      {{-16.43, 258.36, -0.0013, -0.0073},
       1,
       true,
       "Dec et SHA en degrés et minutes tapés comme des degrés décimaux"},
      {{-16.71667, 101.4, -0.0013, -0.0073},
       1,
       true,
       "ascension droite (en degrés) tapée à la place du SHA"},
      {{-16.71667, 6.76, -0.0013, -0.0073},
       1,
       true,
       "ascension droite (en heures) tapée à la place du SHA"},
      // far, and no slip explains it
      {{-30, 200, -0.0013, -0.0073}, 1, true, ""},
      // the annual changes, a tenth of the tolerance a year
      {{-16.71667, 258.6, 0.0013, -0.0073}, 1, true, "variation annuelle de Dec de signe inversé"},
      {{-16.71667, 258.6, -0.0013, -0.0200},
       1,
       true,
       "variation annuelle de SHA de grandeur fausse (-1.20′ par an au lieu de -0.44′)"},
      {{-16.71667, 258.6, -0.0013, -0.0090}, 1, false, ""},  // 0.098' a year on the sky
      {{-16.71667, 258.6, -0.0013, -0.0090}, 0.5, true, "variation annuelle de SHA"},
      {{-16.71667, 258.6, -0.0013, 1e30}, 1, true, "(?′ par an au lieu de -0.44′)"},
  };
  for (const Case& k : cases) {
    const std::string shown = std::to_string(k.stored.dec) + " " + std::to_string(k.stored.sha) +
                              " " + std::to_string(k.stored.decRate) + " " +
                              std::to_string(k.stored.shaRate) + " tol " +
                              std::to_string(k.tolerance);
    starcat::Diagnosis d = starcat::Diagnose(k.stored, Places, k.tolerance);
    EXPECT_EQ(d.suspect, k.suspect) << shown;
    if (k.cause.empty()) {
      EXPECT_TRUE(d.causes.empty()) << shown << ": " << (d.causes.empty() ? "" : d.causes[0]);
    } else {
      ASSERT_FALSE(d.causes.empty()) << shown;
      EXPECT_NE(d.causes[0].find(k.cause), std::string::npos) << shown << ": " << d.causes[0];
    }
  }
}

}  // namespace
