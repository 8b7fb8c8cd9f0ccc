// libFuzzer over key strings: each input byte is one key of the window (0xFF n: special key n), fed
// through handle_key from the start scene; every requested frame is drawn and the invariants are
// checked after every key.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "app/reset.h"
#include "render/frame.h"
#include "render/recording_canvas.h"
#include "tests/support/key_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The start scene is built once and copied for every input; it is never written.
  static const std::unique_ptr<const agv::AppState> start = agv::testing::start_scene();
  auto app = std::make_unique<agv::AppState>(*start);
  agv::NullConsole console;
  agv::RecordingCanvas canvas;
  agv::testing::KeyFuzzer fuzzer(*app, console, [&](const agv::AppState& a) { agv::draw_frame(a, canvas); });
  if (!agv::testing::replay_fuzz_input(fuzzer, std::string_view(reinterpret_cast<const char*>(data), size))) {
    std::fprintf(stderr, "invariant broken: %s\nlast keys: %s\n", fuzzer.report().failure.c_str(),
                 fuzzer.report().trail.c_str());
    std::abort();
  }
  return 0;
}
