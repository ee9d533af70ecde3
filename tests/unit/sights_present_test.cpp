// The presenters that write their JSON a piece at a time (the plan's bodies,
// the reduction's sights, the first member of their document) write it as
// one dump of the whole document in that order would, byte for byte,
// whatever the names hold; the reduction's text and document go out in
// pieces of about 64 KiB, never as one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "sights/reports.h"

namespace {

using nlohmann::json;

// The document as nlohmann writes it whole, its members in the same order:
// indented by two, UTF-8 as it is.
std::string WholeDump(const std::string& text) {
  return nlohmann::ordered_json::parse(text).dump(2, ' ', false, json::error_handler_t::replace) +
         "\n";
}

// Names a catalogue may hold: quotes, backslashes, control bytes, bytes
// that are not UTF-8, accents.
const std::vector<std::string> Names = {"Véga",
                                        "Say \"hi\"",
                                        "back\\slash",
                                        std::string("nul\0byte", 8),
                                        "\x01\x1f tab\t",
                                        "cut \xC3",
                                        "\xFF\xFE",
                                        "Capella",
                                        ""};

sights::Instant At(int minute) { return *sights::InstantOf(2026, 12, 25, 17, minute, 0, 0.3); }

sights::Plan PlanOf(std::size_t bodies) {
  sights::Plan plan;
  plan.time = At(30);
  plan.position = {47.5, -5.2};
  plan.sunAltitude = -9.25;
  for (std::size_t i = 0; i < bodies; ++i) {
    sights::PlannedBody b;
    b.name = Names[i % Names.size()];
    b.record = i % 3 == 0 ? -1 : static_cast<int>(i);
    b.kind = static_cast<sights::BodyKind>(i % 4);
    if (i % 2) b.magnitude = -1.46 + 0.01 * static_cast<double>(i);
    b.hc = 10 + 0.37 * static_cast<double>(i);
    b.zn = 359.99 * static_cast<double>(i) / static_cast<double>(bodies);
    plan.bodies.push_back(b);
  }
  if (bodies >= 4) plan.sets = {{{0, 1, 2}, 12.5}, {{0, 1, 2, 3}, 30}};
  return plan;
}

TEST(SightsPresent, ThePlansBodiesAsOneDumpWouldWriteThem) {
  for (std::size_t bodies : {0, 1, 2, 9, 200}) {
    SCOPED_TRACE(bodies);
    sights::PlanReport r;
    r.plan = PlanOf(bodies);
    r.method = "twilight";
    if (bodies == 1) r.plan.noSets = "le Soleil est levé";
    const std::string text = sights::PlanJson(r);
    EXPECT_EQ(text, WholeDump(text));
    json doc = json::parse(text);
    ASSERT_EQ(doc["bodies"].size(), bodies);
    if (bodies > 0) {
      EXPECT_TRUE(doc["bodies"][0]["magnitude"].is_null());
      EXPECT_TRUE(doc["bodies"][0]["record"].is_null());
    }
    if (bodies > 1) {
      EXPECT_EQ(doc["bodies"][1]["record"], 1);
      EXPECT_EQ(doc["bodies"][1]["name"], "Say \"hi\"");
    }
  }
}

sights::ReduceReport ReportOf(std::size_t count) {
  sights::ReduceReport r;
  sights::Reduction& red = r.reduction;
  for (std::size_t i = 0; i < count; ++i) {
    sights::SightResult s;
    s.line = static_cast<int>(i) + 3;
    s.time = At(static_cast<int>(i % 60));
    s.body = Names[i % Names.size()];
    s.limb = static_cast<sights::Limb>(i % 3);
    s.hs = 30.25 + 1e-3 * static_cast<double>(i);
    s.ho = s.hs - 0.03;
    s.gha = 123.456;
    s.dec = -8.2;
    s.ap = {47.5, -5.2};
    s.hc = s.ho + 0.01;
    s.zn = static_cast<double>(i % 360);
    s.intercept = -0.6;
    red.sights.push_back(s);
  }
  if (count > 2) {
    red.rejected = {{1, "intercept de 159 M, « trop » grand\n"}};
    sights::Fix f;
    f.time = At(59);
    f.position = {47.51, -5.19};
    f.sigma = 0.4;
    f.basis = sights::SigmaBasis::Residuals;
    f.ellipse = {1.5, 0.5, 33};
    f.ellipse95 = {4.1, 1.4, 33};
    f.alternative = sights::Position{47.6, -5.3};
    for (std::size_t i = 0; i < std::min<std::size_t>(count, 100); i += 2) {
      f.sights.push_back(static_cast<int>(i));
      f.residuals.push_back(0.01 * static_cast<double>(i % 7) - 0.03);
    }
    f.outliers = {0};
    red.fix = f;
  } else {
    red.noFix = "pas de point : une seule visée utilisable";
  }
  red.polarisLatitude = 47.49;
  red.warnings = {"ligne 4 écartée", "cut \xC3"};
  sights::NoonResult noon;
  noon.line = 2;
  noon.time = At(5);
  noon.latitude = 47.5;
  noon.lines = {3, 4, 5};
  r.day.noon = noon;
  r.day.identified = {{7, "Aldebaran", {"Menkar", "Algol"}}};
  return r;
}

std::vector<std::string> Pieces(void (*present)(const sights::ReduceReport&, const sights::Emit&),
                                const sights::ReduceReport& r) {
  std::vector<std::string> pieces;
  present(r, [&](const std::string& piece) { pieces.push_back(piece); });
  return pieces;
}

std::string Joined(const std::vector<std::string>& pieces) {
  std::string all;
  for (const std::string& p : pieces) all += p;
  return all;
}

TEST(SightsPresent, TheReductionsDocumentAsOneDumpWouldWriteIt) {
  for (std::size_t count : {0, 1, 5}) {
    SCOPED_TRACE(count);
    const std::string text = Joined(Pieces(sights::ReductionJson, ReportOf(count)));
    EXPECT_EQ(text, WholeDump(text));
    json doc = json::parse(text);
    EXPECT_EQ(doc["sights"].size(), count);
    EXPECT_EQ(doc["fix"].is_null(), count <= 2);
    EXPECT_EQ(doc["noon"]["lines"], json({3, 4, 5}));
    EXPECT_EQ(doc["identified"][0]["ambiguous"], true);
  }
}

// Pieces of 64 KiB at least, but the last; at most that and one sight's
// text more.
TEST(SightsPresent, ALongReductionGoesOutInPieces) {
  const sights::ReduceReport r = ReportOf(5000);
  for (auto present : {sights::ReductionJson, sights::ReductionText}) {
    std::vector<std::string> pieces = Pieces(present, r);
    ASSERT_GT(pieces.size(), 4u);
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
      EXPECT_GE(pieces[i].size(), 65536u) << i;
      EXPECT_LT(pieces[i].size(), 65536u + 4096u) << i;
    }
    const std::string all = Joined(pieces);
    if (present == sights::ReductionJson) {
      EXPECT_EQ(all, WholeDump(all));
    } else {
      EXPECT_GT(std::count(all.begin(), all.end(), '\n'), 5000 * 5);
      EXPECT_NE(all.find("Point à 2026-12-25 17:59:00 TU"), std::string::npos);
    }
  }
}

}  // namespace
