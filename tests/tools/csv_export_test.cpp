/*
 * Checks the path and track exports by reading the CSV text back and comparing its numbers with
 * the state they came from. A test starts a scene, brings it to the wanted state by keys, by a
 * planner call or by writing fields directly, exports it and parses the text into rows of strings.
 * Coordinates and table cells are compared as bit patterns, so an export that rounds fails. The
 * track tests take the number of rows to expect from current_track_rows, which has its own test
 * here on hand-made totals.
 */
#include "tools/csv_export.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "base/constants.h"
#include "planning/free_space.h"
#include "planning/trajectory.h"
#include "tests/support/scene_fixture.h"

namespace agv {
namespace {

using testing::Scene;

// Cells stay text until a test converts them, so the reading back is part of what is checked.
struct Csv {
  std::string header;
  std::vector<std::vector<std::string>> rows;
};

// The first line becomes the header and each later line a row, split at every comma with no
// quoting. Rows may differ in length, so callers check the size before they index.
Csv parse_csv(const std::string& text) {
  Csv csv;
  std::istringstream in(text);
  std::string line;
  std::getline(in, csv.header);
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    std::string cell;
    std::istringstream fields(line);
    while (std::getline(fields, cell, ',')) cells.push_back(cell);
    csv.rows.push_back(cells);
  }
  return csv;
}

int to_int(const std::string& s) {
  // strtol stops at the first character it can't use, so "12.5" leaves end at the point and fails
  // the check below.
  char* end = nullptr;
  const long v = std::strtol(s.c_str(), &end, 10);
  EXPECT_EQ(*end, '\0') << s;
  return static_cast<int>(v);
}

// Bit pattern of the value read back, so that -0 and the last bit count.
std::uint64_t bits_of(const std::string& s) {
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  EXPECT_EQ(*end, '\0') << s;
  return std::bit_cast<std::uint64_t>(v);
}
// The expected side of a comparison, taken from memory; the overload above takes the exported
// text.
std::uint64_t bits_of(double v) { return std::bit_cast<std::uint64_t>(v); }

int columns(const std::string& header) {
  return static_cast<int>(std::count(header.begin(), header.end(), ',')) + 1;
}

// A total of up to 2999 gives itself as the last row, so 0 still means row 0. A refused total
// gives -1 for its model and those after it: with 800, 4000, 800 the third would fit alone but
// still gives -1.
TEST(CurrentTrackRows, ARefusedModelHidesItselfAndTheModelsAfterIt) {
  struct Case {
    const char* name;
    std::array<int, 3> totals;
    std::array<int, 3> rows;
  };
  const Case cases[] = {
      {"all fit", {855, 887, 855}, {855, 887, 855}},
      {"only row 0", {0, 0, 0}, {0, 0, 0}},
      {"2999 fits", {2999, 2999, 2999}, {2999, 2999, 2999}},
      {"first refused", {3000, 1200, 1100}, {-1, -1, -1}},
      {"second refused, third stale", {800, 4000, 800}, {800, -1, -1}},
      {"third refused", {800, 900, 3000}, {800, 900, -1}},
      {"broken negative total", {-1, 10, 10}, {-1, -1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreePathSteps steps;
    // All three totals are set before the first query, because the answer for a model also depends
    // on the models before it.
    for (int q = 0; q < 3; ++q) steps.count[q][3] = c.totals[q];
    for (int q = 0; q < 3; ++q) EXPECT_EQ(current_track_rows(steps, q), c.rows[q]) << q;
  }
}

TEST(PathsCsv, ReadsBackToTheSamplesOfEveryShownSlot) {
  Scene s;
  // Confirm the default poses (slot 0 = free-space path), take the direct pair S F as path 1, then
  // start path 2, which has only its sample 0 yet.
  s.type("\r\rT");
  s.type("S F\r");
  s.type("c");
  AppState& app = s.app();
  ASSERT_EQ(app.scene().path_number, 2);
  ASSERT_GT(app.scene().paths[0].sample_count, 0);
  ASSERT_GT(app.scene().paths[1].sample_count, 0);
  ASSERT_EQ(app.scene().paths[2].sample_count, 0);
  // Values that a short format would not bring back.
  app.scene().paths[1].samples[1].x = 0.1 + 0.2;
  // Negative zero equals zero under ==, so only the bit comparison shows a lost sign.
  app.scene().paths[1].samples[1].y = -0.0;
  app.scene().paths[1].samples[1].heading = 1e-300;
  // A slot beyond path_number is not shown, so not exported.
  app.scene().paths[3].sample_count = 4;

  const Csv csv = parse_csv(paths_csv(app));
  EXPECT_EQ(csv.header, PATHS_CSV_HEADER);
  EXPECT_EQ(csv.header, "slot,sample,x,y,heading,s,curvature,t,v,clearance,body_clearance");
  // Samples run from 0 to sample_count inclusive, hence one more row than the count for slots 0
  // and 1; the last 1 is sample 0 of slot 2.
  ASSERT_EQ(csv.rows.size(), static_cast<std::size_t>(app.scene().paths[0].sample_count + 1 +
                                                      app.scene().paths[1].sample_count + 1 + 1));
  int expect_slot = 0, expect_sample = 0;
  for (const auto& row : csv.rows) {
    ASSERT_EQ(row.size(), 11u);
    const int slot = to_int(row[0]);
    const int j = to_int(row[1]);
    // A new slot number closes the previous slot, whose running sample number must by then be one
    // past its count.
    if (slot != expect_slot) {
      EXPECT_EQ(expect_sample, app.scene().paths[expect_slot].sample_count + 1);  // every sample of the slot
      expect_slot = slot;
      expect_sample = 0;
    }
    ASSERT_EQ(j, expect_sample++);
    const PathSample& p = app.scene().paths[slot].samples[j];
    EXPECT_EQ(bits_of(row[2]), bits_of(p.x)) << slot << "/" << j;
    EXPECT_EQ(bits_of(row[3]), bits_of(p.y)) << slot << "/" << j;
    EXPECT_EQ(bits_of(row[4]), bits_of(p.heading)) << slot << "/" << j;
  }
  // No later row closes the last slot, so it is checked after the loop.
  EXPECT_EQ(expect_slot, 2);
  EXPECT_EQ(expect_sample, 1);
}

TEST(PathsCsv, SlotsWithoutSamplesGiveTheirStandingPointAndCountsAreClamped) {
  Scene s;  // Pf never confirmed: slot 0 holds only sample 0, the origin, where mode 'A' draws the AGV
  s.type("A");
  const Csv empty = parse_csv(paths_csv(s.app()));
  ASSERT_EQ(s.app().scene().path_number, 1);
  ASSERT_EQ(empty.rows.size(), 2u);
  EXPECT_EQ(empty.rows[0][0] + "," + empty.rows[0][1], "0,0");
  EXPECT_EQ(empty.rows[1][0] + "," + empty.rows[1][1], "1,0");
  s.app().scene().path_number = 99;  // out-of-range counts are clamped, never read past the slots
  s.app().scene().paths[0].sample_count = 1000000;
  // A negative count gives one row, just as a count of zero does.
  s.app().scene().paths[5].sample_count = -7;
  const Csv csv = parse_csv(paths_csv(s.app()));
  // Slot 0 is cut to MAX_PATH_SAMPLES rows, and each of the other PATH_SLOTS - 1 slots gives only
  // its sample 0.
  EXPECT_EQ(csv.rows.size(), static_cast<std::size_t>(MAX_PATH_SAMPLES + PATH_SLOTS - 1));
}

// Every cell of the four tables in the order of the header, for rows 0..Nk of the current models.
void expect_tracks_equal(const AppState& app, const Csv& csv) {
  // Runs on through all the models, as the rows are ordered by model and then by table row.
  std::size_t at = 0;
  for (int q = 0; q < 3; ++q) {
    // This is -1 for a refused model, so the inner loop doesn't run and no row is expected for it.
    const int last = current_track_rows(app.scene().free_steps, q);
    for (int j = 0; j <= last; ++j, ++at) {
      ASSERT_LT(at, csv.rows.size());
      const auto& row = csv.rows[at];
      ASSERT_EQ(row.size(), 23u);
      ASSERT_EQ(to_int(row[0]), q + 1);
      ASSERT_EQ(to_int(row[1]), j);
      std::vector<double> want;
      for (double v : app.scene().tracks.reference_track[q][j]) want.push_back(v);
      for (double v : app.scene().tracks.vehicle_track[q][j]) want.push_back(v);
      for (double v : app.scene().tracks.wheel_track[q][j]) want.push_back(v);
      for (double v : app.scene().tracks.track_deviation[q][j]) want.push_back(v);
      // The first two cells are the model and row numbers, so table value c stands in cell c + 2.
      for (std::size_t c = 0; c < want.size(); ++c) {
        EXPECT_EQ(bits_of(row[2 + c]), bits_of(want[c])) << "model " << q + 1 << " row " << j << " col " << c;
      }
    }
  }
  // Rows left over, such as those of a refused model, show up here.
  EXPECT_EQ(at, csv.rows.size());
}

TEST(TracksCsv, ReadsBackToEveryCellOfTheDefaultScenesTables) {
  Scene s;
  const AppState& app = s.app();
  const Csv csv = parse_csv(tracks_csv(app));
  EXPECT_EQ(csv.header,
            "model,row,"
            "ref_distance,ref_heading,ref_x,ref_y,ref_phi,ref_kappa,"
            "veh_distance,veh_heading,veh_x,veh_y,veh_phi,veh_kappa,"
            "wheel_first,wheel_second,wheel_phi,"
            "dev_distance,dev_heading,dev_x,dev_y,dev_phi,dev_kappa");
  EXPECT_EQ(columns(csv.header), 2 + 6 + 6 + 3 + 6);
  std::size_t rows = 0;
  for (int q = 0; q < 3; ++q) {
    ASSERT_GT(app.scene().free_steps.count[q][3], 0);
    rows += app.scene().free_steps.count[q][3] + 1;
  }
  ASSERT_EQ(csv.rows.size(), rows);
  expect_tracks_equal(app, csv);
}

TEST(TracksCsv, RefusedPlanExportsOnlyTheModelsThatHoldIt) {
  Scene s;
  AppState& app = s.app();
  // Read before planning again, to prove below that the plan left model 3 alone.
  const int stale_total = app.scene().free_steps.count[2][3];  // model 3 of the default scene
  // 56 m to a reversed heading: model 1 fits in 2957 steps, model 2's longer arcs need more than 3000,
  // and model 3 keeps the default scene's total and tables.
  app.scene().P0 = {-28.0, 0.0, 0.0};
  app.scene().Pf = {28.0, 2.0, PI};
  CaptureConsole console;
  plan_free_space(app.scene(), console);
  ASSERT_LT(app.scene().free_steps.count[0][3], MAX_PATH_STEPS);
  ASSERT_GE(app.scene().free_steps.count[1][3], MAX_PATH_STEPS);
  // This total fits by itself, so only the refusal of model 2 keeps the old rows of model 3 out of
  // the export.
  ASSERT_EQ(app.scene().free_steps.count[2][3], stale_total);

  const Csv csv = parse_csv(tracks_csv(app));
  ASSERT_EQ(csv.rows.size(), static_cast<std::size_t>(app.scene().free_steps.count[0][3] + 1));
  for (const auto& row : csv.rows) ASSERT_EQ(to_int(row[0]), 1);
  expect_tracks_equal(app, csv);
}

}  // namespace
}  // namespace agv
