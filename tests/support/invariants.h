// Invariants of the application state that no key sequence may break; shared by the scripted tests and
// the fuzz drivers. Each check returns an empty string when it holds, else what is wrong.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/input/keys.h"
#include "app/paths/collision_marks.h"
#include "app/paths/cusps.h"
#include "app/paths/path_profile.h"
#include "app/paths/path_speed.h"
#include "geometry/tables.h"
#include "planning/collision.h"
#include "planning/path_following.h"

namespace agv::testing {

inline constexpr double MAX_SAMPLE_GAP = 0.04;  // m; a short tangent is cut into steps up to this
// Circle points are computed from the pose with the stored TWO_PI and HALF_PI, so a heading brought into
// range puts the pose point a few nanometres off the pose itself.
inline constexpr double POSITION_TOLERANCE = 1e-6;

inline bool in_range(int v, int lo, int hi) { return v >= lo && v <= hi; }

inline bool valid_pair_code(int code) {
  return (code >= 1 && code <= MAX_OBSTACLES) || code == FRAME_SLOT || code == START_CIRCLES_SLOT ||
         code == FINAL_CIRCLES_SLOT;
}

struct StepSums {
  int samples = 0;
  double length = 0.0;
};

inline StepSums sums_before(const PathSlot& path, int s) {
  StepSums r;
  for (int j = 0; j < s && j < MAX_CHAIN_STEPS; ++j) {
    r.samples += path.steps[j].arc_samples + path.steps[j].tangent_samples;
    r.length += path.steps[j].arc_length + path.steps[j].tangent_length;
  }
  return r;
}

// sample_count of a built path whose last step s is confirmed: the steps before, step s, and the closing
// arc kept in entry s + 1 when it ends at F.
inline StepSums sums_through(const PathSlot& path, int s) {
  StepSums r = sums_before(path, s + 1);
  if (path.steps[s].second_slot == FINAL_CIRCLES_SLOT && s + 1 < MAX_CHAIN_STEPS) {
    r.samples += path.steps[s + 1].arc_samples;
    r.length += path.steps[s + 1].arc_length;
  }
  return r;
}

inline bool is_direct_pair(const PathSlot& path) {
  return path.chain_length == 0 && path.steps[0].first_slot == START_CIRCLES_SLOT &&
         path.steps[0].second_slot == FINAL_CIRCLES_SLOT;
}

inline std::string check_samples(const PathSlot& path, int p) {
  for (int i = 0; i <= path.sample_count; ++i) {
    const PathSample& s = path.samples[i];
    if (!std::isfinite(s.x) || !std::isfinite(s.y) || !std::isfinite(s.heading)) {
      return "path " + std::to_string(p) + " sample " + std::to_string(i) + " not finite";
    }
  }
  if (!std::isfinite(path.length)) return "path " + std::to_string(p) + " length not finite";
  return {};
}

// A path built from steps (not the direct copy): no jump between consecutive samples, starts at P0,
// ends at Pf when it ends at F. The turning circles are rebuilt only when a pose is confirmed, so the
// path runs between the poses the circles were built for, which differ from P0 and Pf while a moved
// pose is not yet confirmed.
inline std::string check_built_shape(const AppState& app, const PathSlot& path, int p, bool ends_at_final) {
  const Pose& start_pose = app.scene().world.slots[START_LEFT_SLOT].circle_pose;
  const Pose& final_pose = app.scene().world.slots[FINAL_LEFT_SLOT].circle_pose;
  const Vec2 start{start_pose.x, start_pose.y};
  const Vec2 final_point{final_pose.x, final_pose.y};
  // A tangent too short to be cut (no step) leaves its point A to be overwritten by the next piece's first
  // point B, so there the gap may exceed the bound by the tangent's length.
  std::array<double, MAX_PATH_SAMPLES> allowed_extra{};
  int base = 0;
  for (int j = 0; j < MAX_CHAIN_STEPS && base <= path.sample_count; ++j) {
    const ChainStep& step = path.steps[j];
    const int t = base + step.arc_samples;
    if (step.tangent_samples == 0 && t >= 1 && t <= path.sample_count)
      // The step after it may still be empty (being chosen): it must not take the allowance back.
      allowed_extra[t - 1] = std::max(allowed_extra[t - 1], step.tangent_length);
    base = t + step.tangent_samples;
  }
  for (int i = 0; i < path.sample_count; ++i) {
    const double gap =
        std::hypot(path.samples[i + 1].x - path.samples[i].x, path.samples[i + 1].y - path.samples[i].y);
    if (gap > MAX_SAMPLE_GAP + allowed_extra[i]) {
      return "path " + std::to_string(p) + " jumps " + std::to_string(gap) + " m after sample " +
             std::to_string(i);
    }
  }
  if (std::fabs(path.samples[0].x - start.x) > POSITION_TOLERANCE ||
      std::fabs(path.samples[0].y - start.y) > POSITION_TOLERANCE) {
    return "path " + std::to_string(p) + " does not start at P0";
  }
  if (ends_at_final) {
    const PathSample& e = path.samples[path.sample_count];
    if (std::fabs(e.x - final_point.x) > POSITION_TOLERANCE ||
        std::fabs(e.y - final_point.y) > POSITION_TOLERANCE) {
      return "path " + std::to_string(p) + " does not end at Pf";
    }
  }
  return {};
}

// The path being built: its sample count is the sum of its steps in every state.
inline std::string check_current_path(const AppState& app, bool deep) {
  const InteractionState& ui = app.session.ui;
  const PathSlot& path = app.scene().paths[ui.current_path];
  const int s = ui.chain_step;
  if (ui.mode != 'T' && ui.mode != 'A') return {};
  StepSums want;
  bool built = true;
  bool ends_at_final = false;
  if (ui.tangent_state == 2) {
    if (is_direct_pair(path)) {
      built = false;
      const int nk = app.scene().free_steps.count[0][3];
      want.samples = nk < MAX_PATH_SAMPLES ? nk : 0;
    } else {
      want = sums_through(path, s);
      ends_at_final = path.steps[s].second_slot == FINAL_CIRCLES_SLOT;
    }
  } else {
    want = sums_before(path, s);
  }
  if (ui.mode == 'A') return {};  // 'f' left the current path complete; mode 'A' changes no path
  if (path.sample_count != want.samples) {
    return "sample_count " + std::to_string(path.sample_count) + " != sum of steps " +
           std::to_string(want.samples) + " (state " + std::to_string(ui.tangent_state) + ", step " +
           std::to_string(s) + ")";
  }
  if (built && std::fabs(path.length - want.length) > 1e-9 * (1.0 + want.length)) {
    return "length " + std::to_string(path.length) + " != sum of steps " + std::to_string(want.length);
  }
  if (deep && built && path.sample_count > 0)
    return check_built_shape(app, path, ui.current_path, ends_at_final);
  return {};
}

// Indices within their tables, counts within capacities, finite coordinates.
// The marks that key handling keeps current: cusps of the shown paths, the candidates' cusp marks (only
// while a candidate is chosen), the run path's profile.
inline std::string check_marks(const AppState& app) {
  const InteractionState& ui = app.session.ui;
  for (int p = 0; p < PATH_SLOTS; ++p) {
    if (app.scene().reverses[p] != (p <= app.scene().path_number && path_has_cusp(app.scene().paths[p]))) {
      return "cusp mark of path " + std::to_string(p);
    }
  }
  if (ui.mode != MODE_TANGENTS || ui.tangent_state != CHOOSING_CANDIDATE) {
    for (int j = 0; j < MAX_PAIR_TANGENTS; ++j) {
      if (app.session.candidate_reverses[j])
        return "candidate mark " + std::to_string(j) + " outside the choice";
    }
  }
  if (app.session.run_profile.last !=
      app.scene().paths[std::clamp(ui.run_path, 0, PATH_SLOTS - 1)].sample_count) {
    return "run profile of another path";
  }
  return "";
}

inline bool same_bits(const double* a, const double* b, int last) {
  return std::memcmp(a, b, sizeof(double) * static_cast<std::size_t>(last + 1)) == 0;
}

// After an event handled as the window handles it (a key, a pointer event, a load): the travel times, the
// run profile, the run path's speed, the collision marks and the models kept for a built run path, kept
// from event to event, are to the bit what measuring the scene afresh gives, so whatever the refresh kept
// from before still holds.
inline std::string check_travel(const AppState& app) {
  const TravelRecords& tr = app.session.travel;
  auto profile = std::make_unique<PathProfile>();
  auto speed = std::make_unique<SpeedProfile>();
  for (int p = 0; p < PATH_SLOTS; ++p) {
    double want = 0.0;
    if (p <= app.scene().path_number && app.scene().paths[p].sample_count > 0) {
      slot_speed(app, p, *profile, *speed);
      want = speed->travel_time;
    }
    if (!same_bits(&tr.travel_time[p], &want, 0)) return "travel time of path " + std::to_string(p);
  }
  double forward = 0.0;
  if (app.scene().forward_path.word >= 0) {
    forward_path_speed(app, *speed);
    forward = speed->travel_time;
  }
  if (!same_bits(&tr.forward_travel_time, &forward, 0)) return "travel time of the forward path";
  const int r = std::clamp(app.session.ui.run_path, 0, PATH_SLOTS - 1);
  path_profile(app, r, *profile);
  const PathProfile& run = app.session.run_profile;
  if (run.last != profile->last || !same_bits(run.s.data(), profile->s.data(), run.last) ||
      !same_bits(run.curvature.data(), profile->curvature.data(), run.last) ||
      !same_bits(run.heading.data(), profile->heading.data(), run.last)) {
    return "run profile of path " + std::to_string(r) + " not as measured afresh";
  }
  path_speed(app, r, *profile, *speed);
  if (tr.run_speed.last != speed->last || !same_bits(tr.run_speed.v.data(), speed->v.data(), speed->last) ||
      !same_bits(tr.run_speed.t.data(), speed->t.data(), speed->last)) {
    return "run speed of path " + std::to_string(r) + " not as measured afresh";
  }
  auto clearance = std::make_unique<ClearanceScene>();
  prepare_clearance(app.scene().world, std::min(app.scene().obstacle_count, MAX_OBSTACLES), *clearance,
                    app.scene().vehicle.clearance);
  for (int p = 0; p < PATH_SLOTS; ++p) {
    const bool want = p <= app.scene().path_number && path_collides(*clearance, app.scene().paths[p], p);
    if (app.scene().collides[p] != want) return "collision mark of path " + std::to_string(p);
  }
  if (!run_tracks_current(app)) return "";
  // The models kept for the run path: what following it afresh, timed by its fresh speed, gives.
  const std::size_t n = static_cast<std::size_t>(profile->last) + 1;
  std::vector<Pose> poses(n);
  const PathSlot& path = app.scene().paths[r];
  for (std::size_t j = 0; j < n; ++j)
    poses[j] = Pose{path.samples[j].x, path.samples[j].y, profile->heading[j]};
  std::vector<int> cusps(n);
  cusps.resize(static_cast<std::size_t>(std::min(path_cusps(path, cusps), static_cast<int>(n))));
  auto tracks = std::make_unique<TrackTables>();
  const int rows = follow_timed_path(TimedPath{poses, std::span<const double>(profile->s).first(n),
                                               std::span<const double>(speed->t).first(n), cusps},
                                     app.scene().vehicle.wheelbase, *tracks);
  if (rows != tr.run_rows) return "models of path " + std::to_string(r) + ": rows";
  const auto rows_equal = [&](const auto& a, const auto& b) {
    return std::memcmp(a.data(), b.data(), sizeof(a[0]) * (static_cast<std::size_t>(rows) + 1)) == 0;
  };
  for (int q = 0; q < VEHICLE_MODELS; ++q) {
    if (!rows_equal(tr.run_tracks.reference_track[q], tracks->reference_track[q]) ||
        !rows_equal(tr.run_tracks.vehicle_track[q], tracks->vehicle_track[q]) ||
        !rows_equal(tr.run_tracks.wheel_track[q], tracks->wheel_track[q]) ||
        !rows_equal(tr.run_tracks.track_deviation[q], tracks->track_deviation[q]))
      return "models of path " + std::to_string(r) + " not as computed afresh (model " +
             std::to_string(q + 1) + ")";
  }
  return "";
}

inline std::string check_state(const AppState& app, bool deep) {
  const InteractionState& ui = app.session.ui;
  if (ui.mode != 'P' && ui.mode != 'O' && ui.mode != 'T' && ui.mode != 'A') return "mode";
  if (!in_range(ui.pose_step, 0, 2)) return "pose_step";
  if (!in_range(ui.obstacle_step, 0, 2)) return "obstacle_step";
  if (!in_range(ui.tangent_state, 0, 2)) return "tangent_state";
  if (!in_range(app.scene().obstacle_count, 0, MAX_OBSTACLES))
    return "obstacle_count " + std::to_string(app.scene().obstacle_count);
  if (!in_range(ui.edited_type, 0, SHAPE_OF_REAL_SIZE)) return "edited_type";
  if (!in_range(ui.size_entry.kind, 0, KIND_CIRCLE) ||
      !in_range(ui.size_entry.length, 0, SIZE_ENTRY_CAPACITY - 1))
    return "size entry";
  // An obstacle of real size is placed from its slot's own shape, built from the size the records keep.
  for (int k = 1; k <= app.scene().obstacle_count && k <= MAX_OBSTACLES; ++k) {
    const SceneObstacle& o = app.scene().records.obstacles[k];
    if (obstacle_placed(app, k) && o.shape == SHAPE_OF_REAL_SIZE &&
        !built_for(app.scene().kind_shapes[k], o.size, app.scene().vehicle))
      return "obstacle " + std::to_string(k) + " of real size without its shape";
  }
  if (ui.obstacle_step == 1 && (app.scene().obstacle_count < 1 || ui.edited_type < 1))
    return "editing without obstacle";
  if (ui.mode == 'O' && ui.obstacle_step == 1 &&
      (!obstacle_placed(app, ui.edited_slot) ||
       app.scene().records.obstacles[ui.edited_slot].shape != ui.edited_type))
    return "editing obstacle " + std::to_string(ui.edited_slot) + ", which is not the edited type";
  // Removed obstacles leave vacant numbers with empty slots, but the last number in use holds one.
  if (app.scene().obstacle_count > 0 && !obstacle_placed(app, app.scene().obstacle_count))
    return "last obstacle vacant";

  if (!in_range(app.scene().path_number, 1, PATH_SLOTS - 1))
    return "path_number " + std::to_string(app.scene().path_number);
  if (!in_range(ui.current_path, 0, PATH_SLOTS - 1)) return "current_path";
  if (!in_range(ui.chain_step, 0, MAX_CHAIN_STEPS)) return "chain_step " + std::to_string(ui.chain_step);
  if (ui.tangent_state != 0 && ui.chain_step > MAX_CHAIN_STEPS - 1) return "chain_step past the steps";
  if (!in_range(ui.run_path, 0, PATH_SLOTS - 1)) return "run_path";
  if (!in_range(ui.run_sample, 0, MAX_PATH_SAMPLES - 1)) return "run_sample";
  if (!in_range(app.session.entry.cursor, 0, ENTRY_CAPACITY - 1)) return "entry cursor";
  if (app.session.entry.text[ENTRY_CAPACITY - 1] != '\0') return "entry terminator";
  if (ui.mode == 'T' && ui.tangent_state != 0) {
    if (!valid_pair_code(ui.pair_first) || !valid_pair_code(ui.pair_second)) return "pair codes";
    const int count = app.scene().tangents.at(ui.pair_first, ui.pair_second).count;
    if (!in_range(count, 0, MAX_PAIR_TANGENTS)) return "candidate count";
    if (ui.candidate_index < 0 || (count > 0 && ui.candidate_index >= count) ||
        (count == 0 && ui.candidate_index != 0)) {
      return "candidate_index " + std::to_string(ui.candidate_index);
    }
  }
  for (int p = 0; p < PATH_SLOTS; ++p) {
    const PathSlot& path = app.scene().paths[p];
    if (!in_range(path.sample_count, 0, MAX_PATH_SAMPLES - 1))
      return "sample_count of path " + std::to_string(p);
    if (!in_range(path.chain_length, 0, MAX_CHAIN_STEPS - 1))
      return "chain_length of path " + std::to_string(p);
  }
  if (!std::isfinite(app.session.view.zoom) || !std::isfinite(app.session.view.pan_x) ||
      !std::isfinite(app.session.view.pan_y)) {
    return "view";
  }
  if (!(app.session.view.zoom >= ZOOM_MIN && app.session.view.zoom <= ZOOM_MAX))
    return "zoom " + std::to_string(app.session.view.zoom);
  if (ui.run_sample > app.scene().paths[ui.run_path].sample_count) {
    return "run_sample " + std::to_string(ui.run_sample) + " past the end of path " +
           std::to_string(ui.run_path);
  }
  if (deep) {
    for (int p = 0; p <= app.scene().path_number; ++p) {
      std::string e = check_samples(app.scene().paths[p], p);
      if (!e.empty()) return e;
    }
  }
  return check_current_path(app, deep);
}

}  // namespace agv::testing
