// What F8 costs on the key path: judging the listed paths in mode 'A' (the default scene's two, and a
// 1900-sample path along the wall), the run path's per-sample clearances for the F3 panel, the candidates
// of a pair in mode 'T', and a key that finds its verdicts current.
#include <benchmark/benchmark.h>

#include "app/input/keys.h"
#include "app/paths/shown_verdicts.h"
#include "tests/support/scene_fixture.h"

namespace {

void listed_paths(benchmark::State& state, const char* keys) {
  agv::testing::Scene s;
  s.type(keys);
  agv::AppState& app = s.app();
  agv::handle_special_key(app, s.console(), agv::SPECIAL_KEY_F8);
  int samples = 0;
  for (int p = 0; p <= app.scene().path_number; ++p) samples += app.scene().paths[p].sample_count + 1;
  for (auto _ : state) {
    agv::forget_shown_verdicts(app.session.verdicts);
    agv::update_shown_verdicts(app);
    benchmark::DoNotOptimize(app.session.verdicts.paths[1].min_body_clearance);
  }
  state.counters["samples"] = samples;
}

void BM_F8ListedPathsDefaultScene(benchmark::State& state) { listed_paths(state, "\r\rTS 3\r  y3 F\r  yf"); }
BENCHMARK(BM_F8ListedPathsDefaultScene)->Unit(benchmark::kMillisecond);

void BM_F8ListedPathsAlongTheWall(benchmark::State& state) { listed_paths(state, "\r\rTS 8\ry8 F\ryf"); }
BENCHMARK(BM_F8ListedPathsAlongTheWall)->Unit(benchmark::kMillisecond);

// F3 with F8 on the wall path: its verdict again with the clearance at every sample.
void BM_F8RunPathClearances(benchmark::State& state) {
  agv::testing::Scene s;
  s.type("\r\rTS 8\ry8 F\ryf");
  agv::AppState& app = s.app();
  agv::handle_special_key(app, s.console(), agv::SPECIAL_KEY_F8);
  agv::handle_special_key(app, s.console(), agv::SPECIAL_KEY_F3);
  for (auto _ : state) {
    app.session.verdicts.run_slot = -1;
    agv::update_shown_verdicts(app);
    benchmark::DoNotOptimize(app.session.verdicts.run_body_clearance[100]);
  }
  state.counters["samples"] = app.session.verdicts.run_last + 1;
}
BENCHMARK(BM_F8RunPathClearances)->Unit(benchmark::kMillisecond);

// Mode 'T', the pair 3 F after S 3: each candidate accepted on the trial path and its new samples judged.
void BM_F8CandidateVerdicts(benchmark::State& state) {
  agv::testing::Scene s;
  s.type("\r\rTS 3\r  y3 F\r");
  agv::AppState& app = s.app();
  agv::handle_special_key(app, s.console(), agv::SPECIAL_KEY_F8);
  for (auto _ : state) {
    app.session.verdicts.candidate_source.valid = false;
    agv::update_shown_verdicts(app);
    benchmark::DoNotOptimize(app.session.verdicts.candidates[0].collides);
  }
  state.counters["candidates"] = app.session.verdicts.candidate_count;
}
BENCHMARK(BM_F8CandidateVerdicts)->Unit(benchmark::kMillisecond);

// The space bar with F8 on: the candidates' verdicts are current, only the cusp marks are redone.
void BM_SpaceKeyWithF8(benchmark::State& state) {
  agv::testing::Scene s;
  s.type("\r\rTS 3\r  y3 F\r");
  agv::AppState& app = s.app();
  agv::handle_special_key(app, s.console(), agv::SPECIAL_KEY_F8);
  for (auto _ : state) {
    agv::handle_key(app, s.console(), ' ');
    benchmark::DoNotOptimize(app.session.ui.candidate_index);
  }
}
BENCHMARK(BM_SpaceKeyWithF8)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
