// Random keys with every requested frame drawn into a recording canvas, as the window would.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "app/reset.h"
#include "render/frame.h"
#include "render/recording_canvas.h"
#include "tests/app/key_fuzz.h"

namespace agv {
namespace {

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
          for (const RecordedShape& shape : canvas.frame().shapes) {
            for (const Vec2& v : shape.vertices) finite = finite && std::isfinite(v.x) && std::isfinite(v.y);
          }
        });
    EXPECT_EQ(r.failure, "") << "seed " << seed << " after " << r.keys << " keys; last keys: " << r.trail;
    EXPECT_TRUE(finite) << "seed " << seed;
    EXPECT_EQ(canvas.frames_presented(), r.frames);
    EXPECT_GT(r.frames, r.keys / 2);
  }
}

}  // namespace
}  // namespace agv
