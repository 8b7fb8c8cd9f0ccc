// Scene documents: loading a scene of seven obstacles and five built paths (validated, applied to a
// copy of the state, then taken over), and an undo and a redo on it.
#include <benchmark/benchmark.h>

#include <string>

#include "app/input/keys.h"
#include "app/scene/scene_file.h"
#include "app/scene_fixture.h"

namespace {

using agv::testing::Scene;

// Seven obstacles, five paths: routes found by F2 and typed paths.
void build(Scene& s) {
  s.type("\n\n" + agv::testing::seven_obstacles() + "T");
  for (int p = 1; p <= 5; ++p) {
    if (p % 2 == 1) {
      agv::handle_special_key(s.app(), s.console(), agv::SPECIAL_KEY_F2);
    } else {
      s.type("S 8\ny8 F\ny");
    }
    if (p < 5) s.type("c");
  }
}

int built_steps(const agv::AppState& app) {
  int steps = 0;
  for (int p = 1; p <= app.scene().path_number; ++p) steps += app.scene().records.accepted_steps[p];
  return steps;
}

void BM_LoadScene(benchmark::State& state) {
  Scene s;
  build(s);
  const nlohmann::json doc = nlohmann::json::parse(agv::dump_scene(agv::save_scene(s.app())));
  Scene target;
  agv::NullConsole console;
  bool loaded = true;
  for (auto _ : state) loaded = loaded && agv::load_scene(target.app(), console, doc).loaded;
  if (!loaded) state.SkipWithError("refused");
  state.counters["obstacles"] = target.app().scene().obstacle_count;
  state.counters["paths"] = target.app().scene().path_number;
  state.counters["steps"] = built_steps(target.app());
}
BENCHMARK(BM_LoadScene)->Unit(benchmark::kMillisecond);

// One undo of the last step, then its redo outside the timing.
void BM_Undo(benchmark::State& state) {
  Scene s;
  build(s);
  for (auto _ : state) {
    s.type("\x1a");
    state.PauseTiming();
    s.type("\x19");
    state.ResumeTiming();
  }
  state.counters["levels"] = s.app().session.history.count;
  state.counters["steps"] = built_steps(s.app());
}
BENCHMARK(BM_Undo)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
