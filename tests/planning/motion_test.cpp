#include "planning/motion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "base/constants.h"
#include "base/vehicle_profile.h"

namespace agv {
namespace {

constexpr double H = 0.02;

SegmentTargets targets_for_radius(double R) { return {std::atan2(DEFAULT_WHEELBASE, R), 1.0 / R}; }

MotionState start_state(double x, double y, double theta, double phi = 0.0) {
  MotionState s{};
  s[1] = s[5] = theta;
  s[2] = s[6] = x;
  s[3] = s[7] = y;
  s[10] = phi;
  return s;
}

TEST(MotionDerivative, EveryEvaluationWritesTheSegmentTargets) {
  const SegmentTargets t = targets_for_radius(2.0);
  for (int model : {1, 2, 3}) {
    for (int kind : {-1, 0, 1}) {
      for (int i = 0; i <= 9; ++i) {
        MotionState s = start_state(1, 2, 0.3, 0.1);
        s[11] = s[12] = 99.0;
        compute_motion_derivative(i, model, kind, t, s);
        EXPECT_EQ(s[11], kind * t.path_steer_angle);
        EXPECT_EQ(s[12], kind * t.path_curvature);
        EXPECT_EQ(s[10], 0.1) << "only model 1's steering derivative sets the steering";
      }
    }
  }
  MotionState s = start_state(0, 0, 0, 0.4);
  EXPECT_EQ(compute_motion_derivative(10, TWO_WHEEL_DIFFERENTIAL, -1, t, s), 0.0);
  EXPECT_EQ(s[10], -t.path_steer_angle);
}

TEST(MotionDerivative, SteeringSlewsAtFullRateTowardTheTarget) {
  const SegmentTargets t = targets_for_radius(1.0);
  struct Case {
    double phi;
    int kind;
    double rate;
  };
  const double target = std::atan2(1.0, 1.0);
  const Case cases[] = {
      {0.0, 1, STEER_RATE_MAX},  {0.0, -1, -STEER_RATE_MAX}, {0.3, 0, -STEER_RATE_MAX},
      {-0.3, 0, STEER_RATE_MAX}, {target, 1, 0.0},           {1.0, 1, -STEER_RATE_MAX},
  };
  for (int model : {FRONT_STEER_FRONT_DRIVE, FRONT_STEER_REAR_DRIVE}) {
    for (const Case& c : cases) {
      MotionState s = start_state(0, 0, 0, c.phi);
      EXPECT_EQ(compute_motion_derivative(10, model, c.kind, t, s), c.rate) << model << " phi " << c.phi;
    }
  }
}

TEST(GillStep, TwoWheelVehicleRepeatsTheReference) {
  struct Case {
    int kind;
    double R;
  };
  const Case cases[] = {{1, 1.0}, {-1, 1.0}, {0, 1.0}, {1, 3.7}, {-1, 12.0}};
  for (const Case& c : cases) {
    const SegmentTargets t = targets_for_radius(c.R);
    MotionState in = start_state(-6, -6, 1.2);
    MotionState out{};
    for (int j = 0; j < 60; ++j) {
      gill_step(H, TWO_WHEEL_DIFFERENTIAL, c.kind, t, in, out);
      for (int k = 0; k < 4; ++k) EXPECT_EQ(out[4 + k], out[k]) << "component " << 4 + k;
      EXPECT_EQ(out[10], c.kind * t.path_steer_angle);
      EXPECT_EQ(in[10], c.kind * t.path_steer_angle);  // the first stage set the steering of in
      EXPECT_EQ(out[11], c.kind * t.path_steer_angle);
      EXPECT_EQ(out[12], c.kind * t.path_curvature);
      EXPECT_NEAR(out[13], c.kind / c.R, 1e-15);
      in = out;
    }
    // Wheels: the outer one runs ahead by the tread times the heading change.
    EXPECT_NEAR(out[9] - out[8], WHEEL_TREAD * (out[1] - 1.2), 1e-9);
    EXPECT_NEAR(out[8] + out[9], 2 * out[0], 1e-9);
  }
}

TEST(GillStep, ArcsOfEveryModelKeepTheirRadius) {
  // Model 2's reference point runs at cos(phi) and turns at sin(phi) / l, so it too circles on R.
  for (int model : {1, 2, 3}) {
    for (double R : {1.0, 2.5}) {
      const SegmentTargets t = targets_for_radius(R);
      MotionState in = start_state(0, 0, 0);
      MotionState out{};
      const double cx = 0.0, cy = R;  // left turn from the origin heading +x
      for (int j = 0; j < 400; ++j) {
        gill_step(H, model, 1, t, in, out);
        in = out;
        EXPECT_NEAR(std::hypot(out[2] - cx, out[3] - cy), R, 1e-8) << model << " R " << R << " step " << j;
      }
      const double speed = model == 2 ? std::cos(t.path_steer_angle) : 1.0;
      EXPECT_NEAR(out[0], 400 * H * speed, 1e-6);
      EXPECT_NEAR(out[1], out[0] / R, 1e-6);
    }
  }
}

TEST(GillStep, RearDriveReachesTheSteeringTargetAfterAbout039Seconds) {
  const SegmentTargets t = targets_for_radius(1.0);
  const double target = t.path_steer_angle;
  EXPECT_NEAR(target, 0.785398, 1e-6);
  MotionState in = start_state(0, 0, 0);
  MotionState out{};
  int reached = 0;
  for (int j = 1; j <= 100; ++j) {
    gill_step(H, FRONT_STEER_REAR_DRIVE, 1, t, in, out);
    if (reached == 0 && out[10] >= target) reached = j;
    if (reached == 0) {
      EXPECT_NEAR(out[10], STEER_RATE_MAX * H * j, 1e-9);  // full rate until there
    } else {
      EXPECT_NEAR(out[10], target, STEER_RATE_MAX * H) << j;  // then it chatters around it
    }
    in = out;
  }
  // target / 2.0 rad/s = 0.3927 s falls in the 20th step.
  EXPECT_EQ(reached, 20);
  EXPECT_LT((reached - 1) * H, target / STEER_RATE_MAX);
  EXPECT_GE(reached * H, target / STEER_RATE_MAX);
}

TEST(GillStep, StraightSegmentSteersBack) {
  const SegmentTargets t = targets_for_radius(1.0);
  for (int model : {FRONT_STEER_FRONT_DRIVE, FRONT_STEER_REAR_DRIVE}) {
    MotionState in = start_state(0, 0, 0, 0.3);
    MotionState out{};
    gill_step(H, model, 0, t, in, out);
    EXPECT_NEAR(out[10], 0.3 - STEER_RATE_MAX * H, 1e-9);
    EXPECT_EQ(out[11], 0.0);
    EXPECT_EQ(out[12], 0.0);
    EXPECT_EQ(out[13], std::tan(out[10]) / DEFAULT_WHEELBASE);
    // The reference runs straight on; the vehicle swings left while its wheels are still turned.
    EXPECT_NEAR(out[2], H, 1e-9);
    EXPECT_EQ(out[3], 0.0);
    EXPECT_GT(out[5], 0.0);
  }
}

TEST(GillStep, UsesTheStoredCoefficients) {
  // With the exact 1/6 and 1 -+ 1/sqrt2 a constant rate would be integrated exactly; the stored decimals
  // lose about 3.3e-10 of every step.
  MotionState in = start_state(0, 0, 0);
  MotionState out{};
  gill_step(H, FRONT_STEER_REAR_DRIVE, 1, targets_for_radius(1.0), in, out);
  const double relative = out[10] / (STEER_RATE_MAX * H) - 1.0;
  EXPECT_LT(relative, -1e-10);
  EXPECT_GT(relative, -1e-9);
}

TEST(GillStep, IntegratesCurvedMotionToHighOrder) {
  // A quarter turn on R = 1 in 79 steps ends within rounding of the exact point (1, 1).
  const SegmentTargets t = targets_for_radius(1.0);
  const int n = 79;
  const double h = HALF_PI / n;
  MotionState in = start_state(0, 0, 0);
  MotionState out{};
  for (int j = 0; j < n; ++j) {
    gill_step(h, FRONT_STEER_REAR_DRIVE, 1, t, in, out);
    in = out;
  }
  EXPECT_NEAR(out[1], HALF_PI, 1e-8);
  EXPECT_NEAR(out[2], 1.0, 1e-8);
  EXPECT_NEAR(out[3], 1.0, 1e-8);
}

// The step as the design writes it: every component's derivative evaluated on its own, in order.
void plain_gill_step(double h, int model, int kind, const SegmentTargets& t, MotionState& in,
                     MotionState& out) {
  constexpr int N = 11;
  std::array<double, N> k{}, q{};
  MotionState y1{}, y2{}, y3{};
  for (int i = 0; i < N; ++i) k[i] = h * compute_motion_derivative(i, model, kind, t, in);
  for (int i = 0; i < N; ++i) {
    y1[i] = in[i] + 0.5 * k[i];
    q[i] = 3.0 * (0.5 * k[i]) - 0.5 * k[i];
  }
  y1[11] = in[11];
  y1[12] = in[12];
  for (int i = 0; i < N; ++i) k[i] = h * compute_motion_derivative(i, model, kind, t, y1);
  for (int i = 0; i < N; ++i) {
    const double r = (k[i] - q[i]) * 0.292893219;
    y2[i] = y1[i] + r;
    q[i] = (3.0 * r + q[i]) - 0.292893219 * k[i];
  }
  y2[11] = y1[11];
  y2[12] = y1[12];
  for (int i = 0; i < N; ++i) k[i] = h * compute_motion_derivative(i, model, kind, t, y2);
  for (int i = 0; i < N; ++i) {
    const double r = (k[i] - q[i]) * 1.70710678;
    y3[i] = y2[i] + r;
    q[i] = (3.0 * r + q[i]) - 1.70710678 * k[i];
  }
  y3[11] = y2[11];
  y3[12] = y2[12];
  for (int i = 0; i < N; ++i) k[i] = h * compute_motion_derivative(i, model, kind, t, y3);
  for (int i = 0; i < N; ++i) out[i] = y3[i] + (k[i] - 2.0 * q[i]) * 0.16666667;
  out[11] = y3[11];
  out[12] = y3[12];
  out[13] = std::tan(out[10]) / t.wheelbase;
}

// The step evaluates all components of a stage at once; it must give the bits of the plain step, the
// design's speed and wheelbase or others.
TEST(GillStep, GivesTheBitsOfThePlainStep) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-3.0, 3.0);
  for (int trial = 0; trial < 3000; ++trial) {
    SegmentTargets t = targets_for_radius(0.3 + std::fabs(u(rng)));
    if (trial % 2) {
      t.speed = 0.05 + std::fabs(u(rng));
      t.wheelbase = 0.3 + std::fabs(u(rng));
    }
    const int model = 1 + trial % 3;
    const int kind = trial % 5 == 0 ? 0 : (trial % 4 < 2 ? 1 : -1);
    const double h = 0.001 + std::fabs(u(rng)) / 10;
    MotionState a{};
    for (double& c : a) c = u(rng);
    const MotionState start = a;
    MotionState b = a;
    MotionState out_a{}, out_b{};
    gill_step(h, model, kind, t, a, out_a);
    plain_gill_step(h, model, kind, t, b, out_b);
    ASSERT_EQ(std::memcmp(out_a.data(), out_b.data(), sizeof out_a), 0) << trial;
    ASSERT_EQ(std::memcmp(a.data(), b.data(), sizeof a), 0) << trial;
    // Without the reference: the vehicle's components the same, the reference's carried as they were.
    MotionState c = start;
    MotionState out_c{};
    SegmentTargets vehicle_only = t;
    vehicle_only.integrate_reference = false;
    gill_step(h, model, kind, vehicle_only, c, out_c);
    for (int i = 0; i < 4; ++i) ASSERT_EQ(out_c[i], start[i]) << trial;
    ASSERT_EQ(std::memcmp(out_c.data() + 4, out_b.data() + 4, sizeof(double) * 10), 0) << trial;
  }
}

// Several steps at once under the same targets, the reference carried: the bits of the single steps,
// on random states and on the cases where a shortcut could differ (the steering at its target or a hair
// off it, signed zeros, a straight), with one memo kept across all of them as the path follower keeps
// it.
TEST(GillSteps, GiveTheBitsOfTheSingleSteps) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(-3.0, 3.0);
  TrigMemo memo;
  for (int trial = 0; trial < 6000; ++trial) {
    SegmentTargets t = targets_for_radius(0.3 + std::fabs(u(rng)));
    t.integrate_reference = false;
    if (trial % 2) {
      t.speed = 0.05 + std::fabs(u(rng));
      t.wheelbase = 0.3 + std::fabs(u(rng));
    }
    if (trial % 7 == 0) t.path_steer_angle = t.path_curvature = trial % 14 == 0 ? 0.0 : -0.0;
    const int model = 1 + trial % 3;
    const int kind = trial % 5 == 0 ? 0 : (trial % 4 < 2 ? 1 : -1);
    const double h = 0.001 + std::fabs(u(rng)) / 10;
    const int n = 1 + trial % 6;
    MotionState a{};
    for (double& c : a) c = u(rng);
    switch (trial % 9) {
      case 1:
        a[STEER_ANGLE] = kind * t.path_steer_angle;
        break;
      case 2:
        a[STEER_ANGLE] = std::nextafter(kind * t.path_steer_angle, 9.0);
        break;
      case 3:
        a[REF_HEADING] = a[VEH_HEADING] = a[VEH_X] = a[REF_X] = -0.0;
        a[STEER_ANGLE] = 0.0;
        break;
      default:
        break;
    }
    MotionState b = a;
    for (int k = 0; k < n; ++k) {
      MotionState out{};
      gill_step(h, model, kind, t, b, out);
      b = out;
    }
    gill_steps(h, n, model, kind, t, a, memo);
    for (int i = 0; i < MOTION_COMPONENTS; ++i)
      ASSERT_EQ(std::memcmp(&a[i], &b[i], sizeof(double)), 0)
          << "trial " << trial << " model " << model << " component " << i << ": " << a[i] << " vs " << b[i];
  }
}

}  // namespace
}  // namespace agv
