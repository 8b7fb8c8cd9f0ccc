// The speed profile and the vehicle models on a run path: on a 3000-sample path alone, and as the key
// that makes a long built path the run path in mode 'A' pays for them.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "app/input/keys.h"
#include "app/paths/path_speed.h"
#include "app/scene/scene_file.h"
#include "base/job_pool.h"
#include "planning/path_following.h"
#include "planning/speed_profile.h"
#include "tests/support/scene_fixture.h"

namespace {

// 3000 samples 0.02 m apart: straights, arcs of 1.5 m and 0.7 m, a kink, a cusp half way.
struct LongPath {
  std::vector<agv::Pose> poses;
  std::vector<double> s, curvature;
  std::vector<int> cusps{1500};
  LongPath() {
    agv::Pose p{-7.0, -7.0, 0.0};
    for (int j = 0; j < agv::MAX_PATH_SAMPLES; ++j) {
      const int piece = (j / 150) % 4;
      const double k = piece == 1 ? 1 / 1.5 : piece == 3 ? -1 / 0.7 : 0.0;
      poses.push_back(p);
      s.push_back(0.02 * j);
      curvature.push_back(j % 700 == 699 ? 70.0 : k);
      p.theta += k * 0.02 + (j % 700 == 699 ? 1.4 : 0.0) + (j == 1499 ? agv::PI : 0.0);
      p.x += 0.02 * std::cos(p.theta);
      p.y += 0.02 * std::sin(p.theta);
    }
  }
};

void BM_SpeedProfile3000(benchmark::State& state) {
  const LongPath path;
  const agv::VehicleProfile vehicle;
  auto out = std::make_unique<agv::SpeedProfile>();
  for (auto _ : state) {
    agv::speed_profile(path.s, path.curvature, path.cusps, vehicle, *out);
    benchmark::DoNotOptimize(out->travel_time);
  }
  state.counters["travel_s"] = out->travel_time;
}
BENCHMARK(BM_SpeedProfile3000)->Unit(benchmark::kMicrosecond);

// Argument 0: the models one after the other; 1: in passes on a pool of every core, as the keys run them.
void BM_SpeedProfileAndModels3000(benchmark::State& state) {
  const LongPath path;
  const agv::VehicleProfile vehicle;
  auto speed = std::make_unique<agv::SpeedProfile>();
  auto tables = std::make_unique<agv::TrackTables>();
  auto work = std::make_unique<agv::FollowWork>();
  agv::PoolSlot pool;
  if (state.range(0) != 0) pool.start(static_cast<int>(std::thread::hardware_concurrency()) - 1);
  for (auto _ : state) {
    agv::speed_profile(path.s, path.curvature, path.cusps, vehicle, *speed);
    const agv::TimedPath timed{path.poses, path.s, std::span<const double>(speed->t).first(path.s.size()),
                               path.cusps};
    benchmark::DoNotOptimize(
        agv::follow_timed_path(timed, vehicle.wheelbase, *tables, pool.get(), work.get()));
  }
  state.counters["samples"] = static_cast<double>(path.s.size());
  state.counters["travel_s"] = speed->travel_time;
}
BENCHMARK(BM_SpeedProfileAndModels3000)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A 24 by 18 m hall, the poses beside its side walls: the path along the wall from one to the other has
// 2975 samples. Two such paths built, mode 'A' with the F3 panel; the timed key is h onto the other built
// path, which profiles it, times it and runs the three models along it (the models kept are the other
// path's). The key onto the free-space path between them is not timed.
void BM_ModelsKeyLongPath(benchmark::State& state) {
  agv::testing::Scene s;
  agv::AppState& app = s.app();
  const nlohmann::json doc{{"format", "agvsim-scene"},
                           {"version", 1},
                           {"field", {{"width", 24.0}, {"height", 18.0}}},
                           {"start", {{"x", -11.0}, {"y", -7.0}, {"heading", agv::HALF_PI}}},
                           {"final", {{"x", 11.0}, {"y", -7.0}, {"heading", -agv::HALF_PI}}},
                           {"final_confirmed", true},
                           {"obstacles", nlohmann::json::array()},
                           {"paths", nlohmann::json::array()}};
  if (!agv::load_scene(app, s.console(), doc).loaded) {
    state.SkipWithError("the hall does not load");
    return;
  }
  s.type("TS 8\ry8 F\rycS 8\r y8 F\ryf");
  if (app.session.ui.mode != agv::MODE_RUN || app.scene().path_number != 2) {
    state.SkipWithError("the scene has not two built paths in mode A");
    return;
  }
  agv::CaptureConsole console{' '};
  agv::handle_special_key(app, console, agv::SPECIAL_KEY_F3);
  while (app.session.ui.run_path != 1) agv::handle_key(app, console, 'h');
  int shown = 0;
  int keys = 0;
  for (auto _ : state) {
    agv::handle_key(app, console, 'h');  // onto the other built path
    ++keys;
    shown += agv::run_tracks_current(app) && app.session.travel.run_rows > 0 ? 1 : 0;
    benchmark::DoNotOptimize(app.session.travel.run_rows);
    if (app.session.ui.run_path == 2) {
      state.PauseTiming();
      agv::handle_key(app, console, 'h');  // 2 -> 0
      agv::handle_key(app, console, 'h');  // 0 -> 1
      state.ResumeTiming();
    }
  }
  state.counters["models_shown_per_key"] = static_cast<double>(shown) / keys;
  state.counters["samples"] = app.scene().paths[1].sample_count + 1;
  state.counters["travel_s"] = app.session.travel.travel_time[1];
}
BENCHMARK(BM_ModelsKeyLongPath)->Unit(benchmark::kMicrosecond);

// Mode 'A' with the F3 panel, the free-space path and a 1900-sample path along the wall frame; each
// iteration is two presses of h: to the free-space path (its tables are the design's, nothing to
// compute) and back to the built one, whose speed profile that key profiles again and whose models,
// kept while the free-space path was run, it finds still current.
void BM_RunPathKeysWithModels(benchmark::State& state) {
  agv::testing::Scene s;
  s.type("\r\rTS 8\ry8 F\ryf");
  agv::AppState& app = s.app();
  agv::CaptureConsole console{' '};
  agv::handle_special_key(app, console, agv::SPECIAL_KEY_F3);
  for (auto _ : state) {
    agv::handle_key(app, console, 'h');
    agv::handle_key(app, console, 'h');
    benchmark::DoNotOptimize(app.session.travel.run_rows);
  }
  state.counters["samples"] = app.session.travel.run_rows + 1;
}
BENCHMARK(BM_RunPathKeysWithModels)->Unit(benchmark::kMicrosecond);

// Mode 'A' with the F3 panel and two built paths along the wall frame; each iteration is three presses of
// h (0 -> 1 -> 2 -> 0): the keys onto paths 1 and 2 each compute that path's speed profile and models.
void BM_RunPathKeysBetweenBuiltPaths(benchmark::State& state) {
  agv::testing::Scene s;
  s.type("\r\rTS 8\ry8 F\rycS 8\r y8 F\ryf");
  agv::AppState& app = s.app();
  if (app.session.ui.mode != agv::MODE_RUN || app.scene().path_number != 2) {
    state.SkipWithError("the scene has not two built paths in mode A");
    return;
  }
  agv::CaptureConsole console{' '};
  agv::handle_special_key(app, console, agv::SPECIAL_KEY_F3);
  while (app.session.ui.run_path != 0) agv::handle_key(app, console, 'h');
  int shown = 0;
  for (auto _ : state) {
    for (int i = 0; i < 3; ++i) {
      agv::handle_key(app, console, 'h');
      shown += app.session.travel.run_rows > 0 && agv::run_tracks_current(app) ? 1 : 0;
    }
    benchmark::DoNotOptimize(app.session.travel.run_rows);
  }
  state.counters["models_shown_per_iteration"] =
      static_cast<double>(shown) / static_cast<double>(state.iterations());
  state.counters["samples_1"] = app.scene().paths[1].sample_count + 1;
  state.counters["samples_2"] = app.scene().paths[2].sample_count + 1;
}
BENCHMARK(BM_RunPathKeysBetweenBuiltPaths)->Unit(benchmark::kMicrosecond);

// Holding s on the built path: the models are not recomputed.
void BM_StepKeyOnBuiltPath(benchmark::State& state) {
  agv::testing::Scene s;
  s.type("\r\rTS 8\ry8 F\ryf");
  agv::AppState& app = s.app();
  agv::CaptureConsole console{' '};
  for (auto _ : state) {
    agv::handle_key(app, console, 's');
    if (app.session.ui.run_sample >= app.scene().paths[1].sample_count) agv::handle_key(app, console, '0');
    benchmark::DoNotOptimize(app.session.ui.run_sample);
  }
}
BENCHMARK(BM_StepKeyOnBuiltPath)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
