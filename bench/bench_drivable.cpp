// What runs for a forward-only vehicle: the candidate cusp marks after every key of mode 'T' while a
// candidate is chosen, the cusp marks and the run path's profile, and the shortest forward path.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "app/paths/cusps.h"
#include "app/paths/path_profile.h"
#include "planning/forward_path.h"
#include "tests/support/scene_fixture.h"

namespace {

using agv::testing::Scene;

// The default scene with a path arriving at obstacle 3 and the pair 3 F offered (four candidates, two of
// which would reverse).
void BM_CandidateMarks(benchmark::State& state) {
  Scene s;
  s.type("\r\rTS 3\r   y3 F\r");
  agv::AppState& app = s.app();
  for (auto _ : state) {
    agv::update_candidate_marks(app);
    benchmark::DoNotOptimize(app.session.candidate_reverses);
  }
  int marked = 0;
  for (bool m : app.session.candidate_reverses) marked += m ? 1 : 0;
  state.counters["candidates"] =
      app.scene().tangents.at(app.session.ui.pair_first, app.session.ui.pair_second).count;
  state.counters["marked"] = marked;
}
BENCHMARK(BM_CandidateMarks)->Unit(benchmark::kMicrosecond);

// Cusp marks of the free-space path and two built paths, and the profile of the longer built one.
void BM_CuspMarksAndProfile(benchmark::State& state) {
  Scene s;
  s.type("\r\rTS 3\r   y3 F\rycS 2\ry2 2\ry2 F\ryfh");
  agv::AppState& app = s.app();
  for (auto _ : state) {
    agv::update_cusp_marks(app);
    agv::update_run_profile(app);
    benchmark::DoNotOptimize(app.scene().reverses);
    benchmark::DoNotOptimize(app.session.run_profile);
  }
  state.counters["samples"] = app.session.run_profile.last + 1;
}
BENCHMARK(BM_CuspMarksAndProfile)->Unit(benchmark::kMicrosecond);

void BM_ShortestForwardPath(benchmark::State& state) {
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> field(-8.0, 8.0), turn(-3.2, 3.2);
  std::vector<agv::Pose> poses(1024);
  for (agv::Pose& p : poses) p = {field(rng), field(rng), turn(rng)};
  std::size_t i = 0;
  for (auto _ : state) {
    const agv::ForwardPath f = agv::shortest_forward_path(poses[i % 1024], poses[(i + 1) % 1024], 1.0);
    benchmark::DoNotOptimize(f);
    ++i;
  }
}
BENCHMARK(BM_ShortestForwardPath)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
