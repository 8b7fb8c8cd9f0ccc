// Three kinematic vehicle models and the Runge-Kutta-Gill step that advances them along one segment.
#pragma once

#include <array>
#include <cstdint>

#include "base/vehicle_profile.h"
#include "planning/free_space.h"

namespace agv {

// Components of a MotionState: the reference point and the vehicle (travelled distance, heading,
// position), the two wheels' travel and the steering angle phi (integrated, 0..10), the segment's targets
// phi_ref and kappa_ref (carried, 11 and 12) and the vehicle's curvature (derived from phi, 13).
enum MotionComponent : int {
  REF_DISTANCE,
  REF_HEADING,
  REF_X,
  REF_Y,
  VEH_DISTANCE,
  VEH_HEADING,
  VEH_X,
  VEH_Y,
  WHEEL_FIRST_TRAVEL,
  WHEEL_SECOND_TRAVEL,
  STEER_ANGLE,
  STEER_TARGET,
  CURVATURE_TARGET,
  VEH_CURVATURE,
  MOTION_COMPONENTS,
};
using MotionState = std::array<double, MOTION_COMPONENTS>;

enum VehicleModel : int {
  TWO_WHEEL_DIFFERENTIAL = 1,
  FRONT_STEER_FRONT_DRIVE = 2,
  FRONT_STEER_REAR_DRIVE = 3,
};
// Tables per model are indexed by model index q = model - 1.
inline constexpr int VEHICLE_MODELS = 3;

inline constexpr double WHEEL_TREAD = 1.0;
inline constexpr double STEER_RATE_MAX = 2.0;

// Runge-Kutta-Gill coefficients as stored (not the exact 1 - 1/sqrt2, 1 + 1/sqrt2, 1/6).
inline constexpr double GILL_HALF = 0.5;
inline constexpr double GILL_THREE = 3.0;
inline constexpr double GILL_A = 0.292893219;
inline constexpr double GILL_B = 1.70710678;
inline constexpr double GILL_TWO = 2.0;
inline constexpr double GILL_SIXTH = 0.16666667;

// Segment targets: phi_ref = kind * steer_angle, kappa_ref = kind * curvature; the speed v the models
// drive at and the front-steer models' wheelbase l. The defaults are the free-space path's.
struct SegmentTargets {
  double path_steer_angle = 0.0;
  double path_curvature = 0.0;
  double speed = REFERENCE_SPEED;        // m/s
  double wheelbase = DEFAULT_WHEELBASE;  // m
  // Off, components 0..3 (the reference) are carried unchanged: none of the vehicle's depends on them,
  // so the vehicle's get the same bits, at less cost, where the reference is known without integrating.
  bool integrate_reference = true;
};

// Time derivative of component i (0..10). Writes STEER_TARGET and CURVATURE_TARGET of state first; for
// model 1 and i = STEER_ANGLE it also sets the steering angle to its target and returns 0.
double compute_motion_derivative(int i, int model, int kind, const SegmentTargets& targets,
                                 MotionState& state);

// The sine and cosine of the vehicle's heading and of the steering angle, and the tangent of the steering
// angle, last evaluated, with the bits of their arguments. Along a straight or a steady turn the same
// arguments come back stage after stage and step after step; a pure function of the same bits gives the
// same bits, so they are evaluated once. Empty (has_* false) at the start of each model's run.
struct TrigMemo {
  bool has_heading = false;
  std::uint64_t heading_bits = 0;
  double sin_heading = 0.0;
  double cos_heading = 0.0;
  bool has_phi = false;
  std::uint64_t phi_bits = 0;
  double sin_phi = 0.0;
  double cos_phi = 0.0;
  bool has_tan = false;
  std::uint64_t tan_bits = 0;
  double tan_phi = 0.0;
};

// Advances in by h seconds into out (every component); in's targets are rewritten.
void gill_step(double h, int model, int kind, const SegmentTargets& targets, MotionState& in,
               MotionState& out);
// The same step, the same bits, with the evaluations of memo reused and kept for the next step of the
// same model.
void gill_step(double h, int model, int kind, const SegmentTargets& targets, MotionState& in,
               MotionState& out, TrigMemo& memo);

// d phi / dt of the steered models: full rate toward the target, 0 on it.
double steering_rate(double phi, double phi_ref);

// One component through a Gill step, given its stages' derivatives (times h) in turn: y holds the
// stage's value, after stage4 the step's result, by gill_step's operations in its order.
struct GillComponent {
  double y = 0.0;
  double q = 0.0;
  void stage1(double k) {
    const double half = GILL_HALF * k;
    y = y + half;
    q = GILL_THREE * half - half;
  }
  void stage2(double k) {
    const double r = (k - q) * GILL_A;
    y = y + r;
    q = (GILL_THREE * r + q) - GILL_A * k;
  }
  void stage3(double k) {
    const double r = (k - q) * GILL_B;
    y = y + r;
    q = (GILL_THREE * r + q) - GILL_B * k;
  }
  void stage4(double k) { y = y + (k - GILL_TWO * q) * GILL_SIXTH; }
};

// What the four stages of a Gill step add to a component with stage derivatives (times h) k1..k4: the
// stages' values are y, y + c[0], (y + c[0]) + c[1], ... and the step's result adds c[3] last, the bits
// of GillComponent. The increments depend on the derivatives alone, so they can be formed apart from
// the sum.
using GillIncrements = std::array<double, 4>;
inline GillIncrements gill_increments(double k1, double k2, double k3, double k4) {
  const double half = GILL_HALF * k1;
  double q = GILL_THREE * half - half;
  GillIncrements c{};
  c[0] = half;
  double r = (k2 - q) * GILL_A;
  c[1] = r;
  q = (GILL_THREE * r + q) - GILL_A * k2;
  r = (k3 - q) * GILL_B;
  c[2] = r;
  q = (GILL_THREE * r + q) - GILL_B * k3;
  c[3] = (k4 - GILL_TWO * q) * GILL_SIXTH;
  return c;
}
// A component whose derivative is k at every stage.
inline GillIncrements fixed_increments(double k) { return gill_increments(k, k, k, k); }
inline double add_increments(double y, const GillIncrements& c) {
  return (((y + c[0]) + c[1]) + c[2]) + c[3];
}

// n steps of h under the same targets with the reference carried (integrate_reference off), in place:
// the bits of n gill_steps, each step's out the next one's in, at a fraction of their cost. The stages'
// values are formed per component, those whose derivative is the same at every stage (the distance and
// wheel travels at a fixed speed, model 1's heading and steering) summed from constants per call.
void gill_steps(double h, int n, int model, int kind, const SegmentTargets& targets, MotionState& state,
                TrigMemo& memo);

}  // namespace agv
