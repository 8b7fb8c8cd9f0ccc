// The shortest forward path against OMPL's Dubins state space on the same 10,000 pose pairs, one radius.
// The OMPL half is built only where Debian's libompl-dev is installed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "planning/forward_path.h"

#ifdef AGVSIM_HAVE_OMPL
#include <ompl/base/ScopedState.h>
#include <ompl/base/spaces/DubinsStateSpace.h>
#endif

namespace {

constexpr int PAIRS = 10000;

struct PosePair {
  agv::Pose start;
  agv::Pose final_pose;
};

// Built on the first call and kept, from a fixed seed, so both benchmarks and every run time the
// same pairs. The braces evaluate their draws from left to right, which fixes which number becomes
// which coordinate.
const std::vector<PosePair>& pairs() {
  static const std::vector<PosePair> all = [] {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> field(-8.0, 8.0), turn(-3.14159, 3.14159);
    std::vector<PosePair> p(PAIRS);
    for (PosePair& q : p) q = {{field(rng), field(rng), turn(rng)}, {field(rng), field(rng), turn(rng)}};
    return p;
  }();
  return all;
}

void BM_ForwardPath(benchmark::State& state) {
  const auto& p = pairs();
  std::size_t i = 0;
  for (auto _ : state) {
    const agv::ForwardPath f = agv::shortest_forward_path(p[i].start, p[i].final_pose, 1.0);
    benchmark::DoNotOptimize(f);
    // Wraps around by comparison, which spares the timed loop a division.
    if (++i == p.size()) i = 0;
  }
}
BENCHMARK(BM_ForwardPath)->Unit(benchmark::kNanosecond);

#ifdef AGVSIM_HAVE_OMPL
namespace ob = ompl::base;

void BM_OmplDubins(benchmark::State& state) {
  const auto& p = pairs();
  auto space = std::make_shared<ob::DubinsStateSpace>(1.0);
  // The states are filled before the timed loop, so that it measures the Dubins solution without
  // allocation or conversion.
  std::vector<ob::ScopedState<ob::SE2StateSpace>> from, to;
  from.reserve(p.size());
  to.reserve(p.size());
  double worst = 0.0;
  for (const PosePair& q : p) {
    from.emplace_back(space);
    to.emplace_back(space);
    from.back()->setXY(q.start.x, q.start.y);
    from.back()->setYaw(q.start.theta);
    to.back()->setXY(q.final_pose.x, q.final_pose.y);
    to.back()->setYaw(q.final_pose.theta);
    // Both answer the same question: the totals agree to rounding.
    const double ours = agv::shortest_forward_path(q.start, q.final_pose, 1.0).total_length;
    // OMPL gives the length of a Dubins path in units of the turning radius. It compares directly
    // with total_length only because the radius is 1.0; another radius would have to multiply it.
    worst = std::max(worst, std::fabs(ours - space->dubins(from.back().get(), to.back().get()).length()));
  }
  std::size_t i = 0;
  for (auto _ : state) {
    const auto d = space->dubins(from[i].get(), to[i].get());
    benchmark::DoNotOptimize(d);
    if (++i == p.size()) i = 0;
  }
  // The largest difference over all pairs, found once outside the timing and reported beside it.
  state.counters["max_total_diff_m"] = worst;
}
BENCHMARK(BM_OmplDubins)->Unit(benchmark::kNanosecond);
#endif

}  // namespace

BENCHMARK_MAIN();
