// Scenes for the tangent tests and benchmarks: the default scene after reset and seeded random scenes
// with the six shapes, the start and final poses on the key grid.
#pragma once

#include <memory>
#include <random>

#include "base/console.h"
#include "geometry/placement.h"
#include "geometry/shapes.h"
#include "geometry/tables.h"

namespace agv::testing {

struct TangentScene {
  ShapeLibrary library;
  WorldContours world;
  TangentTable tangents;
};

struct PlacedShape {
  int slot;
  int shape;
  Pose pose;
};

inline std::unique_ptr<TangentScene> empty_scene() {
  auto s = std::make_unique<TangentScene>();
  NullConsole console;
  build_shape_library(s->library, s->world, console);
  build_limit_contours(s->library, s->world, console);
  return s;
}

inline void place(TangentScene& s, const PlacedShape& p) {
  place_obstacle(s.world, s.tangents, s.library, p.slot, p.shape, {p.pose.x, p.pose.y}, p.pose.theta);
}

inline const Pose DEFAULT_START{-6.0, -6.0, 90 * DEG_FACTOR};
inline const Pose DEFAULT_FINAL{6.0, 6.0, 0.0};

// P0, Pf and the three obstacles of the reset.
inline std::unique_ptr<TangentScene> default_scene() {
  auto s = empty_scene();
  place_turning_circles(s->world, START_LEFT_SLOT, DEFAULT_START);
  place_turning_circles(s->world, FINAL_LEFT_SLOT, DEFAULT_FINAL);
  place(*s, {1, SHAPE_ELLIPSE, {-4.0, -2.2, 0.0}});
  place(*s, {2, SHAPE_INVERTED_T, {2.0, 3.4, 0.0}});
  place(*s, {3, SHAPE_RECTANGLE, {0.0, -1.0, 0.0}});
  return s;
}

// A pose as the keys can make it: positions in 0.2 m steps inside the field, headings in steps of
// PI * 0.05 and up to three turns either way, so that many lie beyond +-TWO_PI.
inline Pose key_grid_pose(std::mt19937& rng) {
  std::uniform_int_distribution<int> cell(-35, 35);
  std::uniform_int_distribution<int> turn(-120, 120);
  return {cell(rng) * 0.2, cell(rng) * 0.2, turn(rng) * (PI * 0.05)};
}

// Shapes 1..6 in slots 1..6 and both pose circle pairs, all on the key grid.
inline void random_scene(TangentScene& s, unsigned seed) {
  std::mt19937 rng(seed);
  for (int t = 1; t <= SHAPE_COUNT; ++t) place(s, {t, t, key_grid_pose(rng)});
  place_turning_circles(s.world, START_LEFT_SLOT, key_grid_pose(rng));
  place_turning_circles(s.world, FINAL_LEFT_SLOT, key_grid_pose(rng));
}

}  // namespace agv::testing
