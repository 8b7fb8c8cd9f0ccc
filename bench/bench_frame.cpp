// Frame composition of a busy scene: seven obstacles, finished paths and the candidates of a pair.
#include <benchmark/benchmark.h>

#include <string>

#include "render/frame.h"
#include "render/image_export.h"
#include "render/recording_canvas.h"
#include "tests/support/scene_fixture.h"

namespace {

using agv::testing::Scene;

// Seven obstacles, paths 1 to 3 through obstacles 1, 2 and 3, and path 4 choosing among the
// candidates from the start circles to obstacle 4.
std::string busy_keys() {
  std::string keys = "\n\n" + agv::testing::place_obstacles({{'1', -4.0, -2.0},
                                                             {'2', 0.0, -1.0},
                                                             {'4', 2.0, 3.4},
                                                             {'5', -4.0, 4.0},
                                                             {'3', 4.0, -4.0},
                                                             {'6', 5.0, 1.0},
                                                             {'1', -1.0, -5.0}});
  keys += "T";
  for (char k : {'1', '2', '3'}) {
    // Each round enters two pairs, from the start circles to the obstacle and from the obstacle to
    // the final ones, and the closing c moves on to the next path.
    keys += std::string("S ") + k + "\ny" + k + " F\nyc";
  }
  // No y follows this pair, so its candidates stay on offer and are part of each frame drawn.
  keys += "S 4\n";
  return keys;
}

// The keys are replayed in the constructor, so a benchmark that makes its Busy before the loop
// does not time the set-up.
struct Busy {
  Scene scene;
  Busy() { scene.type(busy_keys()); }
};

// Sizes of a single frame, to relate the time to the amount drawn.
void report(benchmark::State& state, const agv::RecordedFrame& f) {
  std::size_t vertices = 0;
  for (const auto& s : f.shapes) vertices += s.vertices.size();
  state.counters["shapes"] = static_cast<double>(f.shapes.size());
  state.counters["vertices"] = static_cast<double>(vertices);
  state.counters["texts"] = static_cast<double>(f.texts.size());
}

void BM_DrawFrameRecording_Choosing(benchmark::State& state) {
  Busy busy;
  const agv::AppState& app = busy.scene.app();
  state.counters["obstacles"] = app.scene().obstacle_count;
  // Slot 4 must match the obstacle of the last pair in busy_keys, or the counter describes other
  // candidates than those drawn.
  state.counters["candidates"] = app.scene().tangents.at(agv::START_CIRCLES_SLOT, 4).count;
  state.counters["path_number"] = app.scene().path_number;
  agv::RecordingCanvas canvas;
  for (auto _ : state) {
    // The state is const here, so every iteration composes the same picture, and the one canvas is
    // used again throughout.
    agv::draw_frame(app, canvas);
    benchmark::DoNotOptimize(canvas.frame().shapes.data());
  }
  report(state, canvas.frame());
}
BENCHMARK(BM_DrawFrameRecording_Choosing)->Unit(benchmark::kMicrosecond);

void BM_DrawFrameRecording_Running(benchmark::State& state) {
  Busy busy;
  // Typed on top of the busy scene and before the loop, so only the drawing is timed.
  busy.scene.type("\b\b\b\bAhhsss");  // mode 'A' with the third path running
  const agv::AppState& app = busy.scene.app();
  agv::RecordingCanvas canvas;
  for (auto _ : state) {
    agv::draw_frame(app, canvas);
    benchmark::DoNotOptimize(canvas.frame().shapes.data());
  }
  report(state, canvas.frame());
}
BENCHMARK(BM_DrawFrameRecording_Running)->Unit(benchmark::kMicrosecond);

// The composition alone, as a GL canvas would drive it: no recording at all.
class NullCanvas final : public agv::Canvas {
 public:
  void clear() override {}
  void present() override {}
  void set_color(agv::Color) override {}
  void set_line_width(double) override {}
  void set_lighting(bool) override {}
  void push_matrix() override {}
  void pop_matrix() override {}
  void translate(double, double) override {}
  void rotate(double) override {}
  void begin(agv::Primitive) override {}
  // Adding up the coordinates gives the calls a visible result, so the compiler cannot drop the
  // work of computing them. The sum runs on over all frames and has no meaning of its own.
  void vertex(double x, double y) override { sum_ += x + y; }
  void end() override {}
  void text(double, double, std::string_view s) override { sum_ += static_cast<double>(s.size()); }
  double sum() const { return sum_; }

 private:
  double sum_ = 0;
};

// Same scene as BM_DrawFrameRecording_Choosing, so the difference between the two is about what
// recording costs.
void BM_DrawFrameNullCanvas_Choosing(benchmark::State& state) {
  Busy busy;
  NullCanvas canvas;
  for (auto _ : state) {
    agv::draw_frame(busy.scene.app(), canvas);
    benchmark::DoNotOptimize(canvas.sum());
  }
}
BENCHMARK(BM_DrawFrameNullCanvas_Choosing)->Unit(benchmark::kMicrosecond);

void BM_FrameToSvg_Choosing(benchmark::State& state) {
  Busy busy;
  agv::RecordingCanvas canvas;
  // Composed once ahead of the loop, which then times only the conversion to text, including the
  // allocation of the string.
  agv::draw_frame(busy.scene.app(), canvas);
  for (auto _ : state) {
    std::string svg = agv::frame_to_svg(canvas.frame());
    benchmark::DoNotOptimize(svg.data());
    // Set inside the loop because the string lives for one iteration only; the last value is the
    // one reported.
    state.counters["bytes"] = static_cast<double>(svg.size());
  }
}
BENCHMARK(BM_FrameToSvg_Choosing)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
