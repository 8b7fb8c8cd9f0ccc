#include "planning/trajectory.h"

#include <cstdio>

namespace agv {
namespace {

constexpr const char* LIMIT_FORMAT = "\n円弧－直線経路 時間刻み数Nk=%d>MAX=%d 設定し直し";

void print_limit(Console& console, int k) {
  char line[160];
  const int n = std::snprintf(line, sizeof line, LIMIT_FORMAT, k, MAX_PATH_STEPS);
  if (n > 0) console.print(line);
}

}  // namespace

void discretize_path(const Pose& start, const FreeSpacePath& path, const FreePathSteps& steps,
                     TrajectoryTables& tables, Console& console) {
  const SegmentTargets targets{path.path_steer_angle, path.path_curvature};
  auto& work = tables.work;

  for (int q = 0; q < 3; ++q) {
    const int model = q + 1;
    auto& ref = tables.reference_track[q];
    auto& veh = tables.vehicle_track[q];
    auto& wheel = tables.wheel_track[q];

    ref[0] = {0.0, start.theta, start.x, start.y, 0.0, path.kind[0] * path.curvature[0]};
    veh[0] = {0.0, start.theta, start.x, start.y, 0.0, 0.0};
    wheel[0] = {0.0, 0.0, 0.0};

    MotionState& s0 = work[0];
    for (int c = 0; c < 4; ++c) {
      s0[c] = ref[0][c];
      s0[4 + c] = veh[0][c];
    }
    for (int c = 0; c < 3; ++c) s0[8 + c] = wheel[0][c];
    s0[11] = path.kind[0] * path.steer_angle[0];
    s0[12] = ref[0][5];
    s0[13] = veh[0][5];

    int base = 0;
    for (int i = 0; i < 3; ++i) {
      const int n = steps.count[q][i];
      for (int j = 1; j <= n; ++j) {
        const int k = base + j;
        if (k >= MAX_PATH_STEPS) {
          // The step into sample k is not taken: the working rows end at MAX_PATH_STEPS - 1.
          print_limit(console, k);
          return;
        }
        gill_step(steps.step[q][i], model, path.kind[i], targets, work[k - 1], work[k]);
      }
      base += n;
    }

    // base is the sum the plan totals into count[q][3]; it alone bounds the rows actually stepped.
    for (int row = 0; row <= base; ++row) {
      const MotionState& s = work[row];
      ref[row] = {s[0], s[1], s[2], s[3], s[11], s[12]};
      veh[row] = {s[4], s[5], s[6], s[7], s[10], s[13]};
      wheel[row] = {s[8], s[9], s[10]};
      for (int c = 0; c < 6; ++c) tables.track_deviation[q][row][c] = veh[row][c] - ref[row][c];
    }
  }
}

}  // namespace agv
