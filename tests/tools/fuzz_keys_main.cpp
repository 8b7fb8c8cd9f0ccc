// Long key-fuzzing runs, meant for the sanitizer build: fuzz_keys SEED KEYS [--draw].
// Prints the keys fed and the frames drawn; exits 1 with the last keys at the first broken invariant.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/reset.h"
#include "render/frame.h"
#include "render/recording_canvas.h"
#include "tests/support/key_fuzz.h"

// Exits with 2 when SEED or KEYS is missing, 1 on a failure and 0 otherwise. --draw is recognised
// only as the third argument.
int main(int argc, char** argv) {
  using namespace agv;
  if (argc < 3) {
    std::fprintf(stderr, "usage: fuzz_keys SEED KEYS [--draw]\n");
    return 2;
  }
  const auto seed = static_cast<std::uint64_t>(std::strtoull(argv[1], nullptr, 10));
  const auto keys = static_cast<std::int64_t>(std::strtoll(argv[2], nullptr, 10));
  const bool draw = argc > 3 && std::strcmp(argv[3], "--draw") == 0;
  auto app = make_app_state();
  NullConsole console;
  start_up(*app, console);
  RecordingCanvas canvas;
  bool finite = true;
  // Stays empty without --draw. Then nothing is drawn, finite keeps its true, and only the
  // fuzzer's own failure text can fail the run.
  testing::FrameSink sink;
  if (draw) {
    sink = [&](const AppState& a) {
      draw_frame(a, canvas);
      for (const RecordedShape& shape : canvas.frame().shapes) {
        for (const Vec2& v : shape.vertices) finite = finite && std::isfinite(v.x) && std::isfinite(v.y);
      }
    };
  }
  const testing::FuzzReport r = testing::run_key_fuzz(*app, console, seed, keys, sink);
  std::printf("seed %llu: %lld keys, %lld frames%s\n", static_cast<unsigned long long>(seed),
              static_cast<long long>(r.keys), static_cast<long long>(draw ? r.frames : 0),
              draw ? " drawn" : " (not drawn)");
  // A non-finite vertex does not end the run by itself; it is noticed here, after the fuzzer
  // returns. If both kinds of failure occurred, the vertex message is printed in place of the
  // fuzzer's text.
  if (!r.failure.empty() || !finite) {
    std::printf("FAILED: %s\nlast keys: %s\n", finite ? r.failure.c_str() : "frame with a non-finite vertex",
                r.trail.c_str());
    return 1;
  }
  return 0;
}
