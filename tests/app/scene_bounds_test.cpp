// What the keys and the pointer reach stays within the loader's bounds, so that every save loads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "app/input/pointer.h"
#include "app/reset.h"
#include "app/scene/scene_file.h"
#include "tests/support/key_fuzz.h"
#include "tests/support/scene_fixture.h"

namespace agv {
namespace {

bool within_bounds(const Pose& p) {
  return std::fabs(p.x) <= SCENE_POSITION_BOUND && std::fabs(p.y) <= SCENE_POSITION_BOUND &&
         std::fabs(p.theta) <= SCENE_HEADING_BOUND;
}

// Empty when every pose, obstacle and the pan lie within the loader's bounds.
std::string outside_bounds(const AppState& app) {
  if (!within_bounds(app.scene().P0)) return "P0";
  if (!within_bounds(app.scene().Pf)) return "Pf";
  for (int k = 1; k <= app.scene().obstacle_count && k <= MAX_OBSTACLES; ++k) {
    if (!within_bounds(app.scene().records.obstacles[k].pose)) return "obstacle " + std::to_string(k);
  }
  for (const Pose& p : app.session.ui.edit_pose) {
    if (!within_bounds(p)) return "the obstacle being moved";
  }
  if (std::fabs(app.session.view.pan_x) > SCENE_PAN_BOUND ||
      std::fabs(app.session.view.pan_y) > SCENE_PAN_BOUND)
    return "the pan";
  return "";
}

PointerEvent event(PointerKind kind, int x, int y, PointerButton button = PointerButton::NoButton) {
  PointerEvent e;
  e.kind = kind;
  e.x = x;
  e.y = y;
  e.button = button;
  return e;
}

// Each way out of the bounds the keys and the pointer had: they stop at the bound, say so, and what they
// reach saves to a document the loader takes.
TEST(SceneBounds, TheKeysAndThePointerStopAtTheLoadersBounds) {
  struct Case {
    const char* name;
    std::function<void(testing::Scene&)> go;
    const char* notice;
  };
  const auto far_clicks = [](testing::Scene& s, PointerButton b, int times) {
    for (int i = 0; i < times; ++i) {
      handle_pointer(s.app(), s.console(), event(PointerKind::Press, 30000, -30000, b));
      handle_pointer(s.app(), s.console(), event(PointerKind::Drag, -30000, 30000));
      handle_pointer(s.app(), s.console(), event(PointerKind::Release, -30000, 30000, b));
    }
  };
  const Case cases[] = {
      {"P0 moved 5040 times",
       [](testing::Scene& s) {
         s.type("P");
         s.type(std::string(5040, 'X'));
       },
       "At the scene's bound: x and y stay within -1000 to 1000 m"},
      {"Pf moved 5040 times",
       [](testing::Scene& s) {
         s.type("P\n");
         s.type(std::string(5040, 'y'));
       },
       "At the scene's bound: x and y stay within -1000 to 1000 m"},
      {"P0 turned 64000 times",
       [](testing::Scene& s) {
         s.type("P");
         s.type(std::string(64000, 'R'));
       },
       "At the scene's bound: headings stay within -10000 to 10000 rad"},
      {"an obstacle moved 5010 times",
       [](testing::Scene& s) {
         s.type("O2");
         s.type(std::string(5010, 'X'));
       },
       "At the scene's bound: x and y stay within -1000 to 1000 m"},
      {"an obstacle turned back 64000 times",
       [](testing::Scene& s) {
         s.type("O3");
         s.type(std::string(64000, 'r'));
       },
       "At the scene's bound: headings stay within -10000 to 10000 rad"},
      {"P0 clicked out of the window zoomed out",
       [](testing::Scene& s) {
         s.type("A");
         s.type(std::string(46, 'w'));
         s.type("P");
         handle_pointer(s.app(), s.console(), event(PointerKind::Press, 30000, 400, PointerButton::Left));
       },
       "At the scene's bound: x and y stay within -1000 to 1000 m"},
      {"an obstacle dragged out of the window zoomed out",
       [](testing::Scene& s) {
         s.type("A");
         s.type(std::string(46, 'w'));
         s.type("O1\n");  // placed: a press selects it, a drag carries it
         handle_pointer(s.app(), s.console(), event(PointerKind::Press, 400, 400, PointerButton::Left));
         handle_pointer(s.app(), s.console(), event(PointerKind::Drag, -30000, -30000));
       },
       "At the scene's bound: x and y stay within -1000 to 1000 m"},
      {"panned by 14000 right-drags", [&](testing::Scene& s) { far_clicks(s, PointerButton::Right, 14000); },
       "At the scene's bound: the pan stays within -1000000 to 1000000"},
  };
  NullConsole console;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::Scene s;
    c.go(s);
    EXPECT_EQ(outside_bounds(s.app()), "");
    EXPECT_EQ(status_text(s.app().session.ui.status), c.notice);
    const SceneSave save = prepare_scene_save(s.app());
    ASSERT_FALSE(save.refused) << refusal_text(save.refusal);
    testing::Scene loaded;
    const SceneLoad load = load_scene_text(loaded.app(), console, save.text);
    EXPECT_TRUE(load.loaded) << refusal_text(load.refusal);
  }
}

// Inside the bounds a step is what it always was: one key back from the bound moves again, by the same
// double as anywhere.
TEST(SceneBounds, BackFromTheBoundTheKeysMoveAsBefore) {
  testing::Scene s;
  s.type("P");
  s.type(std::string(5040, 'X'));
  const double at = s.app().scene().P0.x;
  EXPECT_GT(at, SCENE_POSITION_BOUND - POSE_STEP);
  s.type("x");
  EXPECT_EQ(s.app().scene().P0.x, at - POSE_STEP);
  EXPECT_EQ(status_text(s.app().session.ui.status), "P0 lies outside the wall's limit contour");
  s.type("X");
  EXPECT_EQ(s.app().scene().P0.x, at - POSE_STEP + POSE_STEP);
}

int sessions() {
  const char* env = std::getenv("AGVSIM_SCENE_SESSIONS");
  return env != nullptr ? std::max(1, std::atoi(env) / 25) : 40;
}

// Random sessions with out-of-window clicks and drags, zooming and thousands of moves of one key: every
// save is one the loader takes (none is refused for a bound), loads, and still loads after one of its
// obstacles is moved by a random amount in the file.
TEST(SceneBounds, EveryStateOfRandomSessionsSavesToADocumentThatLoads) {
  auto started = make_app_state();
  NullConsole console;
  start_up(*started, console);
  auto app = std::make_unique<AppState>(*started);
  auto loaded = std::make_unique<AppState>(*started);
  int saves = 0;
  int edited = 0;
  int far = 0;  // sessions that reached 100 m from the origin or beyond
  for (int seed = 1; seed <= sessions(); ++seed) {
    SCOPED_TRACE(seed);
    restart_from(*app, *started);
    testing::KeySource source(static_cast<std::uint64_t>(seed));
    std::mt19937_64 rng(static_cast<std::uint64_t>(seed) * 104729u);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    std::string group;
    bool reached_far = false;
    for (int step = 0; step < 200; ++step) {
      const int roll = pick(100);
      if (roll < 2) {  // a burst of one move key
        const char key = "XxYyRrw"[pick(7)];
        const int n = 1000 + pick(5000);
        for (int i = 0; i < n; ++i) handle_key(*app, console, static_cast<unsigned char>(key));
      } else if (roll < 30) {  // the pointer, often far out of the window
        const int spread = pick(3) == 0 ? 60000 : 1000;
        const int x = pick(spread) - spread / 2 + 400;
        const int y = pick(spread) - spread / 2 + 400;
        const int kind = pick(5);
        const PointerButton b = pick(3) == 0 ? PointerButton::Right : PointerButton::Left;
        if (kind == 0) handle_pointer(*app, console, event(PointerKind::Press, x, y, b));
        if (kind == 1 || kind == 2) handle_pointer(*app, console, event(PointerKind::Drag, x, y));
        if (kind == 3)
          handle_pointer(*app, console, event(PointerKind::Release, x, y, app->session.pointer.held));
        if (kind == 4) {
          PointerEvent e = event(PointerKind::Wheel, x, y);
          e.wheel = pick(2) ? 3 : -3;
          handle_pointer(*app, console, e);
        }
      } else {
        group.clear();
        const int special = source.next(*app, group);
        if (special >= 0) handle_special_key(*app, console, special);
        for (char c : group) handle_key(*app, console, static_cast<unsigned char>(c));
      }
      const Pose& p0 = app->scene().P0;
      reached_far = reached_far || std::fabs(p0.x) > 100 || std::fabs(p0.y) > 100;
      ASSERT_EQ(outside_bounds(*app), "") << "after step " << step;
      if (pick(30) != 0) continue;
      // Ctrl+S.
      const SceneSave save = prepare_scene_save(*app);
      ASSERT_FALSE(save.refused) << refusal_text(save.refusal);
      ++saves;
      restart_from(*loaded, *started);
      const SceneLoad load = load_scene_text(*loaded, console, save.text);
      ASSERT_TRUE(load.loaded) << refusal_text(load.refusal) << "\n" << save.text;
      nlohmann::json doc = nlohmann::json::parse(save.text);
      std::vector<std::size_t> placed;
      for (std::size_t k = 0; k < doc["obstacles"].size(); ++k) {
        if (!doc["obstacles"][k].is_null()) placed.push_back(k);
      }
      if (placed.empty()) continue;
      nlohmann::json& o =
          doc["obstacles"][placed[static_cast<std::size_t>(pick(static_cast<int>(placed.size())))]];
      std::uniform_real_distribution<double> shift(-3.0, 3.0);
      const double x = o["x"].get<double>() + shift(rng);
      o["x"] = std::clamp(x, -SCENE_POSITION_BOUND, SCENE_POSITION_BOUND);
      o["y"] = std::clamp(o["y"].get<double>() + shift(rng), -SCENE_POSITION_BOUND, SCENE_POSITION_BOUND);
      restart_from(*loaded, *started);
      const SceneLoad moved = load_scene(*loaded, console, doc);
      ASSERT_TRUE(moved.loaded) << refusal_text(moved.refusal);
      ++edited;
    }
    far += reached_far;
  }
  // The sessions reach what they are meant to test.
  EXPECT_GT(saves, sessions() * 3);
  EXPECT_GT(far, sessions() / 10);
  std::printf("%d sessions: %d saves (%d loaded again with an obstacle moved), %d reached 100 m out\n",
              sessions(), saves, edited, far);
}

}  // namespace
}  // namespace agv
