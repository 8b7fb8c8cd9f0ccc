// Comparing two scenes as the runner's JSON reports them, and random sessions whose paths were built on
// the obstacles and poses they end with.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/app_state.h"
#include "geometry/placement.h"
#include "planning/free_space.h"
#include "planning/tangents.h"
#include "tests/support/key_fuzz.h"

namespace agv::testing {

inline bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
inline bool same_pose(const Pose& a, const Pose& b) {
  return same_bits(a.x, b.x) && same_bits(a.y, b.y) && same_bits(a.theta, b.theta);
}

inline bool same_contour(const ContourTable& a, const ContourTable& b) {
  if (a.count != b.count) return false;
  // The doubled range; entries past it keep what an earlier, larger contour left there.
  for (int i = 0; i <= 2 * a.count && i < MAX_CONTOUR_POINTS; ++i) {
    if (!same_bits(a.points[i].x, b.points[i].x) || !same_bits(a.points[i].y, b.points[i].y) ||
        !same_bits(a.angles[i], b.angles[i]))
      return false;
  }
  return true;
}

inline bool same_entry(const TangentPair& u, const TangentPair& v) {
  if (u.count != v.count) return false;
  for (int m = 0; m < u.count && m < MAX_PAIR_TANGENTS; ++m) {
    if (u.candidates[m].first_index != v.candidates[m].first_index ||
        u.candidates[m].second_index != v.candidates[m].second_index)
      return false;
  }
  return true;
}

// The scene parts of the runner's JSON: poses, obstacles (their contours), the circles, the free-space
// path, every shown path's samples (see below), count and length, the collision marks and the tangent entries
// of the pairs the paths use. Empty when they agree, else the first difference.
inline std::string scene_difference(const AppState& a, const AppState& b) {
  std::ostringstream d;
  if (!same_pose(a.scene().P0, b.scene().P0)) return "P0";
  if (!same_pose(a.scene().Pf, b.scene().Pf)) return "Pf";
  if (a.scene().poses_fixed != b.scene().poses_fixed) return "poses_fixed";
  if (a.scene().obstacle_count != b.scene().obstacle_count) return "obstacle_count";
  for (int k = 1; k <= a.scene().obstacle_count; ++k) {
    if (!same_contour(a.scene().world.slots[k].contour, b.scene().world.slots[k].contour))
      return "obstacle " + std::to_string(k);
  }
  // The merged circle slots 14 and 15 are the builder's scratch of the last pair typed with S or F.
  for (int k = START_LEFT_SLOT; k <= FINAL_RIGHT_SLOT; ++k) {
    if (!same_contour(a.scene().world.slots[k].contour, b.scene().world.slots[k].contour))
      return "circles " + std::to_string(k);
  }
  if (!same_bits(a.scene().free_path.total_length, b.scene().free_path.total_length)) return "free path";
  if (a.scene().path_number != b.scene().path_number) return "path_number";
  for (int p = 0; p <= a.scene().path_number; ++p) {
    const PathSlot& x = a.scene().paths[p];
    const PathSlot& y = b.scene().paths[p];
    if (x.sample_count != y.sample_count) {
      d << "path " << p << " sample_count " << x.sample_count << " " << y.sample_count;
      return d.str();
    }
    // Taking a step back restores the path to the bit, the length and the sample it joined at too.
    if (!same_bits(x.length, y.length)) return "path " + std::to_string(p) + " length";
    // Samples 0..count; a path without samples has none (its first entry is what was there before).
    for (int i = 0; i < x.sample_count + (x.sample_count > 0 ? 1 : 0); ++i) {
      const PathSample& s = x.samples[i];
      const PathSample& t = y.samples[i];
      if (!same_bits(s.x, t.x) || !same_bits(s.y, t.y) || !same_bits(s.heading, t.heading)) {
        d << "path " << p << " sample " << i;
        return d.str();
      }
    }
    if (a.scene().collides[p] != b.scene().collides[p])
      return "path " + std::to_string(p) + " collision mark";
    for (int s = 0; s < a.scene().records.accepted_steps[p] && s < MAX_CHAIN_STEPS; ++s) {
      const ChainStep& step = x.steps[s];
      if (step.first_slot < 0 || step.first_slot >= WORLD_SLOTS || step.second_slot < 0 ||
          step.second_slot >= WORLD_SLOTS)
        continue;
      const TangentPair& u = a.scene().tangents.at(step.first_slot, step.second_slot);
      const TangentPair& v = b.scene().tangents.at(step.first_slot, step.second_slot);
      // Either entry is what typing the pair computes, or what typing it the other way round wrote there
      // (a later pair of the path, or one typed and taken back): which one typing order decides.
      bool same = same_entry(u, v);
      if (!same && step.first_slot != step.second_slot && step.first_slot <= FRAME_SLOT &&
          step.second_slot <= FRAME_SLOT && step.first_slot >= 1 && step.second_slot >= 1) {
        auto direct = std::make_unique<TangentTable>();
        auto reverse = std::make_unique<TangentTable>();
        common_tangents(a.scene().world, *direct, step.first_slot, step.second_slot);
        common_tangents(a.scene().world, *reverse, step.second_slot, step.first_slot);
        const TangentPair& fd = direct->at(step.first_slot, step.second_slot);
        const TangentPair& rv = reverse->at(step.first_slot, step.second_slot);
        same = (same_entry(fd, u) || same_entry(rv, u)) && (same_entry(fd, v) || same_entry(rv, v));
      }
      if (!same) return "tangents of path " + std::to_string(p) + " step " + std::to_string(s);
    }
  }
  return "";
}

// A fingerprint of what paths are built on: the obstacles as placed and where the circles stand.
struct Geometry {
  int obstacles = 0;
  std::array<SceneObstacle, MAX_OBSTACLES + 1> placed{};
  std::array<Vec2, 2> centres{};
  std::array<double, 2> angles{};
  double free_path = 0.0;  // the pair S F copies it
  bool operator==(const Geometry& o) const {
    if (obstacles != o.obstacles || !same_bits(free_path, o.free_path)) return false;
    for (int k = 1; k <= obstacles; ++k) {
      if (placed[k].shape != o.placed[k].shape || !same_pose(placed[k].pose, o.placed[k].pose)) return false;
    }
    return centres[0].x == o.centres[0].x && centres[0].y == o.centres[0].y &&
           centres[1].x == o.centres[1].x && centres[1].y == o.centres[1].y && angles == o.angles;
  }
};

inline Geometry geometry_of(const AppState& app) {
  Geometry g;
  g.obstacles = app.scene().obstacle_count;
  g.free_path = app.scene().free_path.total_length;
  g.placed = app.scene().records.obstacles;
  g.centres = {app.scene().world.slots[START_LEFT_SLOT].circle_centre,
               app.scene().world.slots[FINAL_LEFT_SLOT].circle_centre};
  g.angles = {app.scene().world.slots[START_LEFT_SLOT].contour.angles[0],
              app.scene().world.slots[FINAL_LEFT_SLOT].contour.angles[0]};
  return g;
}

struct Session {
  std::string keys;      // as typed, for messages
  bool settled = false;  // paths built on the ends geometry, circles and free path from the poses shown
};

// Random keys of the key fuzzer from start_up; settled when no obstacle or circle changed since the last
// key T (which drops the paths) and the circles and the free-space path (slot 0 included) belong to P0 and
// Pf as they stand.
inline Session random_session(AppState& app, Console& console, std::uint64_t seed, int keys) {
  Session s;
  KeySource source(seed);
  std::string group;
  bool changed_since_t = false;
  Geometry before = geometry_of(app);
  auto one = [&](bool special, int k) {
    if (special) {
      handle_special_key(app, console, k);
      s.keys += "\\<" + std::to_string(k) + ">";
    } else {
      handle_key(app, console, static_cast<unsigned char>(k));
      s.keys += static_cast<char>(k);
    }
    const Geometry after = geometry_of(app);
    if (!special && k == 'T') changed_since_t = false;
    if (!(after == before)) changed_since_t = true;
    before = after;
  };
  while (static_cast<int>(s.keys.size()) < keys) {
    group.clear();
    const int special = source.next(app, group);
    if (special >= 0) one(true, special);
    for (char c : group) one(false, static_cast<unsigned char>(c));
  }
  // The circles and the free-space path as confirming P0 and Pf would make them now.
  auto fresh = std::make_unique<WorldContours>();
  place_turning_circles(*fresh, START_LEFT_SLOT, app.scene().P0);
  place_turning_circles(*fresh, FINAL_LEFT_SLOT, app.scene().Pf);
  auto path = std::make_unique<FreeSpacePath>();
  auto steps = std::make_unique<FreePathSteps>();
  plan_free_space_path(app.scene().P0, app.scene().Pf, *path, *steps);
  const bool circles =
      same_contour(fresh->slots[START_LEFT_SLOT].contour, app.scene().world.slots[START_LEFT_SLOT].contour) &&
      same_contour(fresh->slots[FINAL_LEFT_SLOT].contour, app.scene().world.slots[FINAL_LEFT_SLOT].contour);
  // Loading confirms Pf, which copies the free-space path into slot 0; at start-up that has not happened.
  const bool confirmed =
      same_bits(app.scene().paths[FREE_SPACE_PATH].length, app.scene().free_path.total_length);
  s.settled = !changed_since_t && circles && confirmed &&
              same_bits(path->total_length, app.scene().free_path.total_length);
  return s;
}

}  // namespace agv::testing
