#include "app/scene/scene_document.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "app/input/notices.h"
#include "app/reset.h"
#include "app/scene/scene_file.h"
#include "tests/support/scene_fixture.h"
#include "tests/support/scene_fuzz.h"
#include "tests/support/scene_support.h"

namespace agv {
namespace {

using testing::started;

// Sessions per run; AGVSIM_SCENE_SESSIONS raises it for longer runs.
int sessions() {
  const char* env = std::getenv("AGVSIM_SCENE_SESSIONS");
  return env != nullptr ? std::atoi(env) : 1000;
}

// What a load warns about the poses of a scene: P0 or Pf inside a limit contour or outside the wall's.
std::vector<std::string> pose_warnings(AppState& app) {
  std::vector<std::string> w;
  for (auto [name, pose] : {std::pair{"P0", app.scene().P0}, std::pair{"Pf", app.scene().Pf}}) {
    const int k = blocking_contour(app, {pose.x, pose.y});
    if (k == FRAME_SLOT) w.push_back(std::string(name) + " lies outside the wall's limit contour");
    if (k > 0 && k != FRAME_SLOT)
      w.push_back(std::string(name) + " lies inside the limit contour of obstacle " + std::to_string(k));
  }
  return w;
}

TEST(SceneDocument, RandomSessionsSurviveSaveAndLoad) {
  // Copied whole once (the assets with them); each session then restarts from the scene and session.
  auto original = std::make_unique<AppState>(started());
  auto loaded = std::make_unique<AppState>(started());
  auto twice = std::make_unique<AppState>(started());
  NullConsole console;
  int settled = 0;
  int with_paths = 0;
  int refused = 0;
  for (int seed = 1; seed <= sessions(); ++seed) {
    restart_from(*original, started());
    const testing::Session session = testing::random_session(*original, console, seed, 40 + seed % 400);
    const std::string saved = dump_scene(save_scene(*original));
    restart_from(*loaded, started());
    const SceneLoad load = load_scene_text(*loaded, console, saved);
    if (session.settled) {
      ++settled;
      ASSERT_TRUE(load.loaded) << "seed " << seed << ": " << refusal_text(load.refusal) << "\n" << saved;
      // Only what the keys would say of the poses where the session left them.
      EXPECT_EQ(load.warnings, pose_warnings(*original)) << "seed " << seed;
      const std::string d = testing::scene_difference(*original, *loaded);
      EXPECT_EQ(d, "") << "seed " << seed;
      with_paths += original->scene().paths[1].sample_count > 0;
    }
    // Every document the program writes loads: paths kept after their obstacles moved that no longer
    // build are left out with a warning.
    ASSERT_TRUE(load.loaded) << "seed " << seed << ": " << refusal_text(load.refusal);
    if (!load.warnings.empty() && load.warnings[0].find("left out") != std::string::npos) {
      ++refused;
      EXPECT_FALSE(session.settled);
    }
    // What a load gives saves to the same bytes, take-backs included, and loads to the same scene again.
    const std::string again = dump_scene(save_scene(*loaded));
    if (session.settled) {
      EXPECT_EQ(again, saved) << "seed " << seed;
    }
    restart_from(*twice, started());
    const SceneLoad second = load_scene_text(*twice, console, again);
    ASSERT_TRUE(second.loaded) << "seed " << seed << ": " << refusal_text(second.refusal);
    EXPECT_EQ(testing::scene_difference(*loaded, *twice), "") << "seed " << seed;
    EXPECT_EQ(dump_scene(save_scene(*twice)), again) << "seed " << seed;
  }
  // The runs reach what they are meant to test.
  EXPECT_GT(settled, sessions() / 3);
  EXPECT_GT(with_paths, settled / 10);
  std::printf("%d sessions: %d settled (%d with a built path 1), %d with paths left out\n", sessions(),
              settled, with_paths, refused);
}

}  // namespace
}  // namespace agv

namespace agv {
namespace {

// A scene with two built paths, its document as the program writes it.
struct Saved {
  std::unique_ptr<AppState> app = std::make_unique<AppState>(started());
  nlohmann::json doc;
  Saved() {
    NullConsole console;
    for (char c : std::string("\n\nTS 1\n y1 F\nycS 2\ny2 F\ny"))
      handle_key(*app, console, static_cast<unsigned char>(c));
    doc = nlohmann::json::parse(dump_scene(save_scene(*app)));
  }
};

TEST(SceneDocument, RefusedDocumentsNameTheMemberAndLeaveTheSceneAsItWas) {
  using nlohmann::json;
  struct Case {
    const char* name;
    std::function<void(json&)> edit;
    const char* pointer;
    const char* reason;  // start of the reason
    RefusalCode code;
  };
  const Case cases[] = {
      {"another format", [](json& j) { j["format"] = "svg"; }, "/format", "not \"agvsim-scene\"",
       RefusalCode::malformed},
      {"another version", [](json& j) { j["version"] = 2; }, "/version", "version 2",
       RefusalCode::out_of_range},
      {"missing member", [](json& j) { j.erase("final"); }, "/final", "missing", RefusalCode::malformed},
      {"mistyped member", [](json& j) { j["final_confirmed"] = 1; }, "/final_confirmed", "not true or false",
       RefusalCode::malformed},
      {"mistyped number", [](json& j) { j["start"]["x"] = "1"; }, "/start/x", "not a number",
       RefusalCode::malformed},
      {"position out of bounds", [](json& j) { j["obstacles"][1]["y"] = 1e4; }, "/obstacles/1/y", "outside",
       RefusalCode::out_of_range},
      {"non-finite number", [](json& j) { j["final"]["heading"] = 1e308 * 10; }, "/final/heading",
       "not a finite number", RefusalCode::out_of_range},
      {"shape outside 1 to 6", [](json& j) { j["obstacles"][0]["shape"] = 7; }, "/obstacles/0/shape",
       "outside 1 to 6", RefusalCode::out_of_range},
      // A non-negative integer below the range is refused like a negative one: no obstacle without a shape.
      {"shape 0", [](json& j) { j["obstacles"][2]["shape"] = 0; }, "/obstacles/2/shape", "outside 1 to 6",
       RefusalCode::out_of_range},
      {"shape -1", [](json& j) { j["obstacles"][1]["shape"] = -1; }, "/obstacles/1/shape", "outside 1 to 6",
       RefusalCode::out_of_range},
      {"more than 7 obstacles",
       [](json& j) {
         for (int k = 0; k < 5; ++k) j["obstacles"].push_back(j["obstacles"][0]);
       },
       "/obstacles", "more than 7", RefusalCode::too_large},
      {"not a slot code", [](json& j) { j["paths"][0]["steps"][0]["pair"][1] = "9"; },
       "/paths/0/steps/0/pair/1", "not a slot code", RefusalCode::malformed},
      {"negative candidate", [](json& j) { j["paths"][1]["steps"][0]["candidate"] = -1; },
       "/paths/1/steps/0/candidate", "outside 0 to 19", RefusalCode::out_of_range},
      {"zoom out of bounds", [](json& j) { j["view"]["zoom"] = 0.0; }, "/view/zoom", "below",
       RefusalCode::out_of_range},
  };
  NullConsole console;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Saved s;
    json doc = s.doc;
    c.edit(doc);
    const auto before = std::make_unique<AppState>(*s.app);
    const SceneLoad load = load_scene(*s.app, console, doc);
    EXPECT_FALSE(load.loaded);
    EXPECT_EQ(load.refusal.pointer.rfind(c.pointer, 0), 0u) << load.refusal.pointer;
    EXPECT_EQ(load.refusal.message.rfind(c.reason, 0), 0u) << load.refusal.message;
    EXPECT_EQ(load.refusal.code, c.code);
    EXPECT_TRUE(testing::same_scene_and_session(*before, *s.app)) << "the scene changed";
  }
}

// A path the builder no longer builds is left out as a save leaves it out, with the message Ctrl+S gives
// and the builder's reason; the rest of the document is loaded as if the file had never held it.
TEST(SceneDocument, PathsThatNoLongerBuildAreLeftOutAsASaveLeavesThem) {
  using nlohmann::json;
  struct Case {
    const char* name;
    std::function<void(json&)> edit;
    int path;            // the one left out, from 1
    const char* reason;  // start of its refusal
  };
  const Case cases[] = {
      {"pair the builder refuses",
       [](json& j) {
         j["paths"][1]["steps"][1]["pair"] = {"1", "F"};
       },
       2, "/paths/1/steps/1/pair: the pair does not continue from 2"},
      {"obstacle not placed",
       [](json& j) {
         j["obstacles"].erase(2);
         j["paths"][0]["steps"][0]["pair"] = {"S", "3"};
       },
       1, "/paths/0/steps/0/pair: obstacle 3 is not placed"},
      {"candidate past the list", [](json& j) { j["paths"][1]["steps"][0]["candidate"] = 19; }, 2,
       "/paths/1/steps/0/candidate: candidate 19 is past the pair's list of"},
      {"path past the sample limit",
       [](json& j) {
         json steps = json::array({{{"pair", {"S", "1"}}, {"candidate", 0}}});
         for (int k = 0; k < 40; ++k) {
           steps.push_back({{"pair", k % 2 ? json{"2", "1"} : json{"1", "2"}}, {"candidate", 0}});
         }
         j["paths"][1]["steps"] = steps;
       },
       2, "/paths/1/steps/"},
      {"path before the last open", [](json& j) { j["paths"][0]["steps"].erase(1); }, 1,
       "/paths/0: a path before the last has to end at F"},
  };
  NullConsole console;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Saved s;
    json doc = s.doc;
    for (json& path : doc["paths"]) {
      for (json& step : path["steps"]) {  // by the index alone
        step.erase("from");
        step.erase("to");
      }
    }
    c.edit(doc);
    const SceneLoad load = load_scene(*s.app, console, doc);
    ASSERT_TRUE(load.loaded) << refusal_text(load.refusal);
    ASSERT_GE(load.warnings.size(), 2u);
    EXPECT_EQ(load.warnings[0],
              "path " + std::to_string(c.path) + " left out: it no longer builds on this scene");
    const std::string head = "path " + std::to_string(c.path) + ": " + c.reason;
    EXPECT_EQ(load.warnings[1].rfind(head, 0), 0u) << load.warnings[1];
    // The scene is the document without that path.
    json without = doc;
    without["paths"].erase(static_cast<std::size_t>(c.path - 1));
    Saved other;
    const SceneLoad direct = load_scene(*other.app, console, without);
    ASSERT_TRUE(direct.loaded) << refusal_text(direct.refusal);
    EXPECT_EQ(dump_scene(save_scene(*s.app)), dump_scene(save_scene(*other.app)));
    EXPECT_EQ(s.app->scene().path_number, 1);
  }
  // With the ends the program writes, a candidate past the list is the stored tangent found again.
  Saved s;
  json doc = s.doc;
  doc["paths"][1]["steps"][0]["candidate"] = 19;
  const SceneLoad load = load_scene(*s.app, console, doc);
  ASSERT_TRUE(load.loaded) << refusal_text(load.refusal);
  ASSERT_EQ(load.warnings.size(), 1u);
  EXPECT_EQ(load.warnings[0].rfind("path 2, step 1 (S 2): the stored tangent is candidate ", 0), 0u)
      << load.warnings[0];
  EXPECT_EQ(nlohmann::json::parse(dump_scene(save_scene(*s.app))), s.doc);
}

// Poses the keys would warn about are warned about at load too: on the status line and in the warnings.
TEST(SceneDocument, APoseInsideALimitContourIsSaidAtLoad) {
  using nlohmann::json;
  struct Case {
    const char* name;
    std::function<void(json&)> edit;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {"clear", [](json&) {}, {}},
      {"Pf inside obstacle 3",
       [](json& j) {
         j["final"]["x"] = 0.3;
         j["final"]["y"] = -1.0;
         j["paths"] = json::array();
       },
       {"Pf lies inside the limit contour of obstacle 3"}},
      {"P0 beyond the wall, Pf inside obstacle 1",
       [](json& j) {
         j["start"]["x"] = -7.9;
         j["final"]["x"] = -4.0;
         j["final"]["y"] = -2.2;
         j["paths"] = json::array();
       },
       {"P0 lies outside the wall's limit contour", "Pf lies inside the limit contour of obstacle 1"}},
  };
  NullConsole console;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Saved s;
    json doc = s.doc;
    c.edit(doc);
    const SceneLoad load = load_scene(*s.app, console, doc);
    ASSERT_TRUE(load.loaded) << refusal_text(load.refusal);
    EXPECT_EQ(load.warnings, c.warnings);
    report_scene_load(s.app->session.ui.status, load, "aisle.json");
    EXPECT_EQ(status_text(s.app->session.ui.status),
              c.warnings.empty() ? "Loaded aisle.json" : "Loaded aisle.json; " + c.warnings[0]);
  }
}

// A scene without paths is written "paths": [] and loads to the same: the builder's empty path 1 is not
// a path (an empty one in the file reads the same).
TEST(SceneDocument, AnEmptyPathListRoundTripsAsItself) {
  NullConsole console;
  testing::Scene keyed;
  keyed.type("\n\nTS 1\n");  // a pair being chosen: no step accepted
  const nlohmann::json none = nlohmann::json::parse(dump_scene(save_scene(keyed.app())));
  EXPECT_EQ(none["paths"], nlohmann::json::array());
  for (const char* paths : {"[]", R"([{"steps": []}])", R"([{"steps": [], "length": 0.0}])"}) {
    SCOPED_TRACE(paths);
    nlohmann::json doc = none;
    doc["paths"] = nlohmann::json::parse(paths);
    testing::Scene loaded;
    const SceneLoad load = load_scene(loaded.app(), console, doc);
    ASSERT_TRUE(load.loaded) << refusal_text(load.refusal);
    const std::string saved = dump_scene(save_scene(loaded.app()));
    EXPECT_EQ(saved, dump_scene(save_scene(keyed.app())));
    testing::Scene again;
    ASSERT_TRUE(load_scene_text(again.app(), console, saved).loaded);
    EXPECT_EQ(dump_scene(save_scene(again.app())), saved);
  }
}

TEST(SceneDocument, BytesThatAreNoDocumentAreRefusedWhole) {
  NullConsole console;
  Saved s;
  for (const char* text :
       {"", "{", "[1,2]", "{\"format\": \"agvsim-scene\",", "\xff\xfe", "null", "{\"format\": 1e999}"}) {
    const SceneLoad load = load_scene_text(*s.app, console, text);
    EXPECT_FALSE(load.loaded) << text;
    EXPECT_FALSE(load.refusal.message.empty());
  }
}

TEST(SceneDocument, AFailedSaveSaysWhy) {
  Saved s;
  const std::string dir = ::testing::TempDir() + "agvsim-scene-save-" + std::to_string(::getpid());
  std::filesystem::create_directories(dir + "/a-directory");
  Refusal error;
  EXPECT_FALSE(save_scene_file(*s.app, dir + "/a-directory", error));
  EXPECT_NE(error.message.find("a-directory"), std::string::npos) << error.message;
  EXPECT_FALSE(save_scene_file(*s.app, dir + "/missing/scene.json", error));
  // A save that works replaces the file whole; the text read back is the document.
  ASSERT_TRUE(save_scene_file(*s.app, dir + "/scene.json", error)) << error.message;
  std::string text;
  ASSERT_TRUE(read_scene_file(dir + "/scene.json", text, error)) << error.message;
  EXPECT_EQ(text, dump_scene(save_scene(*s.app)));
  std::filesystem::remove_all(dir);
}

// A state beyond the loader's bounds (which the keys and the pointer no longer reach: they stop at them)
// is not written, and the save says why instead of "Saved".
TEST(SceneDocument, ASaveTheLoaderWouldRefuseIsNotWritten) {
  testing::Scene far;
  far.type("P");
  far.app().scene().P0.x = 2 * SCENE_POSITION_BOUND;
  const std::string dir = ::testing::TempDir() + "agvsim-scene-far-" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  Refusal error;
  SceneSave saved;
  EXPECT_FALSE(save_scene_file(far.app(), dir + "/scene.json", error, &saved));
  EXPECT_TRUE(saved.refused);
  EXPECT_EQ(saved.refusal.code, RefusalCode::out_of_range);
  EXPECT_EQ(error.message, "the loader would refuse it: /start/x: outside -1000 to 1000");
  EXPECT_FALSE(std::filesystem::exists(dir + "/scene.json"));
  // Back within the bounds it saves, and loads.
  far.app().scene().P0.x = SCENE_POSITION_BOUND;
  ASSERT_TRUE(save_scene_file(far.app(), dir + "/scene.json", error, &saved)) << error.message;
  std::string text;
  ASSERT_TRUE(read_scene_file(dir + "/scene.json", text, error));
  testing::Scene loaded;
  EXPECT_TRUE(load_scene_text(loaded.app(), loaded.console(), text).loaded);
  std::filesystem::remove_all(dir);
}

TEST(SceneDocument, ALengthThatDiffersIsLoadedWithAWarning) {
  NullConsole console;
  Saved s;
  nlohmann::json doc = s.doc;
  doc["paths"][1]["length"] = 99.0;
  auto fresh = std::make_unique<AppState>(started());
  const SceneLoad load = load_scene(*fresh, console, doc);
  ASSERT_TRUE(load.loaded) << refusal_text(load.refusal);
  ASSERT_EQ(load.warnings.size(), 1u);
  EXPECT_EQ(load.warnings[0],
            "path 2: the file says 99 m, rebuilt " + notice_number(fresh->scene().paths[2].length) + " m");
  EXPECT_LE(load.warnings[0].size() - load.warnings[0].rfind('.'), 6u);  // three decimals at most
  EXPECT_EQ(testing::scene_difference(*s.app, *fresh), "");
}

std::string repeat(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }

// Paths kept after O or P changed their scene may no longer build: the save leaves such paths out, keeps
// the others as they are, and says so, as the loader does with the whole document. A kept path that
// rebuilds otherwise is written with the length it rebuilds to, and that is said too.
TEST(SceneDocument, ASaveLeavesOutPathsThatNoLongerBuildAndLoadsBack) {
  struct Case {
    const char* name;
    std::string keys;
    std::vector<int> left_out;
    const char* message;
    bool rebuilt = false;  // the kept paths are built anew on the scene they are kept on
  };
  const std::string build = "\n\nTS 1\n  y1 F\ny";  // path 1: the third candidate from S to obstacle 1
  const Case cases[] = {
      {"no stale path", build + "cS F\nyc", {}, "Saved scene.agvsim.json"},
      {"obstacles dropped with O",
       build + "cS F\nycO",
       {1},
       "Saved scene.agvsim.json; path 1 left out: it no longer builds on this scene"},
      // Its third candidate is gone from the pair's list, but the stored ends find the tangent nearest
      // the one built: the path is kept.
      {"obstacle moved with O",
       build + "cS F\nycO1" + repeat('x', 28) + repeat('y', 25) + "\rn",
       {},
       "Saved scene.agvsim.json; path 1 saved as it rebuilds: 32.212 m, not 23.297 m",
       true},
      // Path 1 takes the third candidate from obstacle 1 to F, no longer in the list once Pf moved: the
      // stored ends find the nearest one; the path in progress (S 2) does not reach F.
      {"Pf moved with P",
       "\n\nTS 1\n y1 F\n  ycS 2\nyP\r" + repeat('x', 45) + repeat('y', 38) + "\r",
       {},
       "Saved scene.agvsim.json; path 1 saved as it rebuilds: 22.273 m, not 27.72 m",
       true},
      {"two paths stale",
       build + "cS 2\ny2 F\nycS F\nycO",
       {1, 2},
       "Saved scene.agvsim.json; paths 1 and 2 left out: they no longer build on this scene"},
  };
  NullConsole console;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto app = std::make_unique<AppState>(started());
    for (char k : c.keys) handle_key(*app, console, static_cast<unsigned char>(k));
    const nlohmann::ordered_json whole = save_scene(*app);
    const SceneSave save = prepare_scene_save(*app);
    EXPECT_EQ(save.left_out, c.left_out);
    EXPECT_EQ(saved_message(save, "scene.agvsim.json"), c.message);
    ASSERT_EQ(save.reasons.size(), c.left_out.size());
    for (const Refusal& r : save.reasons) {
      EXPECT_EQ(r.pointer.rfind("/paths/", 0), 0u) << r.pointer;
      EXPECT_EQ(r.code, RefusalCode::not_buildable) << r.message;  // the builder's, not a member's
    }

    // The whole document loads with the same paths left out, saying the same (or, with nothing stale,
    // is exactly what is written).
    auto fresh = std::make_unique<AppState>(started());
    if (c.left_out.empty() && !c.rebuilt) {
      EXPECT_EQ(save.text, dump_scene(whole));
    } else if (c.left_out.empty()) {
      EXPECT_EQ(save.rebuilt.size(), 1u);
    } else {
      const SceneLoad whole_load = load_scene_text(*fresh, console, dump_scene(whole));
      ASSERT_TRUE(whole_load.loaded);
      ASSERT_FALSE(whole_load.warnings.empty());
      EXPECT_EQ("Saved scene.agvsim.json; " + whole_load.warnings[0], c.message);
      EXPECT_EQ(dump_scene(save_scene(*fresh)), save.text);
      fresh = std::make_unique<AppState>(started());
    }
    // The kept paths' entries are the whole document's, in order, and load to the same samples.
    std::vector<int> kept;
    for (int p = 1; p <= static_cast<int>(whole["paths"].size()); ++p) {
      if (std::find(c.left_out.begin(), c.left_out.end(), p) == c.left_out.end()) kept.push_back(p);
    }
    const nlohmann::ordered_json written = nlohmann::ordered_json::parse(save.text);
    ASSERT_EQ(written["paths"].size(), kept.size());
    const SceneLoad load = load_scene_text(*fresh, console, save.text);
    ASSERT_TRUE(load.loaded) << refusal_text(load.refusal);
    for (const std::string& w : load.warnings) EXPECT_EQ(w.find(" m, rebuilt "), std::string::npos) << w;
    for (std::size_t i = 0; i < kept.size(); ++i) {
      SCOPED_TRACE("path " + std::to_string(kept[i]));
      nlohmann::ordered_json entry = written["paths"][i];
      nlohmann::ordered_json kept_entry = whole["paths"][static_cast<std::size_t>(kept[i] - 1)];
      const PathSlot& before = app->scene().paths[kept[i]];
      const PathSlot& after = fresh->scene().paths[i + 1];
      // The length written is the one the load builds, to the bit; the steps are the kept path's.
      EXPECT_TRUE(testing::same_bits(entry["length"].get<double>(), after.length));
      entry.erase("length");
      kept_entry.erase("length");
      EXPECT_EQ(entry, kept_entry);
      if (c.rebuilt) {
        EXPECT_GT(after.sample_count, 0);
        continue;
      }
      ASSERT_EQ(after.sample_count, before.sample_count);
      EXPECT_TRUE(testing::same_bits(after.length, before.length));
      EXPECT_EQ(std::memcmp(after.samples.data(), before.samples.data(),
                            sizeof(PathSample) * static_cast<std::size_t>(before.sample_count + 1)),
                0);
    }
    // Saved again, the loaded scene is written as it is.
    EXPECT_TRUE(prepare_scene_save(*fresh).left_out.empty());
  }
}

// Undo then redo of every kind of change returns the same scene; undo gives the scene before.
TEST(SceneHistory, UndoAndRedoOfEveryKindOfChange) {
  struct Case {
    const char* name;
    const char* before;  // keys to the scene
    const char* change;  // the keys of one change
    bool redone = true;  // false: redo drops paths whose obstacles the change dropped
  };
  const Case cases[] = {
      {"poses confirmed", "\n\nP\n", "X\n"},
      {"poses unconfirmed by P", "\n\n", "P"},
      {"obstacle placed", "\n\nO", "2\n"},
      {"obstacle moved", "\n\nO2", "X"},
      {"obstacle turned", "\n\nO2", "R"},
      {"obstacle dropped", "\n\nO2\nc4\n", "i"},
      {"obstacles dropped by O", "\n\nTS 1\n y1 F\ny", "O", false},
      {"step accepted", "\n\nTS 1\n ", "y"},
      {"step taken back", "\n\nTS 1\n y", "i"},
      {"paths dropped by T", "\n\nTS 1\n y1 F\nyf", "T"},
  };
  NullConsole console;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::Scene scene;
    scene.type(c.before);
    auto before = std::make_unique<AppState>(scene.app());
    scene.type(c.change);
    auto after = std::make_unique<AppState>(scene.app());
    ASSERT_NE(testing::scene_difference(*before, *after), "") << "the keys change nothing";
    scene.type("\x1a");
    EXPECT_EQ(status_text(scene.app().session.ui.status), "Undone");
    EXPECT_EQ(testing::scene_difference(*before, scene.app()), "");
    scene.type("\x19");
    EXPECT_EQ(status_text(scene.app().session.ui.status), "Redone");
    if (c.redone) {
      EXPECT_EQ(testing::scene_difference(*after, scene.app()), "");
    } else {
      EXPECT_EQ(scene.app().scene().obstacle_count, after->scene().obstacle_count);
    }
  }
}

// A level recorded while a pose is moved and not confirmed: redone, the turning circles are where the
// poses were confirmed (where they stood), and the moved pose is where it was moved to.
TEST(SceneHistory, ALevelKeepsTheConfirmedPosesApartFromThePoseBeingMoved) {
  struct Case {
    const char* name;
    const char* before;  // a pose moved, not confirmed
    const char* change;
  };
  const Case cases[] = {
      {"P0 moved, obstacles dropped by O", "\n\nPXXXR", "O"},
      {"Pf moved, an obstacle placed", "\n\nP\nYYrO", "3"},
      {"P0 moved, a step accepted", "\n\nPyyTS 1\n ", "y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::Scene scene;
    scene.type(c.before);
    scene.type(c.change);
    auto after = std::make_unique<AppState>(scene.app());
    const Scene& s = after->scene();
    ASSERT_FALSE(testing::same_pose(s.P0, s.world.slots[START_LEFT_SLOT].circle_pose) &&
                 testing::same_pose(s.Pf, s.world.slots[FINAL_LEFT_SLOT].circle_pose))
        << "no pose moved away from its circles";
    scene.type("\x1a");
    ASSERT_EQ(status_text(scene.app().session.ui.status), "Undone");
    scene.type("\x19");
    ASSERT_EQ(status_text(scene.app().session.ui.status), "Redone");
    EXPECT_EQ(testing::scene_difference(*after, scene.app()), "");
    EXPECT_TRUE(testing::same_pose(scene.app().scene().world.slots[START_LEFT_SLOT].circle_pose,
                                   s.world.slots[START_LEFT_SLOT].circle_pose));
    EXPECT_TRUE(testing::same_pose(scene.app().scene().world.slots[FINAL_LEFT_SLOT].circle_pose,
                                   s.world.slots[FINAL_LEFT_SLOT].circle_pose));
  }
}

TEST(SceneHistory, AHundredUndosAfterAHundredChangesGiveTheStart) {
  testing::Scene scene;
  scene.type("\n\nO1");
  auto start = std::make_unique<AppState>(scene.app());
  const int levels = scene.app().session.history.count;
  for (int m = 0; m < 100; ++m) scene.type(m % 3 == 0 ? "R" : m % 3 == 1 ? "X" : "Y");
  EXPECT_EQ(scene.app().session.history.count, levels + 100);
  for (int u = 0; u < 100; ++u) scene.type("\x1a");
  EXPECT_EQ(testing::scene_difference(*start, scene.app()), "");
  EXPECT_EQ(scene.app().session.ui.mode, 'O');
  EXPECT_EQ(scene.app().session.ui.obstacle_step, 1);  // still moving the obstacle
  // The ring keeps its bound however long the session.
  for (int m = 0; m < 1000; ++m) scene.type("X");
  EXPECT_EQ(scene.app().session.history.count, UNDO_LEVELS + 1);
  for (int u = 0; u < UNDO_LEVELS; ++u) scene.type("\x1a");
  EXPECT_EQ(status_text(scene.app().session.ui.status), "Undone");
  scene.type("\x1a");
  EXPECT_EQ(status_text(scene.app().session.ui.status), "Nothing to undo");
}

}  // namespace
}  // namespace agv

namespace agv {
namespace {

// Random sessions with undo and redo mixed in: every invariant of the state holds after each of them.
TEST(SceneHistory, UndoAndRedoAmongRandomKeysKeepEveryInvariant) {
  for (std::uint64_t seed : {21u, 22u, 23u}) {
    auto app = std::make_unique<AppState>(started());
    NullConsole console;
    testing::KeyFuzzer fuzzer(*app, console, {});
    testing::KeySource source(seed);
    std::mt19937_64 rng(seed);
    std::string group;
    bool ok = true;
    while (ok && fuzzer.report().keys < 4000) {
      group.clear();
      const int special = source.next(*app, group);
      if (special >= 0) ok = fuzzer.special(special);
      for (char c : group) ok = ok && fuzzer.key(static_cast<unsigned char>(c));
      if (rng() % 12 == 0) {
        for (int n = 1 + static_cast<int>(rng() % 3); n > 0 && ok; --n) ok = fuzzer.key(rng() % 3 ? 26 : 25);
      }
    }
    EXPECT_TRUE(ok) << "seed " << seed << ": " << fuzzer.report().failure
                    << "\nlast keys: " << fuzzer.report().trail;
  }
}

}  // namespace
}  // namespace agv
