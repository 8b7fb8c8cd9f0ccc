// The per-key cost of the whole simulator: 100,000 mixed keys from start-up, in the proportions of
// bench/runner_throughput.py's key files (paths built and run, pairs typed in mode 'T', pose and view keys,
// rare mode keys and F2/F3, never ESC). The keys are drawn once from a fixed seed; each iteration replays
// them on a fresh state. Written against the key API alone, so that an older build compiles it too and the
// two can be compared in one run (bench/compare_builds.py).
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#if __has_include("app/input/keys.h")
#include "app/input/keys.h"
#else
#include "app/keys.h"
#endif
#include "app/reset.h"
#include "base/console.h"

namespace {

struct Key {
  int special = -1;  // an F key, else ch
  unsigned char ch = 0;
};

std::vector<Key> mixed_keys(int count, unsigned seed) {
  std::mt19937 rng(seed);
  const auto pick = [&](const std::string& from) {
    return static_cast<unsigned char>(
        from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(rng)]);
  };
  const std::string codes = "SF12345678890";
  std::vector<Key> keys;
  while (static_cast<int>(keys.size()) < count) {
    const int roll = std::uniform_int_distribution<int>(0, 999)(rng);
    if (roll < 8) {
      keys.push_back({-1, pick("POTA")});
    } else if (roll < 10) {
      keys.push_back({roll == 8 ? agv::SPECIAL_KEY_F2 : agv::SPECIAL_KEY_F3, 0});
    } else if (roll < 200) {
      keys.push_back({-1, pick(codes)});
      keys.push_back({-1, ' '});
      keys.push_back({-1, pick(codes)});
      keys.push_back({-1, '\n'});
    } else if (roll < 500) {
      keys.push_back({-1, pick("yyyy    iicfsssssh0\n\b")});
    } else if (roll < 800) {
      keys.push_back({-1, pick("XxYyRrWw123456c\n")});
    } else {
      keys.push_back({-1, pick("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ")});
    }
  }
  return keys;
}

void BM_MixedKeys(benchmark::State& state) {
  const std::vector<Key> keys = mixed_keys(static_cast<int>(state.range(0)), 1);
  agv::NullConsole console;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<agv::AppState> app = agv::make_app_state();
    agv::start_up(*app, console);
    state.ResumeTiming();
    for (const Key& k : keys) {
      if (k.special >= 0) {
        agv::handle_special_key(*app, console, k.special);
      } else {
        agv::handle_key(*app, console, k.ch);
      }
    }
    benchmark::ClobberMemory();
  }
  state.counters["keys"] = static_cast<double>(keys.size());
}
BENCHMARK(BM_MixedKeys)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
