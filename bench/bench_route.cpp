// F2's route search on the default scene and on a seven-obstacle scene, on one thread and on every core;
// and the collision marks that run after every key that changes a path.
#include <benchmark/benchmark.h>

#include <string>

#include "app/route/route.h"
#include "app/scene_fixture.h"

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
