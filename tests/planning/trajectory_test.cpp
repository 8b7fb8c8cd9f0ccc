#include "planning/trajectory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <random>
#include <string>

#include "base/console.h"

namespace agv {
namespace {

const std::string LIMIT_LINE = "\n円弧－直線経路 時間刻み数Nk=3000>MAX=3000 設定し直し";
constexpr double STALE = -77.0;

// The tables are a few MB: one heap copy per test, filled with a marker so that untouched rows show.
class Discretize : public ::testing::Test {
 protected:
  void SetUp() override {
    tables = std::make_unique<TrajectoryTables>();
    for (int q = 0; q < 3; ++q) {
      for (auto& row : tables->reference_track[q]) row.fill(STALE);
      for (auto& row : tables->vehicle_track[q]) row.fill(STALE);
      for (auto& row : tables->wheel_track[q]) row.fill(STALE);
      for (auto& row : tables->track_deviation[q]) row.fill(STALE);
    }
  }

  // The console shows the line of where the discretisation stopped, as the app prints it.
  PlanStatus run(const Pose& s, const Pose& f) {
    start = s;
    const PlanStatus result = plan_free_space_path(s, f, path, steps);
    if (const std::optional<int> stopped = discretize_path(s, path, steps, *tables))
      console.print(track_limit_line(*stopped).view());
    return result;
  }

  bool untouched(int q, int row) const {
    for (double v : tables->reference_track[q][row])
      if (v != STALE) return false;
    for (double v : tables->vehicle_track[q][row])
      if (v != STALE) return false;
    for (double v : tables->wheel_track[q][row])
      if (v != STALE) return false;
    for (double v : tables->track_deviation[q][row])
      if (v != STALE) return false;
    return true;
  }

  double end_gap(int q, const Pose& f) const {
    const auto& last = tables->reference_track[q][steps.count[q][3]];
    return std::hypot(last[2] - f.x, last[3] - f.y);
  }

  std::unique_ptr<TrajectoryTables> tables;
  Pose start;
  FreeSpacePath path;
  FreePathSteps steps;
  CaptureConsole console;
};

TEST_F(Discretize, DefaultPosesFollowThePlan) {
  const Pose pf{6, 6, 0};
  ASSERT_EQ(run({-6, -6, 90 * DEG_FACTOR}, pf), PlanStatus::FITS);
  EXPECT_EQ(console.text(), "");
  ASSERT_EQ(steps.count[0][3], 855);  // rows 0 to 855
  EXPECT_LT(end_gap(0, pf), 1e-8);
  EXPECT_FALSE(untouched(0, 855));
  EXPECT_TRUE(untouched(0, 856));
  EXPECT_TRUE(untouched(1, 888));
  EXPECT_LT(std::fabs(std::remainder(tables->reference_track[0][855][1], 2 * std::numbers::pi)), 1e-8);
  // Model 2's slower reference takes longer but arrives at the same place.
  EXPECT_LT(end_gap(1, pf), 1e-6);
  EXPECT_NEAR(tables->reference_track[0][855][0], path.total_length, 1e-8);
  // Model 3 has model 1's plan and reference.
  for (int row = 0; row <= 855; ++row)
    EXPECT_EQ(tables->reference_track[2][row], tables->reference_track[0][row]);
}

TEST_F(Discretize, RowZeroHoldsTheStartAndTheFirstTargets) {
  const Pose p0{-6, -6, 90 * DEG_FACTOR};
  run(p0, {6, 6, 0});
  const double phi = path.path_steer_angle;  // right arcs first: the targets are negative
  for (int q = 0; q < 3; ++q) {
    const auto& ref = tables->reference_track[q][0];
    EXPECT_EQ(ref, (std::array<double, 6>{0, p0.theta, p0.x, p0.y, -phi, -1.0}));
    const auto& veh = tables->vehicle_track[q][0];
    // Model 1 takes the target steering at its first evaluation; the others start from 0.
    EXPECT_EQ(veh, (std::array<double, 6>{0, p0.theta, p0.x, p0.y, q == 0 ? -phi : 0.0, 0}));
    EXPECT_EQ(tables->wheel_track[q][0], (std::array<double, 3>{0, 0, veh[4]}));
  }
}

TEST_F(Discretize, TwoWheelVehicleColumnsEqualTheReference) {
  run({-6, -6, 90 * DEG_FACTOR}, {6, 6, 0});
  for (int row = 0; row <= steps.count[0][3]; ++row) {
    const auto& ref = tables->reference_track[0][row];
    const auto& veh = tables->vehicle_track[0][row];
    for (int c = 0; c < 5; ++c) EXPECT_EQ(veh[c], ref[c]) << "row " << row << " column " << c;
    for (int c = 0; c < 5; ++c) EXPECT_EQ(tables->track_deviation[0][row][c], 0.0);
  }
  // The targets of a row are those of the segment stepped from it: right arc, straight, right arc.
  const auto& at = tables->reference_track[0];
  const int c0 = steps.count[0][0];
  const int c1 = steps.count[0][1];
  EXPECT_EQ(at[c0 - 1][5], -1.0);
  EXPECT_EQ(at[c0][5], 0.0);
  EXPECT_EQ(at[c0 + c1 - 1][5], 0.0);
  EXPECT_EQ(at[c0 + c1][5], -1.0);
  EXPECT_EQ(at[steps.count[0][3]][5], -1.0);  // the last row keeps the last segment's
}

TEST_F(Discretize, SteeredVehiclesDeviateAndTheDeviationIsTheDifference) {
  run({-6, -6, 90 * DEG_FACTOR}, {6, 6, 0});
  for (int q : {1, 2}) {
    double largest = 0.0;
    for (int row = 0; row <= steps.count[q][3]; ++row) {
      for (int c = 0; c < 6; ++c) {
        EXPECT_EQ(tables->track_deviation[q][row][c],
                  tables->vehicle_track[q][row][c] - tables->reference_track[q][row][c]);
      }
      largest = std::max(largest,
                         std::hypot(tables->track_deviation[q][row][2], tables->track_deviation[q][row][3]));
    }
    EXPECT_GT(largest, 1e-3) << q;  // steering lag shows
    EXPECT_LT(largest, 1.0) << q;
  }
}

TEST_F(Discretize, NoStepsLeavesOnlyRowZero) {
  // Final pose on the start pose: every segment is shorter than STEP_EPSILON.
  const Pose p{2, 3, 0};
  run(p, p);
  for (int q = 0; q < 3; ++q) {
    ASSERT_EQ(steps.count[q][3], 0);
    EXPECT_FALSE(untouched(q, 0));
    EXPECT_TRUE(untouched(q, 1));
    EXPECT_EQ(tables->reference_track[q][0][4], path.kind[0] * path.steer_angle[0]);
    EXPECT_EQ(tables->reference_track[q][0][5], path.kind[0] * path.curvature[0]);
  }
  EXPECT_EQ(console.text(), "");
}

TEST_F(Discretize, TwoThousandNineHundredNinetyNineStepsFillEveryRow) {
  const Pose pf{59.98, 0, 0};
  ASSERT_EQ(run({0, 0, 0}, pf), PlanStatus::FITS);
  EXPECT_EQ(console.text(), "");
  for (int q = 0; q < 3; ++q) {
    ASSERT_EQ(steps.count[q][3], 2999);
    EXPECT_FALSE(untouched(q, 2999));
    EXPECT_LT(end_gap(q, pf), 1e-6);
  }
}

TEST_F(Discretize, ThreeThousandStepsStopAtTheLimit) {
  EXPECT_EQ(run({0, 0, 0}, {60, 0, 0}), PlanStatus::TOO_LONG);
  EXPECT_EQ(console.text(), LIMIT_LINE);
  // Model 1: the new row 0, older contents after it; the step into sample 3000 is not taken.
  EXPECT_EQ(tables->reference_track[0][0][2], 0.0);
  for (int row = 1; row < MAX_PATH_STEPS; ++row) ASSERT_TRUE(untouched(0, row)) << row;
  EXPECT_NEAR(tables->work[MAX_PATH_STEPS - 1][2], 59.98, 1e-6);
  for (int q : {1, 2}) {
    for (int row = 0; row < MAX_PATH_STEPS; ++row) ASSERT_TRUE(untouched(q, row)) << q << " " << row;
  }
}

TEST_F(Discretize, RefusalInTheSecondModelKeepsTheFirstComplete) {
  // A quarter turn and 58 m: model 2's slower arc needs 3011 steps, models 1 and 3 only 2978.
  const Pose pf{59, 1, 0};
  EXPECT_EQ(run({0, 0, HALF_PI}, pf), PlanStatus::TOO_LONG);
  EXPECT_EQ(console.text(), LIMIT_LINE);
  EXPECT_LT(end_gap(0, pf), 1e-6);
  EXPECT_TRUE(untouched(0, 2979));
  EXPECT_FALSE(untouched(1, 0));
  for (int row = 1; row < MAX_PATH_STEPS; ++row) ASSERT_TRUE(untouched(1, row)) << row;
  for (int row = 0; row < MAX_PATH_STEPS; ++row) ASSERT_TRUE(untouched(2, row)) << row;
}

TEST_F(Discretize, AcceptedPlansEndAtTheFinalPose) {
  std::mt19937_64 gen(4);
  auto unit = [&] { return static_cast<double>(gen() >> 11) * 0x1.0p-53; };
  auto coord = [&] { return -8.0 + 16.0 * unit(); };
  auto heading = [&] { return (static_cast<int>(gen() % 321) - 160) * (PI * 0.05); };
  int accepted = 0;
  for (int n = 0; n < 1000; ++n) {
    const Pose s{coord(), coord(), heading()};
    const Pose f{coord(), coord(), heading()};
    console.clear();
    if (run(s, f) == PlanStatus::TOO_LONG) continue;
    ++accepted;
    SCOPED_TRACE(n);
    EXPECT_EQ(console.text(), "");
    EXPECT_LT(end_gap(0, f), 0.03);
    EXPECT_LT(end_gap(1, f), 0.03);
    if (HasFailure()) break;
  }
  EXPECT_EQ(accepted, 1000);  // nothing in the field comes near 3000 steps
}

}  // namespace
}  // namespace agv
