// Bounded fuzzing of the scene loader: documents the program wrote, mutated byte by byte and token by
// token (AGVSIM_SCENE_FUZZ raises the count for longer runs).
#include "tests/support/scene_fuzz.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "app/reset.h"
#include "tests/support/key_fuzz.h"
#include "tests/support/scene_fixture.h"

namespace agv {
namespace {

int inputs() {
  const char* env = std::getenv("AGVSIM_SCENE_FUZZ");
  return env != nullptr ? std::atoi(env) : 1500;
}

TEST(SceneFuzz, MutatedDocumentsAreLoadedOrRefusedWhole) {
  auto start = make_app_state();
  NullConsole console;
  start_up(*start, console);
  auto app = make_app_state();
  auto again = make_app_state();
  // Seeds: documents of random sessions, so that every member and a variety of paths appear.
  std::vector<std::string> seeds;
  for (std::uint64_t seed = 1; seeds.size() < 12; ++seed) {
    *app = *start;
    testing::run_key_fuzz(*app, console, seed, 300);
    if (app->scene().paths[1].sample_count > 0 || seed > 60) seeds.push_back(dump_scene(save_scene(*app)));
  }
  static constexpr const char* TOKENS[] = {"1e999", "-1",    "0",      "19",
                                           "20",    "127",   "128",    "-129",
                                           "1.5",   "\"S\"", "\"F\"",  "\"9\"",
                                           "null",  "true",  "[]",     "{}",
                                           "[[[[",  "\"\"",  "1e-320", "9223372036854775808",
                                           ",",     ":",     "\"x\"",  "{\"steps\": []}"};
  std::mt19937_64 rng(2026);
  int loaded = 0;
  for (int n = 0; n < inputs(); ++n) {
    std::string doc = seeds[rng() % seeds.size()];
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits && !doc.empty(); ++e) {
      const std::size_t at = rng() % doc.size();
      switch (rng() % 4) {
        case 0:
          doc[at] = static_cast<char>(rng() % 256);
          break;
        case 1:
          doc.erase(at, 1 + rng() % 8);
          break;
        case 2:
          doc.insert(at, TOKENS[rng() % std::size(TOKENS)]);
          break;
        default: {  // a number replaced by a token
          const std::size_t d = doc.find_first_of("0123456789", at);
          if (d == std::string::npos) break;
          const std::size_t end = doc.find_first_not_of("0123456789.e-", d);
          doc.replace(d, end == std::string::npos ? 1 : end - d, TOKENS[rng() % std::size(TOKENS)]);
        }
      }
    }
    const std::string fault = testing::check_scene_bytes(*start, *app, *again, doc);
    ASSERT_EQ(fault, "") << "input " << n << ":\n" << doc;
    NullConsole quiet;
    *app = *start;
    loaded += load_scene_text(*app, quiet, doc).loaded;
  }
  // Both sides are reached: many mutations keep a valid document, many do not.
  EXPECT_GT(loaded, inputs() / 50);
  EXPECT_LT(loaded, inputs() - inputs() / 20);
}

}  // namespace
}  // namespace agv
