// Random keys with every requested frame drawn into a recording canvas, as the window would.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/reset.h"
#include "render/frame.h"
#include "render/recording_canvas.h"
#include "tests/support/key_fuzz.h"

namespace agv {
namespace {

// Stops at the first NaN or infinite coordinate. A frame without shapes passes, and only shape
// vertices are looked at, not the positions of recorded texts.
bool all_finite(const RecordedFrame& frame) {
  for (const RecordedShape& shape : frame.shapes) {
    for (const Vec2& v : shape.vertices) {
      if (!std::isfinite(v.x) || !std::isfinite(v.y)) return false;
    }
  }
  return true;
}

// AGVSIM_FUZZ_KEYS replaces the default of 1500 keys, for longer or shorter runs of both tests.
// Text that does not start with a number makes atoll return 0.
std::int64_t keys_per_seed() {
  const char* env = std::getenv("AGVSIM_FUZZ_KEYS");
  return env != nullptr ? std::atoll(env) : 1500;
}

TEST(FuzzFrames, EveryRequestedFrameDrawsFromAValidState) {
  for (std::uint64_t seed : {21u, 22u, 23u}) {
    auto app = make_app_state();
    NullConsole console;
    start_up(*app, console);
    RecordingCanvas canvas;
    bool finite = true;
    const testing::FuzzReport r =
        testing::run_key_fuzz(*app, console, seed, keys_per_seed(), [&](const AppState& a) {
          draw_frame(a, canvas);
          // The canvas holds the frame just drawn, so its vertices are checked before the next
          // draw. Once false, finite stays false for the rest of the seed's run.
          for (const RecordedShape& shape : canvas.frame().shapes) {
            for (const Vec2& v : shape.vertices) finite = finite && std::isfinite(v.x) && std::isfinite(v.y);
          }
        });
    EXPECT_EQ(r.failure, "") << "seed " << seed << " after " << r.keys << " keys; last keys: " << r.trail;
    EXPECT_TRUE(finite) << "seed " << seed;
    // Every frame the fuzzer counted was presented exactly once. The next check wants more than
    // half of the keys to cause a frame, so 1500 keys need at least 751; a run of mostly ignored
    // keys would test little drawing.
    EXPECT_EQ(canvas.frames_presented(), r.frames);
    EXPECT_GT(r.frames, r.keys / 2);
  }
}

// The bounded run starts from the libFuzzer corpus kept in fuzz/corpus: each input is replayed with
// every frame drawn, then random keys go on from the state it reached.
TEST(FuzzFrames, CorpusInputsThenRandomKeys) {
  std::vector<std::filesystem::path> inputs;
  for (const auto& e : std::filesystem::directory_iterator(AGVSIM_FUZZ_CORPUS)) {
    if (e.is_regular_file()) inputs.push_back(e.path());
  }
  // Directory order is unspecified. Sorting ties each input to the same seed on every run, the
  // first to 1001, so a reported failure can be repeated while the set of files stays the same.
  std::sort(inputs.begin(), inputs.end());
  ASSERT_GE(inputs.size(), 20u);
  // A tenth of the usual count for each input, 150 by default, and at least one key even when the
  // setting is below 10.
  const std::int64_t more = std::max<std::int64_t>(keys_per_seed() / 10, 1);
  std::uint64_t seed = 1000;
  for (const std::filesystem::path& path : inputs) {
    std::ifstream in(path, std::ios::binary);
    const std::string input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto app = make_app_state();
    NullConsole console;
    start_up(*app, console);
    RecordingCanvas canvas;
    bool finite = true;
    const testing::FrameSink sink = [&](const AppState& a) {
      draw_frame(a, canvas);
      finite = finite && all_finite(canvas.frame());
    };
    testing::KeyFuzzer fuzzer(*app, console, sink);
    EXPECT_TRUE(testing::replay_fuzz_input(fuzzer, input))
        << path.filename() << ": " << fuzzer.report().failure << "; last keys: " << fuzzer.report().trail;
    const testing::FuzzReport r = testing::run_key_fuzz(*app, console, ++seed, more, sink);
    EXPECT_EQ(r.failure, "") << path.filename() << " then seed " << seed << "; last keys: " << r.trail;
    EXPECT_TRUE(finite) << path.filename();
  }
}

}  // namespace
}  // namespace agv
