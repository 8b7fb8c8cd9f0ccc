// The batch's parts on their own: variants, the CSV and its reading back, the summary's figures.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>

#include "batch/rows_csv.h"
#include "batch/summary.h"
#include "batch/variants.h"

namespace agv::batch {
namespace {

// A file that does not open reads as empty, so parse throws and the calling test fails.
nlohmann::ordered_json example(const std::string& name) {
  std::ifstream in(std::string(AGVSIM_EXAMPLES) + "/" + name);
  return nlohmann::ordered_json::parse(in);
}

double distance(const nlohmann::ordered_json& a, const nlohmann::ordered_json& b) {
  return std::hypot(a["x"].get<double>() - b["x"].get<double>(), a["y"].get<double>() - b["y"].get<double>());
}

// The headings are subtracted as they stand: one wrapped by a whole turn would count as about 360
// degrees, so the variants must keep headings unwrapped.
double turn_degrees(const nlohmann::ordered_json& a, const nlohmann::ordered_json& b) {
  return std::abs(a["heading"].get<double>() - b["heading"].get<double>()) * 180.0 / std::numbers::pi;
}

TEST(BatchVariants, StayWithinTheirBoundsAndFillThem) {
  const auto base = example("seven-obstacles.agvsim.json");
  const Jitter obstacles{0.3, 10.0};
  const Jitter poses{0.5, 4.0};
  double farthest = 0.0, widest = 0.0, farthest_pose = 0.0;
  int inner_half = 0, draws = 0;
  for (long v = 1; v <= 300; ++v) {
    // Odd variants move the poses too; even ones pass null, and their poses must come back exactly
    // as in the base.
    const auto doc = make_variant(base, variant_seed(42, v), obstacles, v % 2 ? &poses : nullptr);
    EXPECT_TRUE(doc["paths"].empty());
    for (std::size_t i = 0; i < base["obstacles"].size(); ++i) {
      const double d = distance(doc["obstacles"][i], base["obstacles"][i]);
      const double t = turn_degrees(doc["obstacles"][i], base["obstacles"][i]);
      ASSERT_LE(d, 0.3 + 1e-12);
      ASSERT_LE(t, 10.0 + 1e-9);
      farthest = std::max(farthest, d);
      widest = std::max(widest, t);
      // Within 0.212 m for a radius of 0.3 m. Had the distance been drawn uniformly, about 71 % of
      // the moves would land there and the last check would fail.
      inner_half += d < 0.3 / std::sqrt(2.0) ? 1 : 0;  // half the disc's area
      ++draws;
    }
    for (const char* pose : {"start", "final"}) {
      const double d = distance(doc[pose], base[pose]);
      if (v % 2 == 0) {
        EXPECT_EQ(d, 0.0);
        EXPECT_EQ(doc[pose]["heading"], base[pose]["heading"]);
      }
      ASSERT_LE(d, 0.5 + 1e-12);
      ASSERT_LE(turn_degrees(doc[pose], base[pose]), 4.0 + 1e-9);
      farthest_pose = std::max(farthest_pose, d);
    }
  }
  // The upper bounds alone would also hold if nothing moved; these need some draws close to the
  // limits of 0.3 m, 10 degrees and 0.5 m.
  EXPECT_GT(farthest, 0.29);
  EXPECT_GT(widest, 9.8);
  EXPECT_GT(farthest_pose, 0.45);
  // Uniform over the disc's area, not its radius: about half the moves land within r / sqrt(2).
  EXPECT_NEAR(static_cast<double>(inner_half) / draws, 0.5, 0.05);
}

TEST(BatchVariants, EachRebuiltFromTheSeedAndItsNumberAlone) {
  const auto base = example("default.agvsim.json");
  const Jitter j{0.2, 5.0};
  EXPECT_EQ(make_variant(base, variant_seed(7, 12), j, &j), make_variant(base, variant_seed(7, 12), j, &j));
  EXPECT_NE(make_variant(base, variant_seed(7, 12), j, &j), make_variant(base, variant_seed(7, 13), j, &j));
  EXPECT_NE(make_variant(base, variant_seed(7, 12), j, &j), make_variant(base, variant_seed(8, 12), j, &j));
  // The seed and the number are not interchangeable: a mere sum or product of the two would give
  // equal values here.
  EXPECT_NE(variant_seed(7, 12), variant_seed(12, 7));
  // No jitter: the scene as it is, without its paths.
  auto plain = base;
  plain["paths"] = nlohmann::ordered_json::array();
  EXPECT_EQ(make_variant(base, variant_seed(7, 1), Jitter{}, nullptr), plain);
}

// An ok row whose figures follow from the arguments, so that tests can predict the summary;
// variant 1 has seed 977, variant 10 has 9770.
VariantRow route_row(long variant, double length, double time, double curvature) {
  VariantRow r;
  r.variant = variant;
  r.seed = std::to_string(variant * 977);
  r.status = std::string(STATUS_OK);
  r.has_route = true;
  r.length = length;
  r.travel_time = time;
  r.max_curvature = curvature;
  r.min_clearance = 0.7 - 0.005 / 3.0;
  r.min_body_clearance = length / 100.0;
  r.steps = 2;
  r.samples = 900;
  return r;
}

TEST(BatchCsv, RowsReadBackToTheSameValuesAndBytes) {
  // 0.1 + 0.2 is 0.30000000000000004 as a double, and 1.0 / 3.0 needs 16 digits; a CSV with fewer
  // digits would not give equal rows.
  std::vector<VariantRow> rows{route_row(1, 0.1 + 0.2, 1.0 / 3.0, 1.4286199814994587)};
  VariantRow refused;
  refused.variant = 2;
  // The largest unsigned 64-bit number, which a double could not hold exactly; the row keeps the
  // seed as text.
  refused.seed = "18446744073709551615";
  refused.status = std::string(STATUS_REFUSED);
  // Comma, quotes and a line break must all survive, so one record may span two lines of text.
  refused.reason = "/obstacles/0/x: \"far\", outside\nthe bounds";
  rows.push_back(refused);
  VariantRow none;
  none.variant = 3;
  none.status = std::string(STATUS_NO_ROUTE);
  none.reason = "No collision-free route: Pf lies inside the limit contour of obstacle 1";
  rows.push_back(none);
  std::string text(csv_header());
  text += '\n';
  for (const VariantRow& r : rows) text += csv_row(r);
  std::vector<VariantRow> back;
  Refusal error;
  ASSERT_TRUE(parse_csv(text, back, error)) << error.message;
  EXPECT_EQ(back, rows);
}

TEST(BatchCsv, RefusesWhatItDidNotWrite) {
  const std::string header = std::string(csv_header()) + "\n";
  const std::string good = csv_row(route_row(1, 20.5, 25.0, 1.5));
  struct Case {
    const char* what;
    std::string text;
    const char* says;
  } cases[] = {
      {"another header", "variant,seed\n" + good, "line 1"},
      {"a missing field", header + "1,5,ok,,20.5,25,1.5,2\n", "line 2: 8 fields"},
      {"a number written otherwise", header + "1,977,ok,,20.50,25,1.5,0.69,0.2,2,900\n",
       "line 2: not written"},
      {"an unfinished line", header + good.substr(0, good.size() - 1), "line 2: not a complete"},
      {"an open quote", header + good + "2,,refused,\"open,,,,,\n", "line 3: not a complete"},
      {"variant 0", header + "0,977,no_route,,,,,,,,\n", "line 2: variant"},
  };
  for (const Case& c : cases) {
    std::vector<VariantRow> rows;
    Refusal error;
    EXPECT_FALSE(parse_csv(c.text, rows, error)) << c.what;
    EXPECT_NE(error.message.find(c.says), std::string::npos) << c.what << ": " << error.message;
  }
}

TEST(BatchSummary, CountsPercentilesAndInterval) {
  std::vector<VariantRow> rows;
  for (long v = 1; v <= 10; ++v)
    rows.push_back(route_row(v, static_cast<double>(v), 2.0 * static_cast<double>(v), v == 4 ? 9.0 : 1.0));
  // Counts among the variants and in the success rate, but adds nothing to the route figures.
  VariantRow none;
  none.variant = 11;
  none.status = std::string(STATUS_NO_ROUTE);
  rows.push_back(none);
  const auto j = nlohmann::json::parse(summary_json(rows));
  EXPECT_EQ(j["variants"], 11);
  EXPECT_EQ(j["counts"]["ok"], 10);
  EXPECT_EQ(j["counts"]["no_route"], 1);
  EXPECT_EQ(j["counts"]["refused"], 0);
  EXPECT_DOUBLE_EQ(j["success_rate"].get<double>(), 10.0 / 11.0);
  // Nearest rank over 1..10: p05 the 1st value, p50 the 5th, p95 the 10th.
  EXPECT_EQ(j["length"]["p05"], 1.0);
  EXPECT_EQ(j["length"]["p50"], 5.0);
  EXPECT_EQ(j["length"]["p95"], 10.0);
  // The times 2, 4, up to 20 sum to 110 over ten routes; dividing by all eleven rows would give
  // 10.
  EXPECT_EQ(j["travel_time"]["mean"], 11.0);
  EXPECT_EQ(j["sharpest_route"]["variant"], 4);
  EXPECT_EQ(j["tightest_route"]["variant"], 1);  // the shortest, whose body clearance is length / 100
  EXPECT_EQ(j["counts"]["no_feasible_route"], 0);
  // Wilson's interval for 10 of 11 at 95 %.
  EXPECT_NEAR(j["success_rate_95"][0].get<double>(), 0.6226, 1e-4);
  // The interval is centred on 0.8032, not on 10/11, which keeps its upper end below 1.
  EXPECT_NEAR(j["success_rate_95"][1].get<double>(), 0.9838, 1e-4);
  // Nothing to take percentiles of gives null, not zero.
  const auto empty = nlohmann::json::parse(summary_json({none}));
  EXPECT_TRUE(empty["length"].is_null());
  EXPECT_EQ(empty["success_rate_95"][0], 0.0);
}

}  // namespace
}  // namespace agv::batch
