#include "app/route/route.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/input/keys.h"
#include "app/paths/cusps.h"
#include "app/paths/path_building.h"
#include "app/paths/path_profile.h"
#include "app/paths/verdicts.h"
#include "app/reset.h"
#include "geometry/placement.h"
#include "planning/forward_path.h"
#include "planning/free_space.h"
#include "planning/tangents.h"
#include "planning/trajectory.h"
#include "tests/support/invariants.h"

namespace agv {
namespace {

struct Obstacle {
  int shape;
  Vec2 at;
  double theta;
};

struct SceneSetup {
  const char* name;
  std::vector<Obstacle> obstacles;
  Pose p0{-6.0, -6.0, 90 * DEG_FACTOR};
  Pose pf{6.0, 6.0, 0.0};
};

const std::vector<Obstacle> DEFAULT_OBSTACLES = {{SHAPE_ELLIPSE, {-4.0, -2.2}, 0.0},
                                                 {SHAPE_INVERTED_T, {2.0, 3.4}, 0.0},
                                                 {SHAPE_RECTANGLE, {0.0, -1.0}, 0.0}};

const std::vector<Obstacle> SEVEN_OBSTACLES = {
    {SHAPE_ELLIPSE, {-4.0, -2.2}, 0.0},   {SHAPE_INVERTED_T, {2.0, 3.4}, 0.0},
    {SHAPE_RECTANGLE, {0.0, -1.0}, 0.0},  {SHAPE_U, {-3.0, 4.0}, 0.5},
    {SHAPE_STAIRCASE, {4.0, -3.5}, -0.4}, {SHAPE_NOTCHED_RECTANGLE, {-1.0, 1.6}, 1.2},
    {SHAPE_RECTANGLE, {5.0, 1.0}, 1.0}};

// Seven rectangles on a ring of radius 3.7 around Pf at the origin, long sides along the ring: the gaps
// between them are about 1 m, narrower than the 1.39 m two clearances need.
std::vector<Obstacle> ring_around_origin() {
  std::vector<Obstacle> ring;
  for (int i = 0; i < MAX_OBSTACLES; ++i) {
    const double phi = i * (TWO_PI / MAX_OBSTACLES);
    ring.push_back({SHAPE_RECTANGLE, {3.7 * std::cos(phi), 3.7 * std::sin(phi)}, phi});
  }
  return ring;
}

// A scene as the keys leave it after placing obstacles and confirming both poses, then mode 'T'. The
// obstacles and poses are set with the operations those keys run (placement, circles, free-space plan
// and its copy into slot 0), which saves a few hundred movement keys per scene.
std::unique_ptr<AppState> make_scene(const SceneSetup& setup) {
  auto app = make_app_state();
  NullConsole console;
  start_up(*app, console);
  int k = 0;
  for (const Obstacle& o : setup.obstacles) {
    place_obstacle(app->scene().world, app->scene().tangents, app->assets.shapes, ++k, o.shape, o.at,
                   o.theta);
  }
  app->scene().obstacle_count = k;
  app->scene().P0 = setup.p0;
  app->scene().Pf = setup.pf;
  place_turning_circles(app->scene().world, START_LEFT_SLOT, app->scene().P0);
  place_turning_circles(app->scene().world, FINAL_LEFT_SLOT, app->scene().Pf);
  plan_free_space(app->scene(), console);
  app->scene().paths[FREE_SPACE_PATH].length = app->scene().free_path.total_length;
  copy_free_space_path(*app);
  handle_key(*app, console, 'T');
  return app;
}

void type(AppState& app, const std::string& keys) {
  NullConsole console;
  for (char c : keys) handle_key(app, console, static_cast<unsigned char>(c));
}

const PathSlot& current(const AppState& app) { return app.scene().paths[app.session.ui.current_path]; }

bool ends_at_final(const PathSlot& path) {
  return path.steps[path.chain_length].second_slot == FINAL_CIRCLES_SLOT;
}

bool collides(AppState& app, int p) {
  prepare_clearance(app.scene().world, app.scene().obstacle_count, app.scratch.route.clearance);
  return path_collides(app.scratch.route.clearance, app.scene().paths[p], p);
}

char code(int slot) {
  if (slot == START_CIRCLES_SLOT) return 'S';
  if (slot == FINAL_CIRCLES_SLOT) return 'F';
  return static_cast<char>('0' + slot);
}

// ---- Every chain the builder can make ---------------------------------------------------------------

constexpr int MAX_ENUMERATED_STEPS = 5;

// Largest heading change between consecutive samples, in [0, pi]: near pi where a path reverses.
double largest_turn(const PathSlot& path) {
  double turn = 0.0;
  for (int i = 1; i <= path.sample_count; ++i) {
    turn = std::max(turn,
                    std::fabs(std::remainder(path.samples[i].heading - path.samples[i - 1].heading, 2 * PI)));
  }
  return turn;
}

struct Enumeration {
  bool forward_only = false;  // count only chains that never reverse
  bool drivable = false;      // count only chains without a cusp (app/paths/cusps.h)
  // When set, count only the complete chains it accepts (given the state and the chain's path slot).
  std::function<bool(AppState&, int)> accept;
  long long chains = 0;  // complete chains, ending at F
  long long clear_chains = 0;
  double shortest_clear = std::numeric_limits<double>::infinity();
};

// Fills the tangent table with every pair a chain may use, through the same operations typing the pairs
// runs; each leaves the entries of the other pairs alone, so all of them hold at once.
void compute_every_pair(AppState& app) {
  std::vector<int> contours;
  for (int k = 1; k <= app.scene().obstacle_count; ++k) contours.push_back(k);
  contours.push_back(FRAME_SLOT);
  // Scanning (b, a) rewrites (a, b) with its mirror, while the pair typed as (a, b) runs its own scan:
  // each forward entry is kept from its own scan.
  const auto forward = std::make_unique<TangentTable>(app.scene().tangents);
  for (int a : contours) {
    for (int b : contours) {
      if (a == b) continue;
      common_tangents(app.scene().world, app.scene().tangents, a, b);
      forward->at(a, b) = app.scene().tangents.at(a, b);
    }
  }
  app.scene().tangents = *forward;
  for (int a : contours) {
    start_circle_tangents(app.scene().world, app.scene().tangents, a);
    final_circle_tangents(app.scene().world, app.scene().tangents, a);
  }
}

// Depth-first over pairs and candidates. Each step is taken by the accept key itself, from the state the
// user would have reached (the pair entered, the candidate highlighted); only the chain's prefix is
// restored between siblings. A prefix longer than the bound is not followed: lengths only grow.
void enumerate(AppState& app, const ClearanceScene& scene, int s, int from, double bound, Enumeration& out) {
  const int p = app.scene().path_number;
  PathSlot& path = app.scene().paths[p];
  const int base_samples = path.sample_count;
  const double base_length = path.length;
  const PathSample base_sample = path.samples[base_samples];
  std::vector<int> targets;
  for (int k = 1; k <= app.scene().obstacle_count; ++k) targets.push_back(k);
  targets.push_back(FRAME_SLOT);
  if (s > 0) targets.push_back(FINAL_CIRCLES_SLOT);
  for (int to : targets) {
    const int i1 = s == 0 ? START_CIRCLES_SLOT : from;
    const int count = app.scene().tangents.at(i1, to).count;
    for (int j = 0; j < count; ++j) {
      InteractionState& ui = app.session.ui;
      ui.tangent_state = CHOOSING_CANDIDATE;
      ui.chain_step = s;
      ui.pair_first = i1;
      ui.pair_second = to;
      ui.candidate_index = j;
      path.chain_length = s;
      path.steps[s].first_slot = i1;
      path.steps[s].second_slot = to;
      handle_path_key(app, 'y');
      if (ui.tangent_state == 2 && path.length <= bound) {
        if (to == FINAL_CIRCLES_SLOT) {
          out.chains += 1;
          if (!path_collides(scene, path, p) && (!out.forward_only || largest_turn(path) < HALF_PI) &&
              (!out.drivable || !path_has_cusp(path)) && (!out.accept || out.accept(app, p))) {
            out.clear_chains += 1;
            out.shortest_clear = std::min(out.shortest_clear, path.length);
          }
        } else if (s + 1 < MAX_ENUMERATED_STEPS) {
          enumerate(app, scene, s + 1, to, bound, out);
        }
      }
      path.sample_count = base_samples;
      path.length = base_length;
      path.samples[base_samples] = base_sample;
    }
  }
}

// Every chain of up to five steps and at most bound long, the direct pair S F among them, from a table
// holding every pair.
Enumeration enumerate_chains(AppState& app, double bound, bool forward_only = false, bool drivable = false,
                             std::function<bool(AppState&, int)> accept = {}) {
  compute_every_pair(app);
  prepare_clearance(app.scene().world, app.scene().obstacle_count, app.scratch.route.clearance);
  Enumeration e;
  e.forward_only = forward_only;
  e.drivable = drivable;
  e.accept = std::move(accept);
  // The direct pair S F copies the free-space path, as slot 0 holds it.
  const PathSlot& free = app.scene().paths[FREE_SPACE_PATH];
  if (free.sample_count > 0 && free.length <= bound &&
      !path_collides(app.scratch.route.clearance, free, FREE_SPACE_PATH) &&
      !(drivable && path_has_cusp(free)) && (!e.accept || e.accept(app, FREE_SPACE_PATH))) {
    e.chains += 1;
    e.clear_chains += 1;
    e.shortest_clear = free.length;
  }
  enumerate(app, app.scratch.route.clearance, 0, START_CIRCLES_SLOT, bound, e);
  return e;
}

const SceneSetup SMALL_SCENES[] = {
    {"default", DEFAULT_OBSTACLES},
    {"free path blocked", {{SHAPE_RECTANGLE, {0.0, 0.0}, 0.8}}},
    {"concave pair", {{SHAPE_U, {0.0, 0.0}, 0.0}, {SHAPE_INVERTED_T, {3.0, 3.0}, HALF_PI}}},
    {"staircase and notch",
     {{SHAPE_STAIRCASE, {-2.0, 0.0}, 0.3},
      {SHAPE_NOTCHED_RECTANGLE, {2.5, 2.0}, -0.5},
      {SHAPE_ELLIPSE, {3.0, -3.0}, 0.0}}},
    {"poses facing away", DEFAULT_OBSTACLES, {-5.0, 5.0, -HALF_PI}, {5.0, -5.0, PI}},
    // Over the U's prongs the shortest way bridges its mouth with a self tangent.
    {"bridge over the U", {{SHAPE_U, {0.0, 0.2}, 0.0}}, {-6.0, 1.0, 0.0}, {6.0, 1.0, 0.0}},
    // The arc along the U's flat top would pass under the ellipse, within its clearance.
    {"arc under a neighbour",
     {{SHAPE_U, {0.0, 0.0}, PI}, {SHAPE_ELLIPSE, {0.0, 2.35}, HALF_PI}},
     {-6.0, 1.0, 0.0},
     {6.0, 1.0, 0.0}},
};

TEST(Route, NeverLongerThanAnyCollisionFreeChainOfTheBuilder) {
  for (const SceneSetup& setup : SMALL_SCENES) {
    SCOPED_TRACE(setup.name);
    auto app = make_scene(setup);
    app->scratch.route.forward_only = false;  // every chain the builder can make, reversing ones included
    ASSERT_TRUE(find_shortest_route(*app));
    const double route = app->scratch.route.route_length;
    const int steps = app->scratch.route.route_steps;

    // Every chain up to 5 m longer than the route: enough to hold rivals, few enough to stay quick.
    const Enumeration e = enumerate_chains(*app, route + 5.0);
    RecordProperty(setup.name, std::to_string(e.chains) + " chains");
    EXPECT_GT(e.clear_chains, 1);
    EXPECT_GE(e.shortest_clear, route - 1e-9);
    // A route of at most five steps is itself one of the enumerated chains.
    if (steps <= MAX_ENUMERATED_STEPS) {
      EXPECT_NEAR(e.shortest_clear, route, 1e-9);
    }
  }
}

// Scenes drawn at random (fixed seeds): with up to three obstacles the enumeration runs as above; with
// more, the stored route must at least be collision-free and as long as the search said.
SceneSetup random_scene(std::mt19937& rng, int obstacles) {
  std::uniform_real_distribution<double> place(-6.0, 6.0);
  std::uniform_real_distribution<double> turn(-PI, PI);
  std::uniform_int_distribution<int> shape(1, SHAPE_COUNT);
  SceneSetup setup{"random", {}};
  for (int k = 0; k < obstacles; ++k)
    setup.obstacles.push_back({shape(rng), {place(rng), place(rng)}, turn(rng)});
  setup.p0 = {place(rng), place(rng), turn(rng)};
  setup.pf = {place(rng), place(rng), turn(rng)};
  return setup;
}

TEST(Route, RandomScenes) {
  std::mt19937 rng(2024);
  int found = 0;
  for (int trial = 0; trial < 60; ++trial) {
    const int obstacles = 1 + trial % MAX_OBSTACLES;
    const SceneSetup setup = random_scene(rng, obstacles);
    SCOPED_TRACE(::testing::Message() << "trial " << trial);
    auto app = make_scene(setup);
    app->scratch.route.forward_only = false;  // compared with every chain, reversing ones included
    if (!compute_shortest_route(*app)) continue;
    found += 1;
    const double route = app->scratch.route.route_length;
    EXPECT_EQ(current(*app).length, route);
    EXPECT_FALSE(collides(*app, app->session.ui.current_path));
    EXPECT_EQ(testing::check_state(*app, true), "");
    if (obstacles > 3) continue;
    const Enumeration e = enumerate_chains(*app, route + 2.0);
    EXPECT_GE(e.shortest_clear, route - 1e-9);
  }
  EXPECT_GT(found, 20);
}

// The accept key may let an arc run back from where its tangent arrived; routes that do are found among
// random scenes, and the forward-only search leaves them out at the price of a longer route.
TEST(Route, ForwardOnlyRoutesNeverReverse) {
  std::mt19937 rng(11);
  int reversing = 0;
  int compared = 0;
  for (int trial = 0; trial < 80; ++trial) {
    const SceneSetup setup = random_scene(rng, 1 + trial % 3);
    SCOPED_TRACE(::testing::Message() << "trial " << trial);
    auto any = make_scene(setup);
    any->scratch.route.forward_only = false;
    auto forward = make_scene(setup);
    forward->scratch.route.forward_only = true;
    // Compared with chains judged by the reference point alone.
    any->scratch.route.feasible_only = false;
    forward->scratch.route.feasible_only = false;
    const bool found = compute_shortest_route(*any);
    const bool found_forward = compute_shortest_route(*forward);
    if (!found) {
      EXPECT_FALSE(found_forward);
      continue;
    }
    reversing += largest_turn(current(*any)) > HALF_PI ? 1 : 0;
    if (!found_forward) continue;
    const double route = forward->scratch.route.route_length;
    EXPECT_LT(largest_turn(current(*forward)), HALF_PI);
    EXPECT_GE(route, any->scratch.route.route_length);
    EXPECT_FALSE(collides(*forward, forward->session.ui.current_path));
    // The shortest chain that never reverses is the forward-only route itself.
    const Enumeration e = enumerate_chains(*forward, route + 2.0, true);
    EXPECT_NEAR(e.shortest_clear, route, 1e-9);
    compared += 1;
  }
  EXPECT_GT(reversing, 0);
  EXPECT_GT(compared, 20);
}

// ---- True lengths -------------------------------------------------------------------------------------

double chord_sum(const PathSlot& path) {
  double sum = 0.0;
  for (int j = 1; j <= path.sample_count; ++j)
    sum += std::hypot(path.samples[j].x - path.samples[j - 1].x, path.samples[j].y - path.samples[j - 1].y);
  return sum;
}

// Samples the route spends along obstacle or frame contours (not the start and final circles).
int contour_samples(const PathSlot& path) {
  int n = 0;
  for (int s = 1; s <= path.chain_length; ++s) n += path.steps[s].arc_samples;
  return n;
}

// A route around each shape: the length the program reports (the path's, the search's) is the sum of the
// route's own chords. The circles are counted 0.02 m per sample, 0.05 % short of their chords, so the
// start and final arcs of these routes are kept short. (The frame: path_building_test.)
TEST(Route, LengthIsTheSumOfTheChords) {
  const SceneSetup cases[] = {
      {"ellipse", {{SHAPE_ELLIPSE, {0.0, 0.0}, HALF_PI}}, {-5.0, 0.3, 0.0}, {5.0, -0.3, 0.0}},
      {"rectangle", {{SHAPE_RECTANGLE, {0.0, 0.0}, 0.4}}, {-5.0, 0.3, 0.0}, {5.0, -0.3, 0.0}},
      {"notched rectangle", {{SHAPE_NOTCHED_RECTANGLE, {0.0, 0.0}, 1.0}}, {-5.0, 0.3, 0.0}, {5.0, -0.3, 0.0}},
      {"inverted T", {{SHAPE_INVERTED_T, {0.0, 0.0}, PI}}, {-5.0, 0.3, 0.0}, {5.0, 0.3, 0.0}},
      {"U", {{SHAPE_U, {0.0, 0.0}, -HALF_PI}}, {-5.0, 0.3, 0.0}, {5.0, -0.3, 0.0}},
      {"staircase", {{SHAPE_STAIRCASE, {0.0, 0.0}, PI}}, {-5.0, 0.6, 0.0}, {5.0, 0.6, 0.0}},
      // Walled in by rectangles against the lower wall, the way runs along the frame around the corner.
  };
  for (const SceneSetup& setup : cases) {
    SCOPED_TRACE(setup.name);
    auto app = make_scene(setup);
    ASSERT_TRUE(compute_shortest_route(*app));
    const PathSlot& route = current(*app);
    RecordProperty(setup.name, std::to_string(route.length));
    EXPECT_GT(contour_samples(route), 20);
    EXPECT_EQ(route.length, app->scratch.route.route_length);
    EXPECT_NEAR(route.length, chord_sum(route), 0.001);
  }
}

// The reported case: counted 0.02 m per contour sample, this route came out 12.08 m.
TEST(Route, AroundTheEllipseIsTenPointThreeTwo) {
  auto app =
      make_scene({"ellipse", {{SHAPE_ELLIPSE, {0.0, 0.0}, HALF_PI}}, {-5.0, 0.3, 0.0}, {5.0, -0.3, 0.0}});
  ASSERT_TRUE(compute_shortest_route(*app));
  EXPECT_NEAR(app->scratch.route.route_length, 10.322, 0.0005);
}

// An aisle between two rows of racks, a round column in it and a docking station at its end, jittered:
// no forward route can be shorter than the shortest forward path of the turning radius unless it turns
// tighter (it may on the contours' 0.7 m arcs, by a few centimetres at most).
TEST(Route, AisleRoutesNeverBeatTheShortestForwardPath) {
  const std::vector<Obstacle> aisle = {
      {SHAPE_RECTANGLE, {-2.2, 2.4}, HALF_PI}, {SHAPE_RECTANGLE, {0.0, 2.4}, HALF_PI},
      {SHAPE_RECTANGLE, {2.2, 2.4}, HALF_PI},  {SHAPE_RECTANGLE, {-2.2, -2.4}, HALF_PI},
      {SHAPE_RECTANGLE, {0.0, -2.4}, HALF_PI}, {SHAPE_ELLIPSE, {0.3, 0.2}, HALF_PI},
      {SHAPE_STAIRCASE, {5.5, -5.0}, 0.0},
  };
  std::mt19937 rng(41);
  std::uniform_real_distribution<double> shift(-0.2, 0.2);
  std::uniform_real_distribution<double> turn(-0.1, 0.1);
  int found = 0;
  for (int variant = 0; variant < 41; ++variant) {
    SceneSetup setup{"aisle", aisle, {-6.5, 0.0, 0.0}, {6.5, -1.0, 0.0}};
    for (Obstacle& o : setup.obstacles)
      o = {o.shape, {o.at.x + shift(rng), o.at.y + shift(rng)}, o.theta + turn(rng)};
    SCOPED_TRACE(::testing::Message() << "variant " << variant);
    auto app = make_scene(setup);
    if (!compute_shortest_route(*app)) continue;
    found += 1;
    const ForwardPath bound = shortest_forward_path(setup.p0, setup.pf, TURNING_RADIUS);
    EXPECT_GE(app->scratch.route.route_length, bound.total_length);
    EXPECT_NEAR(current(*app).length, chord_sum(current(*app)), 0.002);
  }
  EXPECT_GT(found, 30);
}

// ---- The stored route -------------------------------------------------------------------------------

// F2 as it is by default: the shortest route without a cusp, or the message when only routes with one
// exist.
TEST(Route, DrivableRoutesOnRandomScenes) {
  std::mt19937 rng(1414);
  int found = 0;
  int compared = 0;
  int only_reversing = 0;
  int rerouted = 0;  // the shortest route of all has a cusp; the drivable one is longer
  for (int trial = 0; trial < 60; ++trial) {
    const SceneSetup setup = random_scene(rng, 1 + trial % 3);
    SCOPED_TRACE(::testing::Message() << "trial " << trial);
    auto app = make_scene(setup);
    ASSERT_TRUE(app->scratch.route.forward_only);  // the default
    auto any = make_scene(setup);
    any->scratch.route.forward_only = false;
    // Compared with chains judged by the reference point and their cusps alone.
    app->scratch.route.feasible_only = false;
    any->scratch.route.feasible_only = false;
    const bool found_any = find_shortest_route(*any);
    if (!compute_shortest_route(*app)) {
      // Which message: a walled-in final pose, or routes that all back up somewhere.
      EXPECT_EQ(app->session.ui.route_status,
                found_any ? RouteStatus::ONLY_REVERSING_ROUTES : RouteStatus::NO_ROUTE);
      EXPECT_EQ(app->scratch.route.route_steps, 0);
      only_reversing += found_any ? 1 : 0;
      continue;
    }
    found += 1;
    if (app->scratch.route.route_length > any->scratch.route.route_length + 1e-9) rerouted += 1;
    const PathSlot& route = current(*app);
    EXPECT_FALSE(path_has_cusp(route));
    EXPECT_FALSE(collides(*app, app->session.ui.current_path));
    EXPECT_EQ(route.length, app->scratch.route.route_length);
    EXPECT_GE(app->scratch.route.route_length, any->scratch.route.route_length - 1e-9);
    const Enumeration e = enumerate_chains(*app, app->scratch.route.route_length + 2.0, false, true);
    EXPECT_GE(e.shortest_clear, app->scratch.route.route_length - 1e-9);
    if (app->scratch.route.route_steps <= MAX_ENUMERATED_STEPS) {
      EXPECT_NEAR(e.shortest_clear, app->scratch.route.route_length, 1e-9);
      compared += 1;
    }
  }
  RecordProperty("only_reversing", only_reversing);
  RecordProperty("rerouted", rerouted);
  EXPECT_GT(found, 30);
  EXPECT_GT(rerouted, 0);
  EXPECT_GT(compared, 20);
}

TEST(Route, StoredAsTypedAndCollisionFree) {
  const SceneSetup scenes[] = {
      {"default", DEFAULT_OBSTACLES}, {"seven", SEVEN_OBSTACLES}, SMALL_SCENES[2], SMALL_SCENES[5]};
  for (const SceneSetup& setup : scenes) {
    SCOPED_TRACE(setup.name);
    auto app = make_scene(setup);
    ASSERT_TRUE(compute_shortest_route(*app));
    const PathSlot& path = current(*app);
    EXPECT_EQ(app->session.ui.tangent_state, 2);
    EXPECT_EQ(app->session.ui.route_status, RouteStatus::FOUND);
    EXPECT_TRUE(ends_at_final(path) || testing::is_direct_pair(path));
    EXPECT_EQ(path.length, app->scratch.route.route_length);
    EXPECT_FALSE(collides(*app, app->session.ui.current_path));
    EXPECT_EQ(testing::check_state(*app, true), "");
  }
}

::testing::AssertionResult same_tables(const AppState& a, const AppState& b) {
  for (int k = 0; k < WORLD_SLOTS; ++k) {
    for (int l = 0; l < WORLD_SLOTS; ++l) {
      const TangentPair& x = a.scene().tangents.at(k, l);
      const TangentPair& y = b.scene().tangents.at(k, l);
      if (x.count != y.count) return ::testing::AssertionFailure() << "count of (" << k << ", " << l << ")";
      for (int j = 0; j < x.count; ++j) {
        if (x.candidates[j].first_index != y.candidates[j].first_index ||
            x.candidates[j].second_index != y.candidates[j].second_index) {
          return ::testing::AssertionFailure() << "candidate " << j << " of (" << k << ", " << l << ")";
        }
      }
    }
  }
  for (int k : {START_CIRCLES_SLOT, FINAL_CIRCLES_SLOT}) {
    const ContourTable& x = a.scene().world.slots[k].contour;
    const ContourTable& y = b.scene().world.slots[k].contour;
    if (x.count != y.count) return ::testing::AssertionFailure() << "count of slot " << k;
    for (int i = 0; i <= x.count; ++i) {
      if (x.points[i].x != y.points[i].x || x.points[i].y != y.points[i].y || x.angles[i] != y.angles[i]) {
        return ::testing::AssertionFailure() << "point " << i << " of slot " << k;
      }
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult same_paths(const AppState& a, const AppState& b) {
  for (int p = 0; p < PATH_SLOTS; ++p) {
    const PathSlot& x = a.scene().paths[p];
    const PathSlot& y = b.scene().paths[p];
    if (x.sample_count != y.sample_count || x.length != y.length || x.chain_length != y.chain_length) {
      return ::testing::AssertionFailure() << "path " << p;
    }
    for (int s = 0; s < MAX_CHAIN_STEPS; ++s) {
      const ChainStep& u = x.steps[s];
      const ChainStep& v = y.steps[s];
      if (u.first_slot != v.first_slot || u.second_slot != v.second_slot ||
          u.depart_index != v.depart_index || u.arrive_index != v.arrive_index ||
          u.arc_samples != v.arc_samples || u.arc_length != v.arc_length ||
          u.tangent_samples != v.tangent_samples || u.tangent_length != v.tangent_length) {
        return ::testing::AssertionFailure() << "step " << s << " of path " << p;
      }
    }
    for (int i = 0; i <= x.sample_count; ++i) {
      if (x.samples[i].x != y.samples[i].x || x.samples[i].y != y.samples[i].y ||
          x.samples[i].heading != y.samples[i].heading) {
        return ::testing::AssertionFailure() << "sample " << i << " of path " << p;
      }
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult same_interaction(const AppState& a, const AppState& b) {
  const InteractionState& x = a.session.ui;
  const InteractionState& y = b.session.ui;
  const bool same = x.mode == y.mode && x.tangent_state == y.tangent_state &&
                    a.scene().path_number == b.scene().path_number && x.current_path == y.current_path &&
                    x.chain_step == y.chain_step && x.candidate_index == y.candidate_index &&
                    x.pair_first == y.pair_first && x.pair_second == y.pair_second && x.depart == y.depart &&
                    x.arrive == y.arrive && a.scene().obstacle_count == b.scene().obstacle_count &&
                    x.run_path == y.run_path && a.session.entry.cursor == b.session.entry.cursor &&
                    a.session.entry.text == b.session.entry.text;
  return same ? ::testing::AssertionSuccess()
              : ::testing::AssertionFailure() << "interaction state or entry line";
}

// The keys a user types for the route: each pair, the space bar up to its candidate, 'y'.
std::string route_keys(const AppState& app) {
  const RouteWorkspace& ws = app.scratch.route;
  std::string keys;
  for (int s = 0; s < ws.route_steps; ++s) {
    const int m = ws.route[s];
    if (m < 0) return "S F\n";
    const RouteMove& move = ws.moves[m];
    keys += std::string{code(move.first_slot), ' ', code(move.second_slot), '\n'};
    keys += std::string(static_cast<std::size_t>(move.candidate), ' ');
    keys += 'y';
  }
  return keys;
}

// F2 leaves exactly the state the typed route leaves, tangent table and merged circle slots included, even
// after a half-built path of other pairs; afterwards 'i', 'c' and 'f' act on it as on a typed path.
TEST(Route, LeavesTheStateTypingItLeaves) {
  for (const SceneSetup& setup :
       {SceneSetup{"default", DEFAULT_OBSTACLES}, SceneSetup{"seven", SEVEN_OBSTACLES}}) {
    SCOPED_TRACE(setup.name);
    auto searched = make_scene(setup);
    auto typed = make_scene(setup);
    // Paths 1 and 2 built by hand; path 3 half-built when F2 comes.
    for (AppState* app : {searched.get(), typed.get()}) type(*app, "S 1\ny1 F\nycS 2\n y2 F\nycS 3\ny");
    ASSERT_TRUE(compute_shortest_route(*searched));
    const std::string keys = route_keys(*searched);
    // The typed path starts over in slot 3 as the search does.
    type(*typed, "i");
    while (typed->session.ui.tangent_state != 0 || typed->session.ui.chain_step != 0 ||
           typed->scene().paths[3].sample_count != 0) {
      type(*typed, "i");
    }
    type(*typed, keys);
    EXPECT_EQ(searched->scene().path_number, 3);
    EXPECT_TRUE(same_paths(*searched, *typed));
    EXPECT_TRUE(same_tables(*searched, *typed));
    EXPECT_TRUE(same_interaction(*searched, *typed));

    // 'i' takes the last step back to candidate choice; 'y' on the same candidate rebuilds it.
    if (!testing::is_direct_pair(current(*searched))) {
      const PathSlot before = current(*searched);
      const int candidate =
          searched->scratch.route.moves[searched->scratch.route.route[searched->session.ui.chain_step]]
              .candidate;
      type(*searched, "i");
      EXPECT_EQ(searched->session.ui.tangent_state, 1);
      type(*searched, std::string(static_cast<std::size_t>(candidate), ' ') + "y");
      EXPECT_EQ(current(*searched).length, before.length);
      EXPECT_EQ(current(*searched).sample_count, before.sample_count);
    }
    type(*searched, "c");
    EXPECT_EQ(searched->scene().path_number, 4);
    EXPECT_EQ(searched->session.ui.tangent_state, 0);
    ASSERT_TRUE(compute_shortest_route(*searched));
    type(*searched, "f");
    EXPECT_EQ(searched->session.ui.mode, 'A');
    EXPECT_EQ(searched->scene().paths[4].length, searched->scene().paths[3].length);
  }
}

TEST(Route, SingleThreadedAndParallelSearchesAgree) {
  for (const SceneSetup& setup :
       {SceneSetup{"default", DEFAULT_OBSTACLES}, SceneSetup{"seven", SEVEN_OBSTACLES}}) {
    SCOPED_TRACE(setup.name);
    auto one = make_scene(setup);
    auto many = make_scene(setup);
    one->scratch.route.threads = 1;
    many->scratch.route.threads = 8;
    ASSERT_TRUE(find_shortest_route(*one));
    ASSERT_TRUE(find_shortest_route(*many));
    EXPECT_EQ(one->scratch.route.stats.threads, 1);
    EXPECT_GT(many->scratch.route.stats.threads, 1);
    EXPECT_EQ(one->scratch.route.route_length, many->scratch.route.route_length);
    ASSERT_EQ(one->scratch.route.route_steps, many->scratch.route.route_steps);
    for (int s = 0; s < one->scratch.route.route_steps; ++s)
      EXPECT_EQ(one->scratch.route.route[s], many->scratch.route.route[s]);
    EXPECT_EQ(one->scratch.route.stats.evaluations, many->scratch.route.stats.evaluations);
    ASSERT_EQ(one->scratch.route.move_count, many->scratch.route.move_count);
    for (int m = 0; m < one->scratch.route.move_count; ++m) {
      EXPECT_EQ(one->scratch.route.moves[m].depart, many->scratch.route.moves[m].depart);
      EXPECT_EQ(one->scratch.route.moves[m].arrive, many->scratch.route.moves[m].arrive);
    }
  }
}

// The search as a problem in and a result out: it only reads the scene, runs to the same result on one
// thread and on the pool, and its status tells the four outcomes apart without touching the session.
TEST(Route, PlanRouteReadsTheSceneAndSaysWhatItFound) {
  struct Case {
    SceneSetup setup;
    double min_turning_radius;
    RouteStatus status;
  };
  const Case cases[] = {
      {{"default", DEFAULT_OBSTACLES}, DEFAULT_MIN_TURNING_RADIUS, RouteStatus::FOUND},
      {{"walled in", ring_around_origin(), {-6.0, -6.0, 90 * DEG_FACTOR}, {0.0, 0.0, 0.0}},
       DEFAULT_MIN_TURNING_RADIUS,
       RouteStatus::NO_ROUTE},
      {{"only reversing",
        {{5, {-2.6147655162205909, -5.0058647634813775}, 2.5239494150557431}},
        {0.50592338552444183, 3.5837070393716957, -0.66535163013623677},
        {-5.2645210147686576, -3.863115634992274, 1.4796715269950176}},
       DEFAULT_MIN_TURNING_RADIUS,
       RouteStatus::ONLY_REVERSING_ROUTES},
      {{"arcs", {{SHAPE_RECTANGLE, {0.0, 0.0}, 0.4}}, {-5.0, 0.3, 0.0}, {5.0, -0.3, 0.0}},
       1.0,
       RouteStatus::NO_FEASIBLE_ROUTE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setup.name);
    auto app = make_scene(c.setup);
    app->scene().vehicle.min_turning_radius = c.min_turning_radius;
    const auto before = std::make_unique<AppState>(*app);
    RouteWorkspace& ws = app->scratch.route;
    RouteProblem problem{&app->scene(), true, true, 1, nullptr};
    const RouteResult one = plan_route(problem, ws);
    problem.threads = 0;
    problem.pool = app->route_workers.get();
    const RouteResult many = plan_route(problem, ws);
    EXPECT_EQ(one.status, c.status);
    EXPECT_EQ(many.status, c.status);
    EXPECT_EQ(one.length, many.length);
    ASSERT_EQ(one.steps, many.steps);
    for (int s = 0; s < one.steps; ++s) EXPECT_EQ(one.moves[s], many.moves[s]);
    // The workspace holds the route the result names, and nothing without one.
    EXPECT_EQ(one.steps > 0, c.status == RouteStatus::FOUND);
    EXPECT_EQ(ws.route_steps, one.steps);
    EXPECT_EQ(ws.route_length, one.length);
    EXPECT_EQ(one.refusal.routes > 0, c.status == RouteStatus::NO_FEASIBLE_ROUTE);
    EXPECT_TRUE(same_paths(*app, *before));
    EXPECT_TRUE(same_tables(*app, *before));
    EXPECT_TRUE(same_interaction(*app, *before));
    EXPECT_EQ(app->session.ui.route_status, before->session.ui.route_status);
  }
}

// ---- Collision marks and the free-space path ----------------------------------------------------------

TEST(Route, FreePathThroughAnObstacleIsMarkedAndAvoided) {
  auto app = make_scene(SMALL_SCENES[1]);
  update_collision_marks(*app);
  EXPECT_TRUE(app->scene().collides[FREE_SPACE_PATH]);
  // The same path typed as the pair S F is marked in its slot too.
  type(*app, "S F\n");
  update_collision_marks(*app);
  EXPECT_TRUE(app->scene().collides[1]);

  ASSERT_TRUE(compute_shortest_route(*app));
  update_collision_marks(*app);
  const PathSlot& path = current(*app);
  EXPECT_FALSE(testing::is_direct_pair(path));
  EXPECT_FALSE(app->scene().collides[1]);
  EXPECT_GT(path.length, app->scene().free_path.total_length);
  // The route runs along the obstacle's own contour, where it is exempt.
  bool along_obstacle = false;
  for (int s = 1; s <= path.chain_length; ++s)
    along_obstacle |= path.steps[s].first_slot == 1 && path.steps[s].arc_samples > 0;
  EXPECT_TRUE(along_obstacle);
}

TEST(Route, WithoutObstaclesTheFreePathIsTheRoute) {
  auto app = make_scene({"empty", {}});
  ASSERT_TRUE(compute_shortest_route(*app));
  const PathSlot& path = current(*app);
  EXPECT_TRUE(testing::is_direct_pair(path));
  EXPECT_EQ(path.length, app->scene().free_path.total_length);
  EXPECT_EQ(path.sample_count, app->scene().paths[FREE_SPACE_PATH].sample_count);
  EXPECT_EQ(app->session.ui.tangent_state, 2);
}

TEST(Route, MarksCoverTheBuiltPathsOnly) {
  auto app = make_scene({"default", DEFAULT_OBSTACLES});
  // Path 1 heads for obstacle 2 through obstacle 3 or not, whichever the first candidates give; its mark
  // must agree with a check of its samples. Path 2 is the route.
  type(*app, "S 2\ny2 F\nyc");
  ASSERT_TRUE(compute_shortest_route(*app));
  app->scene().collides.fill(true);
  update_collision_marks(*app);
  EXPECT_EQ(app->scene().collides[1], collides(*app, 1));
  EXPECT_FALSE(app->scene().collides[2]);
  for (int p = 3; p < PATH_SLOTS; ++p) EXPECT_FALSE(app->scene().collides[p]) << p;
}

// A path that runs along obstacle 1's contour through obstacle 2's clearance is marked: the exemption of an
// arc counts for its own obstacle only.
TEST(Route, ArcAlongOneObstacleIsNotExemptForItsNeighbour) {
  SceneSetup setup{"overlapping", {{SHAPE_RECTANGLE, {0.0, 0.0}, 0.0}, {SHAPE_RECTANGLE, {1.6, 0.0}, 0.0}}};
  auto app = make_scene(setup);
  PathSlot& path = app->scene().paths[1];
  // Hand-made path: an arc along obstacle 1's contour (step 1), as the builder would store it.
  const ContourTable& c = app->scene().world.slots[1].contour;
  path.steps[0] = ChainStep{START_CIRCLES_SLOT, 0, 1, 0, 0.0, 0, 0.0, 0};
  path.steps[1] = ChainStep{1, 0, 2, 0, 0.0, c.count - 1, 0.0, 0};
  path.chain_length = 1;
  path.sample_count = c.count - 1;
  for (int i = 0; i < c.count; ++i) path.samples[i] = PathSample{c.points[i].x, c.points[i].y, c.angles[i]};
  EXPECT_TRUE(collides(*app, 1));
  // The same arc on its own, without obstacle 2, is clear.
  auto alone = make_scene({"alone", {{SHAPE_RECTANGLE, {0.0, 0.0}, 0.0}}});
  alone->scene().paths[1] = path;
  EXPECT_FALSE(collides(*alone, 1));
}

TEST(Route, WalledInFinalPoseGivesTheMessageAndChangesNothing) {
  SceneSetup setup{"walled in", ring_around_origin(), {-6.0, -6.0, 90 * DEG_FACTOR}, {0.0, 0.0, 0.0}};
  auto app = make_scene(setup);
  type(*app, "S 1\n ");  // a pair entered and a candidate highlighted
  const auto before = std::make_unique<AppState>(*app);
  EXPECT_FALSE(compute_shortest_route(*app));
  EXPECT_EQ(app->session.ui.route_status, RouteStatus::NO_ROUTE);
  app->session.ui.route_status = before->session.ui.route_status;
  EXPECT_TRUE(same_paths(*app, *before));
  EXPECT_TRUE(same_tables(*app, *before));
  EXPECT_TRUE(same_interaction(*app, *before));
  // The key itself redraws, so the message shows; the next successful search replaces the status.
  app->session.ui.route_status = RouteStatus::NO_ROUTE;
  EXPECT_TRUE(route_key(*app).redraw);
  EXPECT_EQ(app->session.ui.route_status, RouteStatus::NO_ROUTE);
  auto open = make_scene({"default", DEFAULT_OBSTACLES});
  open->session.ui.route_status = RouteStatus::NO_ROUTE;
  ASSERT_TRUE(compute_shortest_route(*open));
  EXPECT_EQ(open->session.ui.route_status, RouteStatus::FOUND);
}

// A U-shaped obstacle whose collision-free ways to Pf all back up somewhere (found among random scenes).
TEST(Route, OnlyReversingRoutesGiveTheMessageAndStoreNone) {
  const SceneSetup setup{"only reversing",
                         {{5, {-2.6147655162205909, -5.0058647634813775}, 2.5239494150557431}},
                         {0.50592338552444183, 3.5837070393716957, -0.66535163013623677},
                         {-5.2645210147686576, -3.863115634992274, 1.4796715269950176}};
  auto app = make_scene(setup);
  type(*app, "S 1\n ");
  const auto before = std::make_unique<AppState>(*app);
  EXPECT_TRUE(route_key(*app).redraw);
  EXPECT_EQ(app->session.ui.route_status, RouteStatus::ONLY_REVERSING_ROUTES);
  EXPECT_EQ(status_text(app->session.ui.status), ONLY_REVERSING_ROUTES);
  EXPECT_EQ(app->scratch.route.route_steps, 0);
  EXPECT_TRUE(same_paths(*app, *before));
  EXPECT_TRUE(app->scratch.route.forward_only);  // the fallback search leaves the option as it was

  // Allowed to reverse, F2 finds one, and it has a cusp.
  auto any = make_scene(setup);
  any->scratch.route.forward_only = false;
  any->scratch.route.feasible_only = false;  // judged by the reference point: its body clips the U
  ASSERT_TRUE(compute_shortest_route(*any));
  EXPECT_TRUE(path_has_cusp(current(*any)));
  EXPECT_EQ(any->session.ui.route_status, RouteStatus::FOUND);
  // The message lasts until the next key.
  NullConsole console;
  handle_key(*app, console, ' ');
  EXPECT_FALSE(app->session.ui.route_status.has_value());
}

// ---- Feasible routes ----------------------------------------------------------------------------------

namespace bg = boost::geometry;
using BPoint = bg::model::d2::point_xy<double>;
using BPolygon = bg::model::polygon<BPoint>;

// A larger vehicle than the drawn AGV: a 1.6 x 1.1 m box, 0.3 m of it behind the axle, turning no tighter
// than 1.0 m, so the 0.7 m arcs of the contours are out of its reach.
void make_big_vehicle(AppState& app) {
  VehicleProfile& v = app.scene().vehicle;
  v.min_turning_radius = 1.0;
  v.footprint.count = 4;
  v.footprint.points[0] = {-0.3, -0.55};
  v.footprint.points[1] = {1.3, -0.55};
  v.footprint.points[2] = {1.3, 0.55};
  v.footprint.points[3] = {-0.3, 0.55};
}

// A check of a path written apart from the verdict: the footprint as a Boost polygon at every sample
// against each obstacle's outline polygon and the field's rectangle, the reference point's clearance as
// the collision marks see it, no reversal, and the heading's change over every stretch of at least
// 0.3 m within what the tightest turn allows (plus the few degrees the sampling leaves at a junction).
struct IndependentCheck {
  bool body_clear = true;
  bool turns_ok = true;
  bool point_clear = true;
  bool forward = true;
  int body_hits = 0;  // samples whose footprint meets an outline or leaves the field
  bool ok() const { return body_clear && turns_ok && point_clear && forward; }
};

IndependentCheck independent_check(AppState& app, int p) {
  const Scene& scene = app.scene();
  const PathSlot& path = scene.paths[p];
  IndependentCheck out;
  std::vector<BPolygon> outlines;
  for (int k = 1; k <= scene.obstacle_count; ++k) {
    const OutlineTable& o = scene.world.slots[k].outline;
    BPolygon poly;
    for (int i = 0; i <= o.count; ++i) bg::append(poly.outer(), BPoint(o.points[i].x, o.points[i].y));
    bg::correct(poly);
    outlines.push_back(poly);
  }
  const double hw = scene.field.width / 2;
  const double hh = scene.field.height / 2;
  const Footprint& f = scene.vehicle.footprint;
  for (int j = 0; j <= path.sample_count; ++j) {
    const PathSample& q = path.samples[j];
    BPolygon body;
    bool outside = false;
    for (int i = 0; i <= f.count; ++i) {
      const Vec2 v = f.points[i % f.count];
      const double x = q.x + std::cos(q.heading) * v.x - std::sin(q.heading) * v.y;
      const double y = q.y + std::sin(q.heading) * v.x + std::cos(q.heading) * v.y;
      outside |= std::fabs(x) >= hw || std::fabs(y) >= hh;
      bg::append(body.outer(), BPoint(x, y));
    }
    bg::correct(body);
    bool hit = outside;
    for (const BPolygon& o : outlines) hit |= bg::intersects(body, o);
    out.body_hits += hit ? 1 : 0;
  }
  out.body_clear = out.body_hits == 0;
  out.point_clear = !collides(app, p);
  out.forward = largest_turn(path) < HALF_PI;
  // Heading made continuous, s along the chords.
  std::vector<double> heading(path.sample_count + 1);
  std::vector<double> s(path.sample_count + 1);
  heading[0] = path.samples[0].heading;
  s[0] = 0.0;
  for (int j = 1; j <= path.sample_count; ++j) {
    heading[j] =
        heading[j - 1] + std::remainder(path.samples[j].heading - path.samples[j - 1].heading, 2 * PI);
    s[j] = s[j - 1] +
           std::hypot(path.samples[j].x - path.samples[j - 1].x, path.samples[j].y - path.samples[j - 1].y);
  }
  const double radius = scene.vehicle.min_turning_radius;
  for (int i = 0, k = 0; i <= path.sample_count; ++i) {
    while (k < path.sample_count && s[k] - s[i] < 0.3) ++k;
    if (s[k] - s[i] < 0.3) break;
    if (std::fabs(heading[k] - heading[i]) > 1.01 * (s[k] - s[i]) / radius + 5 * DEG_FACTOR) {
      out.turns_ok = false;
      break;
    }
  }
  return out;
}

// The verdict's answer alone, stopping at the first failure.
bool feasible_path(const AppState& app, int p, VerdictScratch& v) {
  const PathSlot& path = app.scene().paths[p];
  if (path.sample_count <= 0) return false;
  const std::size_t n = static_cast<std::size_t>(path.sample_count + 1);
  for (std::size_t j = 0; j < n; ++j)
    v.poses[j] = Pose{path.samples[j].x, path.samples[j].y, path.samples[j].heading};
  path_profile(app, p, v.profile);
  const VerdictPath trial{std::span<const Pose>(v.poses.data(), n),
                          std::span<const double>(v.profile.s.data(), n),
                          std::span<const double>(v.profile.curvature.data(), n)};
  return judge_path(v.scene, v.limits, trial, {}, VerdictMode::FIRST_FAILURE).feasible;
}

// F2 by default on random scenes, for the drawn AGV and for the larger vehicle: every route it returns
// passes the independent check and its own verdict, and is never longer than any chain of the builder
// (every one of up to five steps, 2 m longer than the route at most) whose verdict is feasible; every such
// chain passes the independent check too. Where it finds none, the enumeration finds none either, and the
// notice names the limit.
TEST(Route, FeasibleRoutesOnRandomScenes) {
  struct Profile {
    const char* name;
    bool big;
  };
  for (const Profile profile :
       {Profile{"default vehicle", false}, Profile{"1.6 x 1.1 m, 1.0 m radius", true}}) {
    SCOPED_TRACE(profile.name);
    std::mt19937 rng(2318);
    int found = 0;
    int rerouted = 0;  // longer than the shortest collision-free route, which the vehicle cannot drive
    int refused = 0;   // no feasible route, though collision-free ones exist
    int compared = 0;
    long long feasible_chains = 0;
    for (int trial = 0; trial < 60; ++trial) {
      const SceneSetup setup = random_scene(rng, 1 + trial % 3);
      SCOPED_TRACE(::testing::Message() << "trial " << trial);
      auto app = make_scene(setup);
      auto point = make_scene(setup);
      if (profile.big) {
        make_big_vehicle(*app);
        make_big_vehicle(*point);
      }
      point->scratch.route.feasible_only = false;
      const bool found_point = find_shortest_route(*point);
      auto verdict = std::make_unique<VerdictScratch>();
      prepare_verdicts(*app, *verdict);
      long long chain_failures = 0;
      auto feasible = [&](AppState& a, int p) {
        if (!feasible_path(a, p, *verdict)) return false;
        if (!independent_check(a, p).ok()) ++chain_failures;
        return true;
      };
      if (!compute_shortest_route(*app)) {
        EXPECT_EQ(app->scratch.route.route_steps, 0);
        if (app->session.ui.route_status != RouteStatus::NO_FEASIBLE_ROUTE) continue;
        refused += 1;
        EXPECT_TRUE(found_point);
        EXPECT_EQ(status_text(app->session.ui.status).rfind("No feasible route: every route ", 0), 0u)
            << status_text(app->session.ui.status);
        const Enumeration e =
            enumerate_chains(*app, point->scratch.route.route_length + 2.0, true, true, feasible);
        EXPECT_EQ(e.clear_chains, 0);
        continue;
      }
      found += 1;
      const int p = app->session.ui.current_path;
      const double route = app->scratch.route.route_length;
      EXPECT_EQ(current(*app).length, route);
      const IndependentCheck check = independent_check(*app, p);
      EXPECT_TRUE(check.body_clear) << check.body_hits << " samples";
      EXPECT_TRUE(check.turns_ok);
      EXPECT_TRUE(check.point_clear);
      EXPECT_TRUE(check.forward);
      EXPECT_TRUE(judge_stored_path(*app, p, *verdict).feasible);
      ASSERT_TRUE(found_point);
      EXPECT_GE(route, point->scratch.route.route_length);
      if (route > point->scratch.route.route_length) rerouted += 1;
      const Enumeration e = enumerate_chains(*app, route + 2.0, true, true, feasible);
      EXPECT_GE(e.shortest_clear, route - 1e-9);
      if (app->scratch.route.route_steps <= MAX_ENUMERATED_STEPS) {
        EXPECT_NEAR(e.shortest_clear, route, 1e-9);
        compared += 1;
      }
      EXPECT_EQ(chain_failures, 0);
      feasible_chains += e.clear_chains;
    }
    RecordProperty(std::string(profile.name) + " found", found);
    RecordProperty(std::string(profile.name) + " rerouted", rerouted);
    RecordProperty(std::string(profile.name) + " refused", refused);
    std::printf("%s: %d found, %d rerouted, %d refused, %d compared, %lld feasible chains\n", profile.name,
                found, rerouted, refused, compared, feasible_chains);
    EXPECT_GT(found, 15);
    EXPECT_GT(compared, 10);
    // The larger vehicle mostly finds the same route or none: every way round a corner turns at 0.7 m.
    EXPECT_GT(profile.big ? refused : rerouted, 0);
  }
}

// Scene `trial` of the random sequence drawn from seed as FeasibleRoutesOnRandomScenes draws it.
SceneSetup random_scene_at(unsigned seed, int trial) {
  std::mt19937 rng(seed);
  SceneSetup setup;
  for (int t = 0; t <= trial; ++t) setup = random_scene(rng, 1 + t % 3);
  return setup;
}

// Collision-free routes exist and the vehicle can drive none: the notice names the limit that blocks them
// (from the shortest one's verdict), nothing is stored and the state stays as it was; allowed infeasible
// routes, F2 returns the shortest collision-free one, whose verdict fails on that limit.
TEST(Route, NoFeasibleRouteSaysWhichLimitBlocksAndStoresNone) {
  struct Case {
    const char* name;
    SceneSetup setup;
    double min_turning_radius;
    const char* notice;
    VerdictKind kind;
  };
  const Case cases[] = {
      // Found among random scenes: the drawn AGV's body meets obstacle 1 on every way out.
      {"body against obstacle 1", random_scene_at(2318, 16), DEFAULT_MIN_TURNING_RADIUS,
       "No feasible route: every route passes 0.00 m from obstacle 1 with the body", VerdictKind::BODY},
      // Round the rectangle every way turns on its contour's 0.7 m arcs.
      {"0.7 m arcs against a 1.0 m turn",
       {"arcs", {{SHAPE_RECTANGLE, {0.0, 0.0}, 0.4}}, {-5.0, 0.3, 0.0}, {5.0, -0.3, 0.0}},
       1.0,
       "No feasible route: every route turns tighter than 1.0 m",
       VerdictKind::CURVATURE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto app = make_scene(c.setup);
    app->scene().vehicle.min_turning_radius = c.min_turning_radius;
    type(*app, "S 1\n ");  // a pair entered and a candidate highlighted
    const auto before = std::make_unique<AppState>(*app);
    EXPECT_TRUE(route_key(*app).redraw);
    EXPECT_EQ(app->session.ui.route_status, RouteStatus::NO_FEASIBLE_ROUTE);
    EXPECT_EQ(status_text(app->session.ui.status), c.notice);
    EXPECT_EQ(app->scratch.route.route_steps, 0);
    EXPECT_GT(app->scratch.route.refusal.routes, 0);
    EXPECT_TRUE(same_paths(*app, *before));
    EXPECT_TRUE(same_interaction(*app, *before));
    // The message lasts until the next key.
    NullConsole console;
    handle_key(*app, console, ' ');
    EXPECT_FALSE(app->session.ui.route_status.has_value());

    auto any = make_scene(c.setup);
    any->scene().vehicle.min_turning_radius = c.min_turning_radius;
    any->scratch.route.feasible_only = false;
    ASSERT_TRUE(compute_shortest_route(*any));
    auto verdict = std::make_unique<VerdictScratch>();
    prepare_verdicts(*any, *verdict);
    const PathVerdict v = judge_stored_path(*any, any->session.ui.current_path, *verdict);
    EXPECT_FALSE(v.feasible);
    EXPECT_TRUE(find_reason(v, c.kind) != nullptr ||
                (c.kind == VerdictKind::CURVATURE && find_reason(v, VerdictKind::KINK)));
    EXPECT_EQ(any->scratch.route.refusal.routes, 0);
  }
}

// Where the shortest collision-free route is feasible it is returned as it is, to the bit; where it is
// not, the route returned is longer and feasible, and the search says how much work that took.
TEST(Route, FeasibleSearchKeepsAFeasibleRouteAndCountsItsWork) {
  for (const SceneSetup& setup :
       {SceneSetup{"default", DEFAULT_OBSTACLES}, SceneSetup{"seven", SEVEN_OBSTACLES}}) {
    SCOPED_TRACE(setup.name);
    auto feasible = make_scene(setup);
    auto point = make_scene(setup);
    point->scratch.route.feasible_only = false;
    ASSERT_TRUE(find_shortest_route(*feasible));
    ASSERT_TRUE(find_shortest_route(*point));
    const RouteWorkspace& f = feasible->scratch.route;
    const RouteWorkspace& q = point->scratch.route;
    EXPECT_EQ(q.stats.judged, 0);
    EXPECT_GE(f.stats.judged, 1);
    EXPECT_EQ(f.stats.searches, f.stats.judged);
    EXPECT_EQ(f.stats.bans, f.refusal.routes);
    if (f.refusal.routes == 0) {
      EXPECT_EQ(f.route_length, q.route_length);
      ASSERT_EQ(f.route_steps, q.route_steps);
      for (int s = 0; s < f.route_steps; ++s) EXPECT_EQ(f.route[s], q.route[s]);
    } else {
      EXPECT_GT(f.route_length, q.route_length);
    }
    // The trial the search judged is the path the accept key then builds, sample for sample.
    ASSERT_TRUE(compute_shortest_route(*feasible));
    const PathSlot& built = current(*feasible);
    ASSERT_EQ(built.sample_count, f.trial.sample_count);
    EXPECT_EQ(built.length, f.trial.length);
    for (int j = 0; j <= built.sample_count; ++j) {
      EXPECT_EQ(built.samples[j].x, f.trial.samples[j].x) << j;
      EXPECT_EQ(built.samples[j].y, f.trial.samples[j].y) << j;
      EXPECT_EQ(built.samples[j].heading, f.trial.samples[j].heading) << j;
    }
  }
}

}  // namespace
}  // namespace agv
