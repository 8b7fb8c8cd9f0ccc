// Scene documents: loading a scene of seven obstacles and five built paths (validated, built in the
// spare scene, then taken over), the same into a state that last held other scenes, the save's trial
// load, an undo and a redo on it, and a restart of the state from the start scene.
#include <benchmark/benchmark.h>

#include <array>
#include <string>

#include "app/input/keys.h"
#include "app/scene/scene_file.h"
#include "tests/support/scene_fixture.h"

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

nlohmann::json document_of(const Scene& s) {
  return nlohmann::json::parse(agv::dump_scene(agv::save_scene(s.app())));
}

int built_steps(const agv::AppState& app) {
  int steps = 0;
  for (int p = 1; p <= app.scene().path_number; ++p) steps += app.scene().records.accepted_steps[p];
  return steps;
}

// The same document loaded again and again: what an undo or a reload of an unchanged file costs.
void BM_LoadScene(benchmark::State& state) {
  Scene s;
  build(s);
  const nlohmann::json doc = document_of(s);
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

// Three different documents in turn, so that no load finds the contours it builds on already in place
// (a load builds into the scene two loads back): opening another file.
void BM_LoadOtherScenes(benchmark::State& state) {
  std::array<nlohmann::json, 3> docs;
  {
    Scene s;
    build(s);
    docs[0] = document_of(s);
  }
  {
    Scene s;
    s.type("XX\nYY\n" + agv::testing::place_obstacles({{'3', 2.0, 2.0, 1}, {'1', -3.0, -1.0, 0}}) +
           "TS 1\n y1 F\ny");
    docs[1] = document_of(s);
  }
  {
    Scene s;
    s.type("XXXX\nYYYY\n" + agv::testing::place_obstacles({{'2', 3.0, -3.0, 2}, {'6', -2.0, 2.0, 0}}) + "T");
    agv::handle_special_key(s.app(), s.console(), agv::SPECIAL_KEY_F2);
    docs[2] = document_of(s);
  }
  Scene target;
  agv::NullConsole console;
  bool loaded = true;
  int next = 0;
  for (auto _ : state) {
    loaded = loaded && agv::load_scene(target.app(), console, docs[static_cast<std::size_t>(next)]).loaded;
    next = (next + 1) % 3;
  }
  if (!loaded) state.SkipWithError("refused");
}
BENCHMARK(BM_LoadOtherScenes)->Unit(benchmark::kMillisecond);

// The save's trial: the document the state gives, loaded with the loader's checks beside the scene.
void BM_PrepareSave(benchmark::State& state) {
  Scene s;
  build(s);
  std::size_t bytes = 0;
  for (auto _ : state) bytes = agv::prepare_scene_save(s.app()).text.size();
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PrepareSave)->Unit(benchmark::kMillisecond);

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

// The state of a run with built paths set back to the start scene in the same memory, as the batch does
// per variant and the save/load round-trip test three times per session.
void BM_RestartFromStart(benchmark::State& state) {
  Scene start;
  Scene s;
  build(s);
  for (auto _ : state) {
    agv::restart_from(s.app(), start.app());
    benchmark::ClobberMemory();
  }
  state.counters["paths"] = s.app().scene().path_number;
}
BENCHMARK(BM_RestartFromStart)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
