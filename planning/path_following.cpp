#include "planning/path_following.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <thread>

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

// Samples from..to - 1: the targets of the step that starts at each and of the segment that ends there,
// as follow_model forms them.
void segment_targets(const TimedPath& path, int from, int to, double wheelbase, FollowWork& w) {
  for (int j = from; j < to; ++j) {
    const double curvature = step_curvature(path, j);
    w.curvature[at(j)] = curvature;
    w.steer[at(j)] = std::atan(wheelbase * curvature);
    w.n[at(j)] = 0;
    w.cusp[at(j)] = j > 0 && is_cusp(path, j);
    if (j == 0) continue;
    const double ds = path.s[at(j)] - path.s[at(j - 1)];
    const double dt = path.t[at(j)] - path.t[at(j - 1)];
    const StepSplit split = split_duration(dt, TIME_STEP);
    if (!(split.n > 0 && ds > 0.0)) continue;
    w.n[at(j)] = split.n;
    w.h[at(j)] = split.h;
    const double speed = ds / dt;
    w.speed[at(j)] = speed;  // model 2's is formed in steering_trig, where steer[j - 1] is known
  }
}

// Numbers the time steps; false when the path has more than the passes hold. Also finds the first row
// whose curvature is the vehicle's: the first driven or turned at a cusp, the same for every model.
bool number_steps(int last, FollowWork& w) {
  int steps = 0;
  w.curvature_from = last + 1;
  for (int j = 0; j <= last; ++j) {
    w.first_step[at(j)] = steps;
    if (w.n[at(j)] > FollowWork::STEPS - steps) return false;
    steps += w.n[at(j)];
    if (j > 0 && (w.n[at(j)] > 0 || w.cusp[at(j)])) w.curvature_from = std::min(w.curvature_from, j);
  }
  return true;
}

double model_speed(const FollowWork& w, int model, int j) {
  return model == FRONT_STEER_FRONT_DRIVE ? w.front_speed[at(j)] : w.speed[at(j)];
}

// Pass 1, samples from..to - 1 along the path: the steering angle at every stage (models 2 and 3 slew it;
// model 1 holds the target), the rows' steering, and for their curvature the angle it is the tangent of.
void steering_pass(int model, int from, int to, FollowWork& w, TrackTables& out) {
  const int q = model - 1;
  auto& angle = w.angle[at(q)];
  FollowWork::Carry& carry = w.carry[at(q)];
  if (from == 0) carry.phi = carry.curvature_angle = 0.0;
  double phi = carry.phi;
  double curvature_angle = carry.curvature_angle;
  for (int j = std::max(from, 1); j < to; ++j) {
    const int n = w.n[at(j)];
    if (n > 0) {
      const double h = w.h[at(j)];
      const double phi_ref = w.steer[at(j - 1)];
      if (model == TWO_WHEEL_DIFFERENTIAL) {
        phi = phi_ref + fixed_increments(h * 0.0)[3];
      } else {
        for (int k = 0; k < n; ++k) {
          double* stage = &angle[at(4 * (w.first_step[at(j)] + k))];
          GillComponent c{phi};
          stage[0] = c.y;
          c.stage1(h * steering_rate(c.y, phi_ref));
          stage[1] = c.y;
          c.stage2(h * steering_rate(c.y, phi_ref));
          stage[2] = c.y;
          c.stage3(h * steering_rate(c.y, phi_ref));
          stage[3] = c.y;
          c.stage4(h * steering_rate(c.y, phi_ref));
          phi = c.y;
        }
      }
    }
    if (w.cusp[at(j)]) phi = -phi;
    if (n > 0 || w.cusp[at(j)]) curvature_angle = phi;
    out.vehicle_track[at(q)][at(j)][TRACK_PHI] = phi;
    out.vehicle_track[at(q)][at(j)][TRACK_KAPPA] = curvature_angle;
  }
  carry.phi = phi;
  carry.curvature_angle = curvature_angle;
}

// A pure function of an angle, evaluated again only for other bits (along a straight or a steady turn
// the same angle comes back stage after stage).
struct Repeat {
  std::uint64_t bits = 0;
  bool has = false;
  bool same(double a) {
    const auto b = std::bit_cast<std::uint64_t>(a);
    const bool hit = has && b == bits;
    bits = b;
    has = true;
    return hit;
  }
};

// Pass 2, samples from..to - 1: the sines, cosines or tangents of the stages' steering angles, and the
// increments of the heading (and model 2's distance) they give; the rows' curvature.
void steering_trig(int model, int from, int to, double wheelbase, FollowWork& w, TrackTables& out) {
  const int q = model - 1;
  auto& angle = w.angle[at(q)];
  auto& heading = w.first[at(q)];
  auto& cos_phi = w.second[at(q)];
  Repeat repeat;
  double sin_p = 0.0, cos_p = 0.0, tan_p = 0.0;
  for (int j = std::max(from, 1); j < to && model != TWO_WHEEL_DIFFERENTIAL; ++j) {
    if (w.n[at(j)] == 0) continue;
    const double h = w.h[at(j)];
    if (model == FRONT_STEER_FRONT_DRIVE)
      w.front_speed[at(j)] = w.speed[at(j)] / std::cos(w.steer[at(j - 1)]);
    const double v = model_speed(w, model, j);
    for (int k = 0; k < w.n[at(j)]; ++k) {
      const std::size_t base = at(4 * (w.first_step[at(j)] + k));
      std::array<double, 4> kh{}, kd{};
      for (std::size_t m = 0; m < 4; ++m) {
        const double p = angle[base + m];
        if (model == FRONT_STEER_FRONT_DRIVE) {
          if (!repeat.same(p)) {
            cos_p = std::cos(p);
            sin_p = std::sin(p);
          }
          kd[m] = h * (v * cos_p);
          kh[m] = h * (v * sin_p / wheelbase);
          cos_phi[base + m] = cos_p;
        } else {
          if (!repeat.same(p)) tan_p = std::tan(p);
          kh[m] = h * (v * tan_p / wheelbase);
        }
      }
      const GillIncrements c = gill_increments(kh[0], kh[1], kh[2], kh[3]);
      for (std::size_t m = 0; m < 4; ++m) heading[base + m] = c[m];
      if (model == FRONT_STEER_FRONT_DRIVE) {
        const GillIncrements d = gill_increments(kd[0], kd[1], kd[2], kd[3]);
        for (std::size_t m = 0; m < 4; ++m) w.front_distance[base + m] = d[m];
      }
    }
  }
  Repeat tangent;
  double tan_c = 0.0;
  for (int j = from; j < to; ++j) {
    double& kappa = out.vehicle_track[at(q)][at(j)][TRACK_KAPPA];
    if (j < w.curvature_from) {
      kappa = 0.0;
      continue;
    }
    if (!tangent.same(kappa)) tan_c = std::tan(kappa);
    kappa = tan_c / wheelbase;
  }
}

// Pass 3, samples from..to - 1 along the path: the heading at every stage, the distance and the wheels'
// travel.
void heading_pass(const TimedPath& path, int model, int from, int to, FollowWork& w, TrackTables& out) {
  const int q = model - 1;
  auto& angle = w.angle[at(q)];
  const auto& increments = w.first[at(q)];
  const double b = WHEEL_TREAD;
  FollowWork::Carry& carry = w.carry[at(q)];
  if (from == 0) {
    carry.theta = path.poses[0].theta;
    carry.distance = carry.first = carry.second = 0.0;
  }
  double theta = carry.theta;
  double distance = carry.distance, first = carry.first, second = carry.second;
  for (int j = std::max(from, 1); j < to; ++j) {
    const int n = w.n[at(j)];
    if (n > 0) {
      const double h = w.h[at(j)];
      const double v = model_speed(w, model, j);
      const double kappa_ref = w.curvature[at(j - 1)];
      const GillIncrements fixed = fixed_increments(h * v);
      GillIncrements turn{}, wheel_first{}, wheel_second{};
      if (model == TWO_WHEEL_DIFFERENTIAL) {
        turn = fixed_increments(h * (v * kappa_ref));
        wheel_first = fixed_increments(h * (v * (1.0 - b * kappa_ref / 2.0)));
        wheel_second = fixed_increments(h * (v * (1.0 + b * kappa_ref / 2.0)));
      }
      for (int k = 0; k < n; ++k) {
        const std::size_t base = at(4 * (w.first_step[at(j)] + k));
        const GillIncrements c = model == TWO_WHEEL_DIFFERENTIAL
                                     ? turn
                                     : GillIncrements{increments[base], increments[base + 1],
                                                      increments[base + 2], increments[base + 3]};
        angle[base] = theta;
        angle[base + 1] = theta + c[0];
        angle[base + 2] = angle[base + 1] + c[1];
        angle[base + 3] = angle[base + 2] + c[2];
        theta = angle[base + 3] + c[3];
        switch (model) {
          case TWO_WHEEL_DIFFERENTIAL:
            distance = add_increments(distance, fixed);
            first = add_increments(first, wheel_first);
            second = add_increments(second, wheel_second);
            break;
          case FRONT_STEER_FRONT_DRIVE: {
            const GillIncrements d{w.front_distance[base], w.front_distance[base + 1],
                                   w.front_distance[base + 2], w.front_distance[base + 3]};
            distance = add_increments(distance, d);
            first = add_increments(first, d);
            second = add_increments(second, fixed);
            break;
          }
          default:
            distance = add_increments(distance, fixed);
            first = add_increments(first, fixed);
            second = add_increments(second, fixed);
            break;
        }
      }
    }
    if (w.cusp[at(j)]) {
      // The reference heading the single steps carry: plus 0.0 for each segment driven.
      const double reference = n > 0 ? path.poses[at(j - 1)].theta + 0.0 : path.poses[at(j - 1)].theta;
      theta += path.poses[at(j)].theta - reference;
    }
    TrackRow& veh = out.vehicle_track[at(q)][at(j)];
    veh[TRACK_DISTANCE] = distance;
    veh[TRACK_HEADING] = theta;
    out.wheel_track[at(q)][at(j)] = {first, second, veh[TRACK_PHI]};
  }
  carry.theta = theta;
  carry.distance = distance;
  carry.first = first;
  carry.second = second;
}

// Pass 4, samples from..to - 1: the sines and cosines of the stages' headings and the increments of x
// and y they give.
void position_trig(int model, int from, int to, FollowWork& w) {
  const int q = model - 1;
  const auto& angle = w.angle[at(q)];
  auto& dx = w.first[at(q)];
  auto& dy = w.second[at(q)];
  Repeat repeat;
  double c = 0.0, s = 0.0;
  for (int j = std::max(from, 1); j < to; ++j) {
    const double h = w.h[at(j)];
    const double v = model_speed(w, model, j);
    for (int k = 0; k < w.n[at(j)]; ++k) {
      const std::size_t base = at(4 * (w.first_step[at(j)] + k));
      std::array<double, 4> kx{}, ky{};
      for (std::size_t m = 0; m < 4; ++m) {
        if (!repeat.same(angle[base + m])) {
          c = std::cos(angle[base + m]);
          s = std::sin(angle[base + m]);
        }
        if (model == FRONT_STEER_FRONT_DRIVE) {
          const double cos_phi = dy[base + m];
          kx[m] = h * (v * cos_phi * c);
          ky[m] = h * (v * cos_phi * s);
        } else {
          kx[m] = h * (v * c);
          ky[m] = h * (v * s);
        }
      }
      const GillIncrements ix = gill_increments(kx[0], kx[1], kx[2], kx[3]);
      const GillIncrements iy = gill_increments(ky[0], ky[1], ky[2], ky[3]);
      for (std::size_t m = 0; m < 4; ++m) {
        dx[base + m] = ix[m];
        dy[base + m] = iy[m];
      }
    }
  }
}

// Pass 5, samples from..to - 1 along the path: the position, and the rows' reference and deviation
// columns.
void position_pass(const TimedPath& path, int model, int from, int to, FollowWork& w, TrackTables& out) {
  const int q = model - 1;
  const auto& dx = w.first[at(q)];
  const auto& dy = w.second[at(q)];
  FollowWork::Carry& carry = w.carry[at(q)];
  if (from == 0) {
    carry.x = path.poses[0].x;
    carry.y = path.poses[0].y;
  }
  double x = carry.x;
  double y = carry.y;
  for (int j = from; j < to; ++j) {
    for (int k = 0; k < w.n[at(j)]; ++k) {
      const std::size_t base = at(4 * (w.first_step[at(j)] + k));
      x = (((x + dx[base]) + dx[base + 1]) + dx[base + 2]) + dx[base + 3];
      y = (((y + dy[base]) + dy[base + 1]) + dy[base + 2]) + dy[base + 3];
    }
    const Pose& p = path.poses[at(j)];
    TrackRow& veh = out.vehicle_track[at(q)][at(j)];
    TrackRow& ref = out.reference_track[at(q)][at(j)];
    veh[TRACK_X] = x;
    veh[TRACK_Y] = y;
    ref = {path.s[at(j)], p.theta, p.x, p.y, w.steer[at(j)], w.curvature[at(j)]};
    for (int c = 0; c < TRACK_COLUMNS; ++c)
      out.track_deviation[at(q)][at(j)][at(c)] = veh[at(c)] - ref[at(c)];
  }
  carry.x = x;
  carry.y = y;
}

// Row 0 as follow_model writes it.
void first_row(const TimedPath& path, int q, TrackTables& out) {
  const Pose& p0 = path.poses[0];
  out.vehicle_track[at(q)][0] = {0.0, p0.theta, p0.x, p0.y, 0.0, 0.0};
  out.wheel_track[at(q)][0] = {0.0, 0.0, 0.0};
}

// The passes in the order each sample goes through them; the sums along the path are chains, chunk after
// chunk, and the trigonometry between them is free to run on any chunk its pass before has done.
enum Pass : int { STEERING, STEERING_TRIG, HEADING, POSITION_TRIG, POSITION };
constexpr bool chained(int pass) { return pass == STEERING || pass == HEADING || pass == POSITION; }

// Sample bounds of CHUNKS pieces with about as many time steps each.
std::array<int, FollowWork::CHUNKS + 1> chunk_bounds(const FollowWork& w, int last) {
  constexpr int chunks = FollowWork::CHUNKS;
  std::array<int, chunks + 1> bounds{};
  const int total = w.first_step[at(last)] + w.n[at(last)];
  int j = 0;
  for (int c = 1; c < chunks; ++c) {
    const long goal = static_cast<long>(total) * c / chunks;
    while (j < last + 1 && w.first_step[at(j)] < goal) ++j;
    bounds[at(c)] = j;
  }
  bounds[chunks] = last + 1;
  return bounds;
}

// The task of model index q, pass and chunk, numbered for FollowWork's task tables.
constexpr int task_of(int q, int pass, int chunk) {
  return (q * FollowWork::PASSES + pass) * FollowWork::CHUNKS + chunk;
}

constexpr int PAUSES = 256;
constexpr int IDLE_TRIES = PAUSES + 64;

void pause_a_little(int tries) {
  if (tries < PAUSES) {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  } else {
    std::this_thread::yield();  // a thread with a task may be waiting for this processor
  }
}

// The tasks become ready as their inputs are done and go through a queue that each is pushed to and
// popped from once; no thread ever waits while it holds a task, so a thread the system sets aside
// holds up only the chain of its own task.
struct TaskQueue {
  FollowWork& w;
  void push(int task) {
    const int slot = std::atomic_ref<int>(w.queue_tail).fetch_add(1, std::memory_order_relaxed);
    std::atomic_ref<int>(w.queue[at(slot)]).store(task, std::memory_order_release);
  }
  // A ready task, or -1 when none is ready now.
  int pop() {
    std::atomic_ref<int> head(w.queue_head);
    for (int h = head.load(std::memory_order_relaxed);;) {
      if (h >= FollowWork::TASKS) return -1;
      const int task = std::atomic_ref<int>(w.queue[at(h)]).load(std::memory_order_acquire);
      if (task < 0) return -1;  // not pushed yet
      if (head.compare_exchange_weak(h, h + 1, std::memory_order_relaxed)) return task;
    }
  }
};

void follow_in_passes(const TimedPath& path, int last, double wheelbase, TrackTables& out, JobPool& pool,
                      FollowWork& w) {
  constexpr int chunks = FollowWork::CHUNKS;
  constexpr int passes = FollowWork::PASSES;
  constexpr int tasks = FollowWork::TASKS;
  const auto bounds = chunk_bounds(w, last);
  // A task waits for the chunk before it in its chain and for the same chunk in the pass before.
  for (int q = 0; q < VEHICLE_MODELS; ++q) {
    for (int pass = 0; pass < passes; ++pass) {
      for (int chunk = 0; chunk < chunks; ++chunk) {
        w.pending[at(task_of(q, pass, chunk))] = (chained(pass) && chunk > 0 ? 1 : 0) + (pass > 0 ? 1 : 0);
      }
    }
  }
  w.queue.fill(-1);
  w.queue_head = w.queue_tail = w.completed = 0;
  TaskQueue queue{w};
  // The models whose trigonometry costs most first.
  for (const int model : {FRONT_STEER_FRONT_DRIVE, FRONT_STEER_REAR_DRIVE, TWO_WHEEL_DIFFERENTIAL})
    queue.push(task_of(model - 1, STEERING, 0));

  const auto run_task = [&](int task) {
    const int chunk = task % chunks;
    const int pass = task / chunks % passes;
    const int q = task / (chunks * passes);
    const int model = q + 1;
    const int from = bounds[at(chunk)];
    const int to = bounds[at(chunk + 1)];
    switch (pass) {
      case STEERING:
        if (chunk == 0) first_row(path, q, out);
        steering_pass(model, from, to, w, out);
        break;
      case STEERING_TRIG:
        steering_trig(model, from, to, wheelbase, w, out);
        break;
      case HEADING:
        heading_pass(path, model, from, to, w, out);
        break;
      case POSITION_TRIG:
        position_trig(model, from, to, w);
        break;
      default:
        position_pass(path, model, from, to, w, out);
        break;
    }
    // The tasks it makes ready: the one that continues its chain runs next on this thread, the others
    // go to the queue.
    int next = -1;
    const auto done_for = [&](int other) {
      if (std::atomic_ref<int>(w.pending[at(other)]).fetch_sub(1, std::memory_order_acq_rel) != 1) return;
      if (next < 0) {
        next = other;
      } else {
        queue.push(other);
      }
    };
    if (chained(pass) && chunk + 1 < chunks) done_for(task_of(q, pass, chunk + 1));
    if (pass + 1 < passes) done_for(task_of(q, pass + 1, chunk));
    std::atomic_ref<int>(w.completed).fetch_add(1, std::memory_order_release);
    return next;
  };
  const int threads = pool.helpers() + 1;
  pool.run(threads, MAX_POOL_HELPERS, [&](int, int worker) {
    std::atomic_ref<int> completed(w.completed);
    for (int tries = 0; completed.load(std::memory_order_acquire) < tasks;) {
      int task = queue.pop();
      if (task < 0) {
        // A helper that finds nothing to do for a while leaves: on a busy machine its watching would take
        // processor time from the threads with tasks. The calling thread stays, so the passes always end.
        if (worker != 0 && tries > IDLE_TRIES) return;
        pause_a_little(tries++);
        continue;
      }
      tries = 0;
      while (task >= 0) task = run_task(task);
    }
  });
}

}  // namespace

int follow_timed_path(const TimedPath& path, double wheelbase, TrackTables& out, JobPool* pool,
                      FollowWork* work) {
  assert(path.poses.size() == path.s.size() && path.s.size() == path.t.size());
  assert(path.poses.size() <= static_cast<std::size_t>(MAX_PATH_STEPS));
  const std::size_t n = std::min({path.poses.size(), path.s.size(), path.t.size()});
  if (n == 0) return -1;
  const int last = static_cast<int>(n) - 1;
  if (work != nullptr) work->in_passes = false;
  if (pool != nullptr && work != nullptr) {
    constexpr int pieces = 12;
    pool->run(pieces, [&](int i) {
      segment_targets(path, (last + 1) * i / pieces, (last + 1) * (i + 1) / pieces, wheelbase, *work);
    });
    if (number_steps(last, *work)) {
      work->in_passes = true;
      follow_in_passes(path, last, wheelbase, out, *pool, *work);
      return last;
    }
  }
  const auto job = [&](int q) { follow_model(path, last, wheelbase, q, out); };
  if (pool != nullptr) {
    pool->run(VEHICLE_MODELS, job);
  } else {
    for (int q = 0; q < VEHICLE_MODELS; ++q) job(q);
  }
  return last;
}

}  // namespace agv
