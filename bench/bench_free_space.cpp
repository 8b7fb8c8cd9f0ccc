// Planning and discretizing the free-space path: the work done on every confirmation of the final pose.
#include <benchmark/benchmark.h>

#include <memory>

#include "base/constants.h"
#include "planning/free_space.h"
#include "planning/trajectory.h"

namespace {

using namespace agv;

struct Case {
  Pose start;
  Pose final_pose;
};

// 0: the default poses; 1: corner to corner with a turn-about, about the longest path the field allows;
// 2: 2999 steps per model, the most a plan may have.
const Case CASES[] = {
    {{-6, -6, 90 * DEG_FACTOR}, {6, 6, 0}},
    {{-7.5, -7.5, -135 * DEG_FACTOR}, {7.5, 7.5, -135 * DEG_FACTOR}},
    {{0, 0, 0}, {59.98, 0, 0}},
};

void BM_PlanFreeSpacePath(benchmark::State& state) {
  const Case& c = CASES[state.range(0)];
  FreeSpacePath path;
  FreePathSteps steps;
  for (auto _ : state) {
    benchmark::DoNotOptimize(plan_free_space_path(c.start, c.final_pose, path, steps));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PlanFreeSpacePath)->Arg(0)->Arg(1)->Arg(2);

void BM_PlanAndDiscretize(benchmark::State& state) {
  const Case& c = CASES[state.range(0)];
  FreeSpacePath path;
  FreePathSteps steps;
  auto tables = std::make_unique<TrajectoryTables>();  // allocated once, as at start-up
  for (auto _ : state) {
    plan_free_space_path(c.start, c.final_pose, path, steps);
    discretize_path(c.start, path, steps, *tables);
    benchmark::ClobberMemory();
  }
  state.counters["steps"] =
      steps.count[0][STEP_TOTAL] + steps.count[1][STEP_TOTAL] + steps.count[2][STEP_TOTAL];
  state.counters["length_m"] = path.total_length;
}
BENCHMARK(BM_PlanAndDiscretize)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
