/*
 * Steps each vehicle model along the path's three segments and turns the resulting states into its
 * track, wheel and deviation tables. All models share one array of working states, where each step
 * reads the row before and writes the next. Rows are copied out only once a model has finished, so
 * a stop at the row limit leaves that model with a new row 0 above older rows, and later models
 * untouched. The step counts alone then tell which tables are current.
 */
#include "planning/trajectory.h"

#include <algorithm>
#include <cassert>
#include <cstdio>

namespace agv {
namespace {

constexpr const char* LIMIT_FORMAT = "\n円弧－直線経路 時間刻み数Nk=%d>MAX=%d 設定し直し";

}  // namespace

TrackLimitLine track_limit_line(int k) {
  TrackLimitLine line;
  const int n = std::snprintf(line.text.data(), line.text.size(), LIMIT_FORMAT, k, MAX_PATH_STEPS);
  // snprintf returns the untruncated length, so it is capped at 159, the characters that fit
  // before the terminator; an error gives an empty line.
  line.size = n > 0 ? std::min(static_cast<std::size_t>(n), line.text.size() - 1) : 0;
  return line;
}

std::optional<int> discretize_path(const Pose& start, const FreeSpacePath& path, const FreePathSteps& steps,
                                   TrajectoryTables& tables) {
  const SegmentTargets targets{path.path_steer_angle, path.path_curvature, REFERENCE_SPEED, path.wheelbase};
  auto& work = tables.work;

  for (int q = 0; q < VEHICLE_MODELS; ++q) {
    const int model = q + 1;
    auto& ref = tables.reference_track[q];
    auto& veh = tables.vehicle_track[q];
    auto& wheel = tables.wheel_track[q];

    ref[0] = {0.0, start.theta, start.x, start.y, 0.0, path.kind[0] * path.curvature[0]};
    veh[0] = {0.0, start.theta, start.x, start.y, 0.0, 0.0};
    wheel[0] = {0.0, 0.0, 0.0};

    // The state carries distance, heading and position of both in the tables' column order.
    MotionState& s0 = work[0];
    for (int c = TRACK_DISTANCE; c <= TRACK_Y; ++c) {
      s0[REF_DISTANCE + c] = ref[0][c];
      s0[VEH_DISTANCE + c] = veh[0][c];
    }
    s0[WHEEL_FIRST_TRAVEL] = wheel[0][WHEEL_FIRST];
    s0[WHEEL_SECOND_TRAVEL] = wheel[0][WHEEL_SECOND];
    s0[STEER_ANGLE] = wheel[0][WHEEL_PHI];
    // The copy loop below includes row 0, so this target replaces the 0.0 first put in ref[0]'s
    // phi column.
    s0[STEER_TARGET] = path.kind[0] * path.steer_angle[0];
    s0[CURVATURE_TARGET] = ref[0][TRACK_KAPPA];
    s0[VEH_CURVATURE] = veh[0][TRACK_KAPPA];

    TrigMemo memo;
    int base = 0;
    for (int i = 0; i < 3; ++i) {
      const int n = steps.count[q][i];
      for (int j = 1; j <= n; ++j) {
        // Rows run on across segments: with counts 10, 20 and 5, the second segment starts at k =
        // 11 from work[10], and the last row is 35.
        const int k = base + j;
        if (k >= MAX_PATH_STEPS) {
          // The step into sample k is not taken: the working rows end at MAX_PATH_STEPS - 1.
          return k;
        }
        gill_step(steps.step[q][i], model, path.kind[i], targets, work[k - 1], work[k], memo);
      }
      base += n;
    }

    // base is the sum the plan totals into count[q][STEP_TOTAL]; it alone bounds the rows actually stepped.
    for (int row = 0; row <= base; ++row) {
      const MotionState& s = work[row];
      ref[row] = {s[REF_DISTANCE], s[REF_HEADING], s[REF_X], s[REF_Y], s[STEER_TARGET], s[CURVATURE_TARGET]};
      veh[row] = {s[VEH_DISTANCE], s[VEH_HEADING], s[VEH_X], s[VEH_Y], s[STEER_ANGLE], s[VEH_CURVATURE]};
      wheel[row] = {s[WHEEL_FIRST_TRAVEL], s[WHEEL_SECOND_TRAVEL], s[STEER_ANGLE]};
      for (int c = 0; c < TRACK_COLUMNS; ++c) tables.track_deviation[q][row][c] = veh[row][c] - ref[row][c];
    }
  }
  return std::nullopt;
}

int current_track_rows(const FreePathSteps& steps, int q) {
  assert(q >= 0 && q < VEHICLE_MODELS);
  // With totals 100, MAX_PATH_STEPS and 50, model 0 gives 100 and both others -1.
  for (int p = 0; p <= q; ++p) {
    const int nk = steps.count[p][STEP_TOTAL];
    if (nk < 0 || nk >= MAX_PATH_STEPS) return -1;
  }
  return steps.count[q][STEP_TOTAL];
}

}  // namespace agv
