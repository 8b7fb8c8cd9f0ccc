// Three kinematic vehicle models and the Runge-Kutta-Gill step that advances them along one segment.
#pragma once

#include <array>

namespace agv {

inline constexpr int MOTION_COMPONENTS = 14;
using MotionState = std::array<double, MOTION_COMPONENTS>;

enum VehicleModel : int {
  TWO_WHEEL_DIFFERENTIAL = 1,
  FRONT_STEER_FRONT_DRIVE = 2,
  FRONT_STEER_REAR_DRIVE = 3,
};

inline constexpr double WHEEL_TREAD = 1.0;
inline constexpr double STEER_RATE_MAX = 2.0;

// Segment targets: phi_ref = kind * steer_angle, kappa_ref = kind * curvature.
struct SegmentTargets {
  double path_steer_angle = 0.0;
  double path_curvature = 0.0;
};

// Time derivative of component i (0..10). Writes components 11 and 12 of state first; for model 1 and
// i = 10 it also sets component 10 to the target and returns 0.
double compute_motion_derivative(int i, int model, int kind, const SegmentTargets& targets,
                                 MotionState& state);

// Advances in by h seconds into out (all 14 components); in's components 11 and 12 are rewritten.
void gill_step(double h, int model, int kind, const SegmentTargets& targets, MotionState& in,
               MotionState& out);

}  // namespace agv
