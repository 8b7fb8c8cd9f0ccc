/*
 * Advances a motion state by Runge-Kutta-Gill steps for three drive models, moving a reference
 * pose and a vehicle pose side by side. gill_step takes one step of the whole state, calling
 * scaled_derivatives at each of four stages; gill_steps runs many steps of one segment in loops
 * specialised by model while the reference stands still. compute_motion_derivative gives one
 * component's rate at a time. A TrigMemo passed along carries the latest sines, cosines and
 * tangent between stages and steps. The same formulas appear in several of these routes, so a
 * change to one has to be made in the others.
 */
#include "planning/motion.h"

#include <bit>
#include <cassert>
#include <cmath>

#include "base/constants.h"
#include "base/vehicle_profile.h"
#include "planning/free_space.h"

namespace agv {
namespace {

// Loops and stage buffers stop at this index, so each integrated component must come before
// STEER_TARGET in the state's order.
constexpr int INTEGRATED = STEER_TARGET;  // the components before the carried targets

// Reference and vehicle share speed and curvature here and differ only in the heading they read.
// The wheels run half a tread either side of the centre: with v = 1 and b * kappa_ref = 0.4 they
// travel at 0.8 and 1.2, the first being the inner one on a left arc.
double two_wheel_differential(int i, const SegmentTargets& targets, MotionState& s) {
  const double v = targets.speed;
  const double b = WHEEL_TREAD;
  const double kappa_ref = s[CURVATURE_TARGET];
  switch (i) {
    case REF_DISTANCE:
      return v;
    case REF_HEADING:
      return v * kappa_ref;
    case REF_X:
      return v * std::cos(s[REF_HEADING]);
    case REF_Y:
      return v * std::sin(s[REF_HEADING]);
    case VEH_DISTANCE:
      return v;
    case VEH_HEADING:
      return v * kappa_ref;
    case VEH_X:
      return v * std::cos(s[VEH_HEADING]);
    case VEH_Y:
      return v * std::sin(s[VEH_HEADING]);
    case WHEEL_FIRST_TRAVEL:
      return v * (1.0 - b * kappa_ref / 2.0);
    case WHEEL_SECOND_TRAVEL:
      return v * (1.0 + b * kappa_ref / 2.0);
    default:
      // No steering dynamics: the vehicle takes the target at once.
      s[STEER_ANGLE] = s[STEER_TARGET];
      return 0.0;
  }
}

// The speed belongs to the steered front wheel, so the body moves at v cos(phi) and turns at v
// sin(phi) / l. The reference uses the target angle, the vehicle its actual, lagging one.
double front_steer_front_drive(int i, const SegmentTargets& targets, const MotionState& s) {
  const double v = targets.speed;
  const double l = targets.wheelbase;
  const double phi_ref = s[STEER_TARGET];
  const double phi = s[STEER_ANGLE];
  switch (i) {
    case REF_DISTANCE:
      return v * std::cos(phi_ref);
    case REF_HEADING:
      return v * std::sin(phi_ref) / l;
    case REF_X:
      return v * std::cos(phi_ref) * std::cos(s[REF_HEADING]);
    case REF_Y:
      return v * std::cos(phi_ref) * std::sin(s[REF_HEADING]);
    case VEH_DISTANCE:
      return v * std::cos(phi);
    case VEH_HEADING:
      return v * std::sin(phi) / l;
    case VEH_X:
      return v * std::cos(phi) * std::cos(s[VEH_HEADING]);
    case VEH_Y:
      return v * std::cos(phi) * std::sin(s[VEH_HEADING]);
    case WHEEL_FIRST_TRAVEL:
      return v * std::cos(phi);
    case WHEEL_SECOND_TRAVEL:
      return v;
    default:
      return steering_rate(phi, phi_ref);
  }
}

// Here the speed is that of the body's reference point, so steering does not slow it; it enters
// only the vehicle's heading rate, through tan(phi) / l.
double front_steer_rear_drive(int i, const SegmentTargets& targets, const MotionState& s) {
  const double v = targets.speed;
  const double l = targets.wheelbase;
  const double kappa_ref = s[CURVATURE_TARGET];
  const double phi = s[STEER_ANGLE];
  switch (i) {
    case REF_DISTANCE:
      return v;
    case REF_HEADING:
      return v * kappa_ref;
    case REF_X:
      return v * std::cos(s[REF_HEADING]);
    case REF_Y:
      return v * std::sin(s[REF_HEADING]);
    case VEH_DISTANCE:
      return v;
    case VEH_HEADING:
      return v * std::tan(phi) / l;
    case VEH_X:
      return v * std::cos(s[VEH_HEADING]);
    case VEH_Y:
      return v * std::sin(s[VEH_HEADING]);
    case WHEEL_FIRST_TRAVEL:
      return v;
    case WHEEL_SECOND_TRAVEL:
      return v;
    default:
      return steering_rate(phi, s[STEER_TARGET]);
  }
}

// Compares bit patterns rather than values, so a hit returns exactly what a new evaluation would.
// With == a zero of the other sign would match although its sine differs in sign, and a NaN would
// never match itself.
void heading_trig(double heading, TrigMemo& memo) {
  const auto bits = std::bit_cast<std::uint64_t>(heading);
  if (memo.has_heading && memo.heading_bits == bits) return;
  memo.cos_heading = std::cos(heading);
  memo.sin_heading = std::sin(heading);
  memo.heading_bits = bits;
  memo.has_heading = true;
}

void phi_trig(double phi, TrigMemo& memo) {
  const auto bits = std::bit_cast<std::uint64_t>(phi);
  if (memo.has_phi && memo.phi_bits == bits) return;
  memo.cos_phi = std::cos(phi);
  memo.sin_phi = std::sin(phi);
  memo.phi_bits = bits;
  memo.has_phi = true;
}

// The tangent has its own key, because it is asked for without the sine and cosine and may belong
// to another angle than they do.
double tangent(double phi, TrigMemo& memo) {
  const auto bits = std::bit_cast<std::uint64_t>(phi);
  if (!(memo.has_tan && memo.tan_bits == bits)) {
    memo.tan_phi = std::tan(phi);
    memo.tan_bits = bits;
    memo.has_tan = true;
  }
  return memo.tan_phi;
}

// h times the derivatives of the vehicle's components 4..10, as scaled_derivatives forms them.
void vehicle_derivatives(double h, int model, const SegmentTargets& targets, MotionState& s,
                         std::array<double, INTEGRATED>& k, TrigMemo& memo) {
  const double v = targets.speed;
  heading_trig(s[VEH_HEADING], memo);
  const double cos_veh = memo.cos_heading;
  const double sin_veh = memo.sin_heading;
  const double l = targets.wheelbase;
  const double phi_ref = s[STEER_TARGET];
  const double kappa_ref = s[CURVATURE_TARGET];
  const double phi = s[STEER_ANGLE];
  switch (model) {
    case TWO_WHEEL_DIFFERENTIAL: {
      const double b = WHEEL_TREAD;
      // The brackets form the plain derivative first and multiply by h last. Floating-point
      // products are not associative, so regrouping would change the last bits against
      // compute_motion_derivative.
      k[VEH_DISTANCE] = h * v;
      k[VEH_HEADING] = h * (v * kappa_ref);
      k[VEH_X] = h * (v * cos_veh);
      k[VEH_Y] = h * (v * sin_veh);
      k[WHEEL_FIRST_TRAVEL] = h * (v * (1.0 - b * kappa_ref / 2.0));
      k[WHEEL_SECOND_TRAVEL] = h * (v * (1.0 + b * kappa_ref / 2.0));
      // Changes the caller's stage state before the stage value is formed from it, so the target
      // angle, not the old one, is carried on with a zero increment.
      s[STEER_ANGLE] = s[STEER_TARGET];
      k[STEER_ANGLE] = h * 0.0;
      return;
    }
    case FRONT_STEER_FRONT_DRIVE: {
      phi_trig(phi, memo);
      const double cos_phi = memo.cos_phi;
      k[VEH_DISTANCE] = h * (v * cos_phi);
      k[VEH_HEADING] = h * (v * memo.sin_phi / l);
      k[VEH_X] = h * (v * cos_phi * cos_veh);
      k[VEH_Y] = h * (v * cos_phi * sin_veh);
      k[WHEEL_FIRST_TRAVEL] = h * (v * cos_phi);
      k[WHEEL_SECOND_TRAVEL] = h * v;
      k[STEER_ANGLE] = h * steering_rate(phi, phi_ref);
      return;
    }
    default:
      k[VEH_DISTANCE] = h * v;
      k[VEH_HEADING] = h * (v * tangent(phi, memo) / l);
      k[VEH_X] = h * (v * cos_veh);
      k[VEH_Y] = h * (v * sin_veh);
      k[WHEEL_FIRST_TRAVEL] = h * v;
      k[WHEEL_SECOND_TRAVEL] = h * v;
      k[STEER_ANGLE] = h * steering_rate(phi, phi_ref);
      return;
  }
}

// h times the derivatives of the reference's components 0..3, as compute_motion_derivative forms them.
void reference_derivatives(double h, int model, const SegmentTargets& targets, const MotionState& s,
                           std::array<double, INTEGRATED>& k) {
  const double v = targets.speed;
  const double cos_ref = std::cos(s[REF_HEADING]);
  const double sin_ref = std::sin(s[REF_HEADING]);
  // With front drive the reference too is slowed by the cosine of its steering angle; the other
  // two models share the curvature form below.
  if (model == FRONT_STEER_FRONT_DRIVE) {
    const double phi_ref = s[STEER_TARGET];
    const double cos_phi_ref = std::cos(phi_ref);
    k[REF_DISTANCE] = h * (v * cos_phi_ref);
    k[REF_HEADING] = h * (v * std::sin(phi_ref) / targets.wheelbase);
    k[REF_X] = h * (v * cos_phi_ref * cos_ref);
    k[REF_Y] = h * (v * cos_phi_ref * sin_ref);
    return;
  }
  k[REF_DISTANCE] = h * v;
  k[REF_HEADING] = h * (v * s[CURVATURE_TARGET]);
  k[REF_X] = h * (v * cos_ref);
  k[REF_Y] = h * (v * sin_ref);
}

// h times the derivatives of components 0..10 at once, each by the same expression as
// compute_motion_derivative and with its side effects (the reference's are formed before model 1 sets
// its steering, which they do not read), so that a step gives the same bits; the sines and cosines
// several components share are evaluated once.
void scaled_derivatives(double h, int model, int kind, const SegmentTargets& targets, MotionState& s,
                        std::array<double, INTEGRATED>& k, TrigMemo& memo) {
  // Written into the state at each stage, so callers need not set the targets; the derivative
  // functions below read them from there.
  s[STEER_TARGET] = kind * targets.path_steer_angle;
  s[CURVATURE_TARGET] = kind * targets.path_curvature;
  if (targets.integrate_reference) {
    reference_derivatives(h, model, targets, s, k);
  } else {
    // Zero increments let the stage formulas carry the reference through unchanged, and k has no
    // initial values of its own.
    for (int i = REF_DISTANCE; i <= REF_Y; ++i) k[static_cast<std::size_t>(i)] = 0.0;
  }
  vehicle_derivatives(h, model, targets, s, k, memo);
}

// Model 1: heading, distance, wheels and steering advance by constants; only x and y read the stages'
// headings. The steering is set to its target at each stage before the stage's value is formed.
void differential_steps(double h, int n, const SegmentTargets& targets, double kappa_ref, double phi_ref,
                        MotionState& s, TrigMemo& memo) {
  const double v = targets.speed;
  const double b = WHEEL_TREAD;
  // These rates do not depend on the state, so their four stage increments are worked out once for
  // all n steps.
  const auto distance = fixed_increments(h * v);
  const auto heading = fixed_increments(h * (v * kappa_ref));
  const auto first = fixed_increments(h * (v * (1.0 - b * kappa_ref / 2.0)));
  const auto second = fixed_increments(h * (v * (1.0 + b * kappa_ref / 2.0)));
  const auto steer = fixed_increments(h * 0.0);
  double theta = s[VEH_HEADING];
  double x = s[VEH_X];
  double y = s[VEH_Y];
  for (int step = 0; step < n; ++step) {
    GillComponent cx{x};
    GillComponent cy{y};
    const auto stage = [&](double th, auto&& apply) {
      heading_trig(th, memo);
      apply(cx, h * (v * memo.cos_heading));
      apply(cy, h * (v * memo.sin_heading));
    };
    // The curvature is constant, so the headings at which stages 2 to 4 evaluate x and y are known
    // before any stage runs.
    const double t1 = theta + heading[0];
    const double t2 = t1 + heading[1];
    const double t3 = t2 + heading[2];
    stage(theta, [](GillComponent& c, double k) { c.stage1(k); });
    stage(t1, [](GillComponent& c, double k) { c.stage2(k); });
    stage(t2, [](GillComponent& c, double k) { c.stage3(k); });
    stage(t3, [](GillComponent& c, double k) { c.stage4(k); });
    theta = t3 + heading[3];
    x = cx.y;
    y = cy.y;
    // Added step by step rather than as one product with n, because the rounding of repeated
    // additions differs from that of a single multiplication.
    s[VEH_DISTANCE] = add_increments(s[VEH_DISTANCE], distance);
    s[WHEEL_FIRST_TRAVEL] = add_increments(s[WHEEL_FIRST_TRAVEL], first);
    s[WHEEL_SECOND_TRAVEL] = add_increments(s[WHEEL_SECOND_TRAVEL], second);
  }
  // Each stage puts the steering back to its target before adding its increment, so only the
  // fourth increment survives, and once after the loop is enough.
  s[STEER_ANGLE] = phi_ref + steer[3];
  s[VEH_HEADING] = theta;
  s[VEH_X] = x;
  s[VEH_Y] = y;
}

// Models 2 and 3: the steering slews, and the stages' steering angles drive the heading (and for model
// 2 the distance and the first wheel's travel).
template <int MODEL>
void steered_steps(double h, int n, const SegmentTargets& targets, double phi_ref, MotionState& s,
                   TrigMemo& memo) {
  const double v = targets.speed;
  const double l = targets.wheelbase;
  const auto fixed = fixed_increments(h * v);  // model 3's distance and wheels, model 2's second wheel
  for (int step = 0; step < n; ++step) {
    GillComponent theta{s[VEH_HEADING]};
    GillComponent phi{s[STEER_ANGLE]};
    GillComponent x{s[VEH_X]};
    GillComponent y{s[VEH_Y]};
    GillComponent distance{s[VEH_DISTANCE]};
    GillComponent first{s[WHEEL_FIRST_TRAVEL]};
    const auto stage = [&](auto&& apply) {
      // A stage must take its rates from the state as it was on entry. The heading's sine and
      // cosine, the angle p and the steering rate are therefore read before theta and phi are
      // advanced; reading them afterwards would mix two stages.
      heading_trig(theta.y, memo);
      const double p = phi.y;
      const double k_phi = h * steering_rate(p, phi_ref);
      if constexpr (MODEL == FRONT_STEER_FRONT_DRIVE) {
        phi_trig(p, memo);
        const double k_distance = h * (v * memo.cos_phi);
        apply(distance, k_distance);
        apply(first, k_distance);
        apply(x, h * (v * memo.cos_phi * memo.cos_heading));
        apply(y, h * (v * memo.cos_phi * memo.sin_heading));
        apply(theta, h * (v * memo.sin_phi / l));
      } else {
        apply(x, h * (v * memo.cos_heading));
        apply(y, h * (v * memo.sin_heading));
        apply(theta, h * (v * tangent(p, memo) / l));
      }
      apply(phi, k_phi);
    };
    stage([](GillComponent& c, double k) { c.stage1(k); });
    stage([](GillComponent& c, double k) { c.stage2(k); });
    stage([](GillComponent& c, double k) { c.stage3(k); });
    stage([](GillComponent& c, double k) { c.stage4(k); });
    s[VEH_HEADING] = theta.y;
    s[STEER_ANGLE] = phi.y;
    s[VEH_X] = x.y;
    s[VEH_Y] = y.y;
    if constexpr (MODEL == FRONT_STEER_FRONT_DRIVE) {
      s[VEH_DISTANCE] = distance.y;
      s[WHEEL_FIRST_TRAVEL] = first.y;
    } else {
      // With rear drive the distance and first wheel advance at the plain speed, so the distance
      // and first components set up above go unused and fixed increments serve instead.
      s[VEH_DISTANCE] = add_increments(s[VEH_DISTANCE], fixed);
      s[WHEEL_FIRST_TRAVEL] = add_increments(s[WHEEL_FIRST_TRAVEL], fixed);
    }
    s[WHEEL_SECOND_TRAVEL] = add_increments(s[WHEEL_SECOND_TRAVEL], fixed);
  }
}

}  // namespace

// The steering slews at full rate towards the target and stops only on exact equality. The rate
// does not taper, so a stage that passes the target gets the opposite sign at the next one. A NaN
// difference gives 0.
double steering_rate(double phi, double phi_ref) {
  const double e = phi - phi_ref;
  if (e > 0) return -STEER_RATE_MAX;
  if (e < 0) return STEER_RATE_MAX;
  return 0.0;
}

// Writes the signed targets into the state before evaluating, so the call changes its argument.
// With kind -1 and path_curvature 0.5 the target is -0.5, a right turn; kind 0 gives a straight. A
// model that is neither of the first two is treated as rear drive.
double compute_motion_derivative(int i, int model, int kind, const SegmentTargets& targets,
                                 MotionState& state) {
  state[STEER_TARGET] = kind * targets.path_steer_angle;
  state[CURVATURE_TARGET] = kind * targets.path_curvature;
  switch (model) {
    case TWO_WHEEL_DIFFERENTIAL:
      return two_wheel_differential(i, targets, state);
    case FRONT_STEER_FRONT_DRIVE:
      return front_steer_front_drive(i, targets, state);
    default:
      return front_steer_rear_drive(i, targets, state);
  }
}

// The memo lives for this one step, so its stages share values but the next step starts empty.
void gill_step(double h, int model, int kind, const SegmentTargets& targets, MotionState& in,
               MotionState& out) {
  TrigMemo memo;
  gill_step(h, model, kind, targets, in, out, memo);
}

// The step also writes to in: its targets, and for model 1 its steering angle. Nothing reads in
// after the first stage and out is written only in the last, so both may be the same state.
// Handing the same memo to successive steps saves evaluations without changing results.
void gill_step(double h, int model, int kind, const SegmentTargets& targets, MotionState& in,
               MotionState& out, TrigMemo& memo) {
  // Stage buffers live on the stack: the step stays re-entrant and nothing is shared between calls.
  // Every component read is written first: no zeroing needed (it was a tenth of a step's cost).
  std::array<double, INTEGRATED> k;
  std::array<double, INTEGRATED> q;
  MotionState y1;
  MotionState y2;
  MotionState y3;

  // Has to come before y1 is formed, since it sets the targets and possibly the steering in the
  // state that y1 starts from.
  scaled_derivatives(h, model, kind, targets, in, k, memo);
  for (int i = 0; i < INTEGRATED; ++i) {
    y1[i] = in[i] + GILL_HALF * k[i];
    // q is the correction Gill's method carries from stage to stage. It starts from nothing here,
    // which leaves q equal to k after this stage. With a constant derivative the four stages then
    // add k/2, 0, k/2 and 0, together one k.
    q[i] = GILL_THREE * (GILL_HALF * k[i]) - GILL_HALF * k[i];
  }
  // The loop ends before the targets, so they are handed on separately at each stage until they
  // reach out.
  y1[STEER_TARGET] = in[STEER_TARGET];
  y1[CURVATURE_TARGET] = in[CURVATURE_TARGET];

  scaled_derivatives(h, model, kind, targets, y1, k, memo);
  for (int i = 0; i < INTEGRATED; ++i) {
    const double r = (k[i] - q[i]) * GILL_A;
    y2[i] = y1[i] + r;
    q[i] = (GILL_THREE * r + q[i]) - GILL_A * k[i];
  }
  y2[STEER_TARGET] = y1[STEER_TARGET];
  y2[CURVATURE_TARGET] = y1[CURVATURE_TARGET];

  scaled_derivatives(h, model, kind, targets, y2, k, memo);
  for (int i = 0; i < INTEGRATED; ++i) {
    const double r = (k[i] - q[i]) * GILL_B;
    y3[i] = y2[i] + r;
    q[i] = (GILL_THREE * r + q[i]) - GILL_B * k[i];
  }
  y3[STEER_TARGET] = y2[STEER_TARGET];
  y3[CURVATURE_TARGET] = y2[CURVATURE_TARGET];

  scaled_derivatives(h, model, kind, targets, y3, k, memo);
  for (int i = 0; i < INTEGRATED; ++i) {
    const double r = (k[i] - GILL_TWO * q[i]) * GILL_SIXTH;
    out[i] = y3[i] + r;
  }
  out[STEER_TARGET] = y3[STEER_TARGET];
  out[CURVATURE_TARGET] = y3[CURVATURE_TARGET];
  // Follows from the final steering angle, so it must come after the loop. For rear drive the next
  // step's first stage needs the tangent of this same angle and finds it in the memo.
  out[VEH_CURVATURE] = tangent(out[STEER_ANGLE], memo) / targets.wheelbase;
}

void gill_steps(double h, int n, int model, int kind, const SegmentTargets& targets, MotionState& state,
                TrigMemo& memo) {
  // The loops below do not advance the reference at all. Where assertions are compiled out, a
  // request to integrate it would leave it standing still.
  assert(!targets.integrate_reference);
  // No steps means no change at all: even the targets in the state keep their old values.
  if (n <= 0) return;
  // Kind and targets hold for the whole segment, so one evaluation serves all n steps, and the
  // loops take the results as arguments.
  const double phi_ref = kind * targets.path_steer_angle;
  const double kappa_ref = kind * targets.path_curvature;
  state[STEER_TARGET] = phi_ref;
  state[CURVATURE_TARGET] = kappa_ref;
  // The carried reference: each step adds zeros to it.
  for (int i = REF_DISTANCE; i <= REF_Y; ++i) state[static_cast<std::size_t>(i)] += 0.0;
  switch (model) {
    case TWO_WHEEL_DIFFERENTIAL:
      differential_steps(h, n, targets, kappa_ref, phi_ref, state, memo);
      break;
    case FRONT_STEER_FRONT_DRIVE:
      steered_steps<FRONT_STEER_FRONT_DRIVE>(h, n, targets, phi_ref, state, memo);
      break;
    default:
      steered_steps<FRONT_STEER_REAR_DRIVE>(h, n, targets, phi_ref, state, memo);
      break;
  }
  // Only the last step's curvature stays; no stage reads it.
  state[VEH_CURVATURE] = tangent(state[STEER_ANGLE], memo) / targets.wheelbase;
}

}  // namespace agv
