// Common tangents on the default scene: the program's scan against the plain scan, pair by pair, in one
// run. Counters give each scan's tangency_error evaluations; the closing table gives the ratios of the
// evaluations and of the median times, and the worst pair: the slowest median of the program's scan over
// all the pairs above, and beside it the frame with the merged final circles.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "planning/tangents.h"
#include "tests/support/reference_tangents.h"
#include "tests/support/tangent_scenes.h"

namespace {

using namespace agv;
using agv::testing::TangentScene;

// Selects the scan that run_plain and run_fast call. A merge has one side fixed, so those scans
// take only the other slot.
enum class Kind { Common, StartMerge, FinalMerge };

// One ordered pair to measure. Its name is the key that ties together the registered benchmarks,
// the entry in the measured map and the row of the closing table, so no two pairs may share one.
struct Pair {
  Kind kind;
  int k, l;  // for merges: (14, a) or (a, 15)
  // Two ints of at most 11 characters each, three punctuation marks and the terminator make 26
  // bytes, so 32 cannot truncate.
  std::string name() const {
    char text[32];
    std::snprintf(text, sizeof text, "(%d,%d)", k, l);
    return text;
  }
  // The pairs the targets speak of: the frame and the obstacles among themselves.
  bool targeted() const {
    // Slots 10 to 13 and both merges fall outside, which leaves the 12 ordered pairs among slots
    // 1, 2, 3 and the frame.
    return kind == Kind::Common && (k <= 3 || k == FRAME_SLOT) && (l <= 3 || l == FRAME_SLOT);
  }
};

// The plain scans return their evaluation count directly; for a merge only the slot that varies is
// passed on.
long long run_plain(const TangentScene& s, TangentTable& t, const Pair& p) {
  switch (p.kind) {
    case Kind::Common:
      return reference::plain_common_tangents(s.world, t, p.k, p.l);
    case Kind::StartMerge:
      return reference::plain_start_circle_tangents(s.world, t, p.l);
    case Kind::FinalMerge:
      return reference::plain_final_circle_tangents(s.world, t, p.k);
  }
  // Reached by no enumerator; it gives the function a value after the switch.
  return 0;
}

long long run_fast(TangentScene& s, TangentTable& t, const Pair& p) {
  // Fresh for each call, so the count returned is that of one scan and not a sum over the
  // iterations.
  TangentScanStats stats;
  switch (p.kind) {
    case Kind::Common:
      common_tangents(s.world, t, p.k, p.l, &stats);
      break;
    case Kind::StartMerge:
      start_circle_tangents(s.world, t, p.l, &stats);
      break;
    case Kind::FinalMerge:
      final_circle_tangents(s.world, t, p.k, &stats);
      break;
  }
  return stats.evaluations;
}

// Medians of one pair, in microseconds as registered. A time left at 0 means that scan did not
// run, which main tests before dividing.
struct Measured {
  double plain_us = 0, fast_us = 0;
  double plain_evals = 0, fast_evals = 0;
};

// Prints as usual and keeps the medians for the closing table.
class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  explicit CollectingReporter(std::map<std::string, Measured>& out) : out_(out) {}
  void ReportRuns(const std::vector<Run>& reports) override {
    ConsoleReporter::ReportRuns(reports);
    for (const Run& r : reports) {
      // Other aggregates, such as the mean and the deviation, are printed above but not kept.
      if (r.aggregate_name != "median") continue;
      // The name as registered: "plain/(1,2)" splits at the slash into the scan and the pair's key
      // "(1,2)".
      const std::string& full = r.run_name.function_name;
      const auto slash = full.find('/');
      // Creates the entry on first use, so the plain and fast medians of a pair meet in it
      // whichever comes first.
      Measured& m = out_[full.substr(slash + 1)];
      const double evals = r.counters.count("evals") ? r.counters.at("evals").value : 0;
      if (full.compare(0, slash, "plain") == 0) {
        m.plain_us = r.GetAdjustedRealTime();
        m.plain_evals = evals;
      } else {
        m.fast_us = r.GetAdjustedRealTime();
        m.fast_evals = evals;
      }
    }
  }

 private:
  // Not owned: the map must outlive the reporter, so main declares it first.
  std::map<std::string, Measured>& out_;
};

}  // namespace

int main(int argc, char** argv) {
  // Takes the library's own flags, such as the filter, before anything is run.
  benchmark::Initialize(&argc, argv);
  auto scene = agv::testing::default_scene();

  std::vector<Pair> pairs;
  const int slots[] = {1, 2, 3, FRAME_SLOT, 10, 11, 12, 13};
  // Both orders are measured, (1,2) as well as (2,1): 8 * 7 = 56 common pairs, to which the merges
  // below add 8.
  for (int k : slots) {
    for (int l : slots) {
      if (k != l) pairs.push_back({Kind::Common, k, l});
    }
  }
  for (int a : {1, 2, 3, FRAME_SLOT}) {
    pairs.push_back({Kind::StartMerge, START_CIRCLES_SLOT, a});
    pairs.push_back({Kind::FinalMerge, a, FINAL_CIRCLES_SLOT});
  }

  for (const Pair& p : pairs) {
    // The lambda runs only later, in RunSpecifiedBenchmarks: it refers to the scene, which lives
    // until main ends, but copies the pair.
    benchmark::RegisterBenchmark(std::string("plain/").append(p.name()).c_str(),
                                 [&scene, p](benchmark::State& state) {
                                   // Allocated before the loop, so the timing covers the scan
                                   // alone; all iterations write to the same table.
                                   auto table = std::make_unique<TangentTable>();
                                   long long evals = 0;
                                   for (auto _ : state) evals = run_plain(*scene, *table, p);
                                   state.counters["evals"] = static_cast<double>(evals);
                                 })
        ->Unit(benchmark::kMicrosecond)
        ->MinTime(0.05)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark(std::string("fast/").append(p.name()).c_str(),
                                 [&scene, p](benchmark::State& state) {
                                   auto table = std::make_unique<TangentTable>();
                                   long long evals = 0;
                                   for (auto _ : state) evals = run_fast(*scene, *table, p);
                                   state.counters["evals"] = static_cast<double>(evals);
                                 })
        ->Unit(benchmark::kMicrosecond)
        ->MinTime(0.05)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
  }

  std::map<std::string, Measured> measured;
  CollectingReporter reporter(measured);
  // Runs the registered lambdas and fills the map through the reporter; the table below can be
  // made only after this.
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf("\n%-10s %12s %10s %9s %12s %10s %9s\n", "pair", "plain evals", "fast evals", "ratio",
              "plain us", "fast us", "ratio");
  // The ratios start at a bound no measurement reaches, which afterwards tells whether a targeted
  // pair had both scans measured.
  double worst_us = 0, least_eval_ratio = 1e300, least_time_ratio = 1e300;
  std::string worst;
  for (const Pair& p : pairs) {
    const auto it = measured.find(p.name());
    // A pair the filter left out has no entry.
    if (it == measured.end()) continue;
    const Measured& m = it->second;
    if (m.fast_us <= 0) continue;
    if (m.plain_us <= 0) {  // the plain scan filtered out of this run
      std::printf("%-10s %12s %10.0f %9s %12s %10.1f %9s\n", p.name().c_str(), "-", m.fast_evals, "-", "-",
                  m.fast_us, "-");
    } else {
      // The floor of 1 keeps a scan without evaluations from dividing by zero: 5000 against 0
      // gives a ratio of 5000.
      const double eval_ratio = m.plain_evals / std::max(1.0, m.fast_evals);
      const double time_ratio = m.plain_us / m.fast_us;
      std::printf("%-10s %12.0f %10.0f %9.1f %12.1f %10.1f %9.1f%s\n", p.name().c_str(), m.plain_evals,
                  m.fast_evals, eval_ratio, m.plain_us, m.fast_us, time_ratio, p.targeted() ? "  *" : "");
      if (p.targeted()) {
        least_eval_ratio = std::min(least_eval_ratio, eval_ratio);
        least_time_ratio = std::min(least_time_ratio, time_ratio);
      }
    }
    // Outside the branches above, so merges, untargeted pairs and pairs without a plain time
    // compete too; of equal medians the first stays.
    if (m.fast_us > worst_us) {
      worst_us = m.fast_us;
      worst = p.name();
    }
  }
  if (least_eval_ratio < 1e300) {
    std::printf(
        "\n* frame and obstacle pairs: least evaluation ratio %.1f (target >= 10), least time ratio %.1f "
        "(target >= 5)\n",
        least_eval_ratio, least_time_ratio);
  }
  std::printf("slowest pair of the program's scan: %s, median %.1f us (target < 500 us)\n", worst.c_str(),
              worst_us);
  // The pair is built only to form its key; nothing is printed if its fast scan was filtered out.
  if (const auto it = measured.find(Pair{Kind::FinalMerge, FRAME_SLOT, FINAL_CIRCLES_SLOT}.name());
      it != measured.end() && it->second.fast_us > 0) {
    std::printf("the frame with the merged final circles %s (two frame scans): median %.1f us\n",
                it->first.c_str(), it->second.fast_us);
  }
  // The targets are only printed: missing one does not change the exit code.
  return 0;
}
