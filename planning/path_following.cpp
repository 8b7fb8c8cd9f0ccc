#include "planning/path_following.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>

namespace agv {
namespace {

std::size_t at(int j) { return static_cast<std::size_t>(j); }

// steer_angle is atan(wheelbase * curvature), as set_reference computed it for the step.
SegmentTargets step_targets(double curvature, double steer_angle, double speed, double wheelbase) {
  SegmentTargets t;
  t.path_curvature = curvature;
  t.path_steer_angle = steer_angle;
  t.speed = speed;
  t.wheelbase = wheelbase;
  t.integrate_reference = false;  // the reference is the path's own sample at every row
  return t;
}

bool is_cusp(const TimedPath& path, int j) {
  return std::binary_search(path.cusps.begin(), path.cusps.end(), j);
}

// The curvature of the step from sample j to j + 1: its heading change over its length, so that the
// reference turns between the samples exactly as the path does (0 for a step of no length, and for the
// step into a cusp, where the heading reverses rather than turns).
double step_curvature(const TimedPath& path, int j) {
  const int last = static_cast<int>(path.poses.size()) - 1;
  if (j >= last) return j > 0 ? step_curvature(path, j - 1) : 0.0;
  const double ds = path.s[at(j + 1)] - path.s[at(j)];
  if (!(ds > 0.0) || is_cusp(path, j + 1)) return 0.0;
  return (path.poses[at(j + 1)].theta - path.poses[at(j)].theta) / ds;
}

// The reference columns 0..3 of state at sample j, and the targets of the step that starts there.
void set_reference(const TimedPath& path, int j, double wheelbase, MotionState& state) {
  const Pose& p = path.poses[at(j)];
  const double curvature = step_curvature(path, j);
  state[REF_DISTANCE] = path.s[at(j)];
  state[REF_HEADING] = p.theta;
  state[REF_X] = p.x;
  state[REF_Y] = p.y;
  state[CURVATURE_TARGET] = curvature;
  state[STEER_TARGET] = std::atan(wheelbase * curvature);
}

void write_row(const MotionState& s, int q, int row, TrackTables& out) {
  TrackRow& ref = out.reference_track[at(q)][at(row)];
  TrackRow& veh = out.vehicle_track[at(q)][at(row)];
  ref = {s[REF_DISTANCE], s[REF_HEADING], s[REF_X], s[REF_Y], s[STEER_TARGET], s[CURVATURE_TARGET]};
  veh = {s[VEH_DISTANCE], s[VEH_HEADING], s[VEH_X], s[VEH_Y], s[STEER_ANGLE], s[VEH_CURVATURE]};
  out.wheel_track[at(q)][at(row)] = {s[WHEEL_FIRST_TRAVEL], s[WHEEL_SECOND_TRAVEL], s[STEER_ANGLE]};
  for (int c = 0; c < TRACK_COLUMNS; ++c)
    out.track_deviation[at(q)][at(row)][at(c)] = veh[at(c)] - ref[at(c)];
}

// Model q + 1 along the path, rows 0..last of its tables.
void follow_model(const TimedPath& path, int last, double wheelbase, int q, TrackTables& out) {
  const int model = q + 1;
  MotionState state{};
  TrigMemo memo;
  const Pose& p0 = path.poses[0];
  state[VEH_HEADING] = p0.theta;
  state[VEH_X] = p0.x;
  state[VEH_Y] = p0.y;
  set_reference(path, 0, wheelbase, state);
  state[VEH_CURVATURE] = 0.0;
  write_row(state, q, 0, out);
  for (int j = 1; j <= last; ++j) {
    const double ds = path.s[at(j)] - path.s[at(j - 1)];
    const double dt = path.t[at(j)] - path.t[at(j - 1)];
    const double curvature = state[CURVATURE_TARGET];
    const double steer_angle = state[STEER_TARGET];
    const StepSplit split = split_duration(dt, TIME_STEP);
    if (split.n > 0 && ds > 0.0) {
      double speed = ds / dt;
      if (model == FRONT_STEER_FRONT_DRIVE) speed /= std::cos(steer_angle);
      const SegmentTargets targets = step_targets(curvature, steer_angle, speed, wheelbase);
      gill_steps(split.h, split.n, model, 1, targets, state, memo);
    }
    if (is_cusp(path, j)) {
      // Backing up from here: turn the vehicle with the reference and mirror its steering.
      state[VEH_HEADING] += path.poses[at(j)].theta - state[REF_HEADING];
      state[STEER_ANGLE] = -state[STEER_ANGLE];
      state[VEH_CURVATURE] = std::tan(state[STEER_ANGLE]) / wheelbase;
    }
    set_reference(path, j, wheelbase, state);
    write_row(state, q, j, out);
  }
}

}  // namespace

int follow_timed_path(const TimedPath& path, double wheelbase, TrackTables& out, JobPool* pool) {
  assert(path.poses.size() == path.s.size() && path.s.size() == path.t.size());
  assert(path.poses.size() <= static_cast<std::size_t>(MAX_PATH_STEPS));
  const std::size_t n = std::min({path.poses.size(), path.s.size(), path.t.size()});
  if (n == 0) return -1;
  const int last = static_cast<int>(n) - 1;
  const auto job = [&](int q) { follow_model(path, last, wheelbase, q, out); };
  if (pool != nullptr) {
    pool->run(VEHICLE_MODELS, job);
  } else {
    for (int q = 0; q < VEHICLE_MODELS; ++q) job(q);
  }
  return last;
}

}  // namespace agv
