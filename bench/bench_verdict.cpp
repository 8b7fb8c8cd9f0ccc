// The verdict of one long path among seven obstacles: with the per-sample figures, without them, and
// stopping at the first failure (as a route search asks).
#include <benchmark/benchmark.h>

#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "planning/verdict.h"
#include "tests/support/scene_fixture.h"

namespace {

using agv::testing::Scene;

struct LongPath {
  std::vector<agv::Pose> samples;
  std::vector<double> s;
  std::vector<double> curvature;
};

// 3000 samples round the limit contours of the seven obstacles in turn, 0.7 m from each outline: the body
// is near an outline at every sample, the costly case. Curvature 0: only the clearances are measured.
LongPath contour_walk(const agv::WorldContours& world, int obstacles) {
  LongPath p;
  for (int k = 1; k <= obstacles && p.samples.size() < 3000; ++k) {
    const agv::ContourTable& c = world.slots[static_cast<std::size_t>(k)].contour;
    for (int i = 0; i < c.count && p.samples.size() < 3000; ++i) {
      const agv::Vec2 q = c.points[static_cast<std::size_t>(i)];
      p.s.push_back(p.samples.empty()
                        ? 0.0
                        : p.s.back() + std::hypot(q.x - p.samples.back().x, q.y - p.samples.back().y));
      p.samples.push_back(agv::Pose{q.x, q.y, c.angles[static_cast<std::size_t>(i)]});
      p.curvature.push_back(0.0);
    }
  }
  return p;
}

void verdict(benchmark::State& state, bool per_sample, agv::VerdictMode mode) {
  Scene scene;
  scene.type("\n\n" + agv::testing::seven_obstacles() + "T");
  const auto& world = scene.app().scene().world;
  const int obstacles = scene.app().scene().obstacle_count;
  const LongPath path = contour_walk(world, obstacles);
  agv::VerdictScene vs;
  agv::prepare_verdict_scene(world, obstacles, vs);
  agv::VerdictLimits limits;
  const agv::Footprint& f = scene.app().scene().vehicle.footprint;
  agv::set_footprint(limits, std::span<const agv::Vec2>(f.points.data(), static_cast<std::size_t>(f.count)));
  std::vector<double> clearance(path.samples.size());
  std::vector<double> body(path.samples.size());
  const agv::VerdictSampleOut out =
      per_sample ? agv::VerdictSampleOut{clearance, body} : agv::VerdictSampleOut{};
  agv::PathVerdict v;
  for (auto _ : state) {
    v = agv::judge_path(vs, limits, {path.samples, path.s, path.curvature}, out, mode);
    benchmark::DoNotOptimize(v);
  }
  state.counters["samples"] = static_cast<double>(path.samples.size());
  state.counters["obstacles"] = obstacles;
  state.counters["placements"] = v.placements;
  state.counters["exact_distances"] = v.exact_distances;
  state.counters["min_body_clearance_mm"] = v.min_body_clearance * 1000;
}

void BM_Verdict3000Samples(benchmark::State& state) { verdict(state, false, agv::VerdictMode::WHOLE_PATH); }
void BM_Verdict3000SamplesPerSampleFigures(benchmark::State& state) {
  verdict(state, true, agv::VerdictMode::WHOLE_PATH);
}
void BM_Verdict3000SamplesFirstFailure(benchmark::State& state) {
  verdict(state, false, agv::VerdictMode::FIRST_FAILURE);
}
BENCHMARK(BM_Verdict3000Samples)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Verdict3000SamplesPerSampleFigures)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Verdict3000SamplesFirstFailure)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
