// libFuzzer over scene files: each input is the bytes of a file handed to the loader from the start
// scene (tests/support/scene_fuzz.h says what must hold).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "app/reset.h"
#include "tests/support/key_fuzz.h"
#include "tests/support/scene_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::unique_ptr<const agv::AppState> start = agv::testing::start_scene();
  static const std::unique_ptr<agv::AppState> app = agv::make_app_state();
  static const std::unique_ptr<agv::AppState> again = agv::make_app_state();
  const std::string fault = agv::testing::check_scene_bytes(
      *start, *app, *again, std::string_view(reinterpret_cast<const char*>(data), size));
  if (!fault.empty()) {
    std::fprintf(stderr, "scene loader: %s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
