// F2's route search on the default scene and on a seven-obstacle scene, on one thread and on every core;
// and the collision marks that run after every key that changes a path.
#include <benchmark/benchmark.h>

#include <string>

#include "app/route/route.h"
#include "tests/support/scene_fixture.h"

namespace {

using agv::testing::Scene;

// Both poses confirmed (the free-space path in slot 0), then the default three obstacles kept, or seven
// placed; mode 'T'.
std::string scene_keys(bool seven) {
  std::string keys = "\n\n";
  if (seven) keys += agv::testing::seven_obstacles();
  keys += 'T';
  return keys;
}

void route(benchmark::State& state, bool seven) {
  Scene s;
  s.type(scene_keys(seven));
  agv::AppState& app = s.app();
  app.scratch.route.threads = static_cast<int>(state.range(0));
  bool found = false;
  for (auto _ : state) {
    found = agv::compute_shortest_route(app);
    benchmark::DoNotOptimize(found);
  }
  if (!found) state.SkipWithError("no route");
  state.counters["obstacles"] = app.scene().obstacle_count;
  state.counters["threads"] = app.scratch.route.stats.threads;
  state.counters["scans"] = app.scratch.route.stats.pairs;
  state.counters["evaluations"] = static_cast<double>(app.scratch.route.stats.evaluations);
  state.counters["moves"] = app.scratch.route.stats.moves;
  state.counters["steps"] = app.scratch.route.route_steps;
  state.counters["length_m"] = app.scratch.route.route_length;
}

void BM_RouteDefaultScene(benchmark::State& state) { route(state, false); }
void BM_RouteSevenObstacles(benchmark::State& state) { route(state, true); }
// 1: the calling thread alone; 0: every core.
BENCHMARK(BM_RouteDefaultScene)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RouteSevenObstacles)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The search alone, without building the route into the path slot.
void BM_RouteSearchSevenObstacles(benchmark::State& state) {
  Scene s;
  s.type(scene_keys(true));
  s.app().scratch.route.threads = static_cast<int>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(agv::find_shortest_route(s.app()));
}
BENCHMARK(BM_RouteSearchSevenObstacles)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// F2's search with the verdict of every route it takes (the default) against the search by the reference
// point alone, in one run, on one thread: the default scene and seven obstacles with the drawn AGV, and
// seven obstacles with a 1.6 x 1.1 m vehicle turning no tighter than 1.0 m, where the shortest routes fail
// and the search runs again after each. The body check's cost per F2 call is the difference of a pair;
// per route, that over the routes judged.
enum class Vehicle { DRAWN, LARGE };

void feasibility(benchmark::State& state, bool seven, Vehicle vehicle) {
  Scene s;
  s.type(scene_keys(seven));
  agv::AppState& app = s.app();
  if (vehicle == Vehicle::LARGE) {
    agv::VehicleProfile& v = app.scene().vehicle;
    v.min_turning_radius = 1.0;
    v.footprint.count = 4;
    v.footprint.points[0] = {-0.3, -0.55};
    v.footprint.points[1] = {1.3, -0.55};
    v.footprint.points[2] = {1.3, 0.55};
    v.footprint.points[3] = {-0.3, 0.55};
  }
  agv::RouteWorkspace& ws = app.scratch.route;
  ws.threads = 1;
  ws.feasible_only = state.range(0) != 0;
  bool found = false;
  for (auto _ : state) {
    found = agv::find_shortest_route(app);
    benchmark::DoNotOptimize(found);
  }
  state.counters["found"] = found ? 1 : 0;
  state.counters["length_m"] = ws.route_length;
  state.counters["routes_judged"] = ws.stats.judged;
  state.counters["searches"] = ws.stats.searches;
  state.counters["bans"] = ws.stats.bans;
  state.counters["placements"] = static_cast<double>(ws.stats.placements);
}

void BM_FeasibleRouteDefaultScene(benchmark::State& state) { feasibility(state, false, Vehicle::DRAWN); }
void BM_FeasibleRouteSevenObstacles(benchmark::State& state) { feasibility(state, true, Vehicle::DRAWN); }
void BM_FeasibleRouteSevenObstaclesLargeVehicle(benchmark::State& state) {
  feasibility(state, true, Vehicle::LARGE);
}
// 0: by the reference point alone; 1: feasible routes only.
BENCHMARK(BM_FeasibleRouteDefaultScene)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FeasibleRouteSevenObstacles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FeasibleRouteSevenObstaclesLargeVehicle)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Marks of every slot with nineteen stored paths: routes and free-space copies among seven obstacles.
void BM_CollisionMarks(benchmark::State& state) {
  Scene s;
  s.type(scene_keys(true));
  agv::AppState& app = s.app();
  for (int p = 1; p < agv::PATH_SLOTS; ++p) {
    if (p % 2 == 1) {
      agv::compute_shortest_route(app);
    } else {
      s.type("S F\n");
    }
    if (p < agv::PATH_SLOTS - 1) s.type("c");
  }
  for (auto _ : state) {
    agv::update_collision_marks(app);
    benchmark::DoNotOptimize(app.scene().collides);
  }
  int marked = 0;
  for (bool c : app.scene().collides) marked += c ? 1 : 0;
  state.counters["paths"] = app.scene().path_number + 1;
  state.counters["marked"] = marked;
}
BENCHMARK(BM_CollisionMarks)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
