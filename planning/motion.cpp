#include "planning/motion.h"

#include <cmath>

#include "base/constants.h"
#include "planning/free_space.h"

namespace agv {
namespace {

// Runge-Kutta-Gill coefficients as stored (not the exact 1 - 1/sqrt2, 1 + 1/sqrt2, 1/6).
constexpr double GILL_HALF = 0.5;
constexpr double GILL_THREE = 3.0;
constexpr double GILL_A = 0.292893219;
constexpr double GILL_B = 1.70710678;
constexpr double GILL_TWO = 2.0;
constexpr double GILL_SIXTH = 0.16666667;

constexpr int INTEGRATED = 11;  // components 0..10; 11 and 12 are carried, 13 is derived

double steering_rate(double phi, double phi_ref) {
  const double e = phi - phi_ref;
  if (e > 0) return -STEER_RATE_MAX;
  if (e < 0) return STEER_RATE_MAX;
  return 0.0;
}

double two_wheel_differential(int i, MotionState& s) {
  const double v = REFERENCE_SPEED;
  const double b = WHEEL_TREAD;
  const double kappa_ref = s[12];
  switch (i) {
    case 0:
      return v;
    case 1:
      return v * kappa_ref;
    case 2:
      return v * std::cos(s[1]);
    case 3:
      return v * std::sin(s[1]);
    case 4:
      return v;
    case 5:
      return v * kappa_ref;
    case 6:
      return v * std::cos(s[5]);
    case 7:
      return v * std::sin(s[5]);
    case 8:
      return v * (1.0 - b * kappa_ref / 2.0);
    case 9:
      return v * (1.0 + b * kappa_ref / 2.0);
    default:
      // No steering dynamics: the vehicle takes the target at once.
      s[10] = s[11];
      return 0.0;
  }
}

double front_steer_front_drive(int i, const MotionState& s) {
  const double v = REFERENCE_SPEED;
  const double l = TURNING_RADIUS;
  const double phi_ref = s[11];
  const double phi = s[10];
  switch (i) {
    case 0:
      return v * std::cos(phi_ref);
    case 1:
      return v * std::sin(phi_ref) / l;
    case 2:
      return v * std::cos(phi_ref) * std::cos(s[1]);
    case 3:
      return v * std::cos(phi_ref) * std::sin(s[1]);
    case 4:
      return v * std::cos(phi);
    case 5:
      return v * std::sin(phi) / l;
    case 6:
      return v * std::cos(phi) * std::cos(s[5]);
    case 7:
      return v * std::cos(phi) * std::sin(s[5]);
    case 8:
      return v * std::cos(phi);
    case 9:
      return v;
    default:
      return steering_rate(phi, phi_ref);
  }
}

double front_steer_rear_drive(int i, const MotionState& s) {
  const double v = REFERENCE_SPEED;
  const double l = TURNING_RADIUS;
  const double kappa_ref = s[12];
  const double phi = s[10];
  switch (i) {
    case 0:
      return v;
    case 1:
      return v * kappa_ref;
    case 2:
      return v * std::cos(s[1]);
    case 3:
      return v * std::sin(s[1]);
    case 4:
      return v;
    case 5:
      return v * std::tan(phi) / l;
    case 6:
      return v * std::cos(s[5]);
    case 7:
      return v * std::sin(s[5]);
    case 8:
      return v;
    case 9:
      return v;
    default:
      return steering_rate(phi, s[11]);
  }
}

}  // namespace

double compute_motion_derivative(int i, int model, int kind, const SegmentTargets& targets,
                                 MotionState& state) {
  state[11] = kind * targets.path_steer_angle;
  state[12] = kind * targets.path_curvature;
  switch (model) {
    case TWO_WHEEL_DIFFERENTIAL:
      return two_wheel_differential(i, state);
    case FRONT_STEER_FRONT_DRIVE:
      return front_steer_front_drive(i, state);
    default:
      return front_steer_rear_drive(i, state);
  }
}

void gill_step(double h, int model, int kind, const SegmentTargets& targets, MotionState& in,
               MotionState& out) {
  // Stage buffers live on the stack: the step stays re-entrant and nothing is shared between calls.
  std::array<double, INTEGRATED> k{};
  std::array<double, INTEGRATED> q{};
  MotionState y1{};
  MotionState y2{};
  MotionState y3{};

  for (int i = 0; i < INTEGRATED; ++i) k[i] = h * compute_motion_derivative(i, model, kind, targets, in);
  for (int i = 0; i < INTEGRATED; ++i) {
    y1[i] = in[i] + GILL_HALF * k[i];
    q[i] = GILL_THREE * (GILL_HALF * k[i]) - GILL_HALF * k[i];
  }
  y1[11] = in[11];
  y1[12] = in[12];

  for (int i = 0; i < INTEGRATED; ++i) k[i] = h * compute_motion_derivative(i, model, kind, targets, y1);
  for (int i = 0; i < INTEGRATED; ++i) {
    const double r = (k[i] - q[i]) * GILL_A;
    y2[i] = y1[i] + r;
    q[i] = (GILL_THREE * r + q[i]) - GILL_A * k[i];
  }
  y2[11] = y1[11];
  y2[12] = y1[12];

  for (int i = 0; i < INTEGRATED; ++i) k[i] = h * compute_motion_derivative(i, model, kind, targets, y2);
  for (int i = 0; i < INTEGRATED; ++i) {
    const double r = (k[i] - q[i]) * GILL_B;
    y3[i] = y2[i] + r;
    q[i] = (GILL_THREE * r + q[i]) - GILL_B * k[i];
  }
  y3[11] = y2[11];
  y3[12] = y2[12];

  for (int i = 0; i < INTEGRATED; ++i) k[i] = h * compute_motion_derivative(i, model, kind, targets, y3);
  for (int i = 0; i < INTEGRATED; ++i) {
    const double r = (k[i] - GILL_TWO * q[i]) * GILL_SIXTH;
    out[i] = y3[i] + r;
  }
  out[11] = y3[11];
  out[12] = y3[12];
  out[13] = std::tan(out[10]) / TURNING_RADIUS;
}

}  // namespace agv
