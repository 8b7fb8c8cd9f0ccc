// A saved step keeps its tangent's end points beside the candidate index: a document edited by hand
// loads the candidate whose ends lie nearest the stored ones, and says so where that is not the stored
// tangent any more.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/scene/scene_file.h"
#include "tests/support/scene_fixture.h"

namespace agv {
namespace {

using nlohmann::json;

// Path 1 from S round obstacle 1 and the inverted T (obstacle 2) to F, candidates 1, 2 and 0.
constexpr const char* BUILT = "\n\nTS 1\n y1 2\n  y2 F\ny";
const std::vector<int> BUILT_CANDIDATES{1, 2, 0};

json built_document() {
  testing::Scene scene;
  scene.type(BUILT);
  return json::parse(dump_scene(save_scene(scene.app())));
}

json without_ends(json doc) {
  for (json& step : doc["paths"][0]["steps"]) {
    step.erase("from");
    step.erase("to");
  }
  return doc;
}

struct Loaded {
  SceneLoad load;
  std::vector<int> candidates;  // the candidate each step of path 1 took
  double length = 0.0;
  std::unique_ptr<testing::Scene> scene;
};

Loaded load(const json& doc) {
  Loaded out;
  out.scene = std::make_unique<testing::Scene>();
  NullConsole console;
  out.load = load_scene(out.scene->app(), console, doc);
  const AppState& app = out.scene->app();
  for (int j = 0; j < app.scene().records.accepted_steps[1]; ++j)
    out.candidates.push_back(app.scene().records.steps[1][j].candidate);
  out.length = app.scene().paths[1].length;
  return out;
}

// "path 1, step 2 (1 2): the stored tangent moved 0.2 m; nearest candidate taken": the distance read
// back, or -1 when the warning is not of that form for that step.
double moved_in(const std::vector<std::string>& warnings, const std::string& step) {
  const std::string head = step + ": the stored tangent moved ";
  const std::string tail = " m; nearest candidate taken";
  for (const std::string& w : warnings) {
    if (w.rfind(head, 0) == 0 && w.size() > head.size() + tail.size() &&
        w.compare(w.size() - tail.size(), tail.size(), tail) == 0)
      return std::stod(w.substr(head.size(), w.size() - head.size() - tail.size()));
  }
  return -1.0;
}

int step_warnings(const std::vector<std::string>& warnings) {
  int n = 0;
  for (const std::string& w : warnings) n += w.find(", step ") != std::string::npos;
  return n;
}

TEST(SceneEnds, EditedDocumentsLoadTheTangentNearestTheStoredOne) {
  const json original = built_document();
  ASSERT_EQ(original["paths"][0]["steps"].size(), 3u);
  const Loaded as_saved = load(original);
  ASSERT_TRUE(as_saved.load.loaded);
  EXPECT_TRUE(as_saved.load.warnings.empty());
  EXPECT_EQ(as_saved.candidates, BUILT_CANDIDATES);

  struct Case {
    const char* name;
    std::function<void(json&)> edit;
    // The steps whose tangent moved, with bounds of how far (m); the other steps keep theirs unsaid.
    std::vector<std::pair<std::string, std::pair<double, double>>> moved;
    bool same_candidates;  // the tangents of before the edit (else the index names another one)
  };
  const auto move_obstacle_2 = [](double dx) { return [dx](json& d) { d["obstacles"][1]["x"] = 2.0 + dx; }; };
  const std::vector<Case> cases{
      {"obstacle 2 moved 0.2 m",
       move_obstacle_2(0.2),
       {{"path 1, step 2 (1 2)", {0.15, 0.25}}, {"path 1, step 3 (2 F)", {0.15, 0.25}}},
       true},
      {"obstacle 2 moved 1 m",
       move_obstacle_2(1.0),
       {{"path 1, step 2 (1 2)", {0.7, 1.2}}, {"path 1, step 3 (2 F)", {0.7, 1.2}}},
       true},
      {"obstacle 2 moved 3 m",
       move_obstacle_2(3.0),
       {{"path 1, step 2 (1 2)", {1.0, 3.5}}, {"path 1, step 3 (2 F)", {1.0, 3.5}}},
       false},
      {"P0 turned 30 degrees",
       [](json& d) {
         d["start"]["heading"] = d["start"]["heading"].get<double>() + 30 * SCENE_RADIANS_PER_DEGREE;
       },
       {{"path 1, step 1 (S 1)", {0.1, 2.5}}},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json edited = original;
    c.edit(edited);
    const Loaded by_ends = load(edited);
    ASSERT_TRUE(by_ends.load.loaded) << refusal_text(by_ends.load.refusal);
    const std::vector<std::string>& w = by_ends.load.warnings;
    EXPECT_EQ(step_warnings(w), static_cast<int>(c.moved.size()));
    for (const auto& [step, bounds] : c.moved) {
      const double d = moved_in(w, step);
      EXPECT_GE(d, bounds.first) << step;
      EXPECT_LE(d, bounds.second) << step;
    }
    ASSERT_EQ(by_ends.candidates.size(), BUILT_CANDIDATES.size());
    if (c.same_candidates) {
      EXPECT_EQ(by_ends.candidates, BUILT_CANDIDATES);
    }
    // The steps no edit touched keep their tangent.
    const Loaded by_index = load(without_ends(edited));
    ASSERT_TRUE(by_index.load.loaded);
    EXPECT_EQ(step_warnings(by_index.load.warnings), 0);  // by the index alone nothing is known to move
    if (c.same_candidates) {
      EXPECT_EQ(by_index.length, by_ends.length);
    } else {
      // The index now names another tangent of the pair, one that goes the long way round.
      EXPECT_NE(by_index.candidates, by_ends.candidates);
      EXPECT_LT(by_ends.length, by_index.length);
    }
  }

  // Indices of steps 1 and 2 swapped with the ends kept: the ends decide, the path is the one saved.
  json swapped = original;
  swapped["paths"][0]["steps"][0]["candidate"] = BUILT_CANDIDATES[1];
  swapped["paths"][0]["steps"][1]["candidate"] = BUILT_CANDIDATES[0];
  const Loaded by_ends = load(swapped);
  ASSERT_TRUE(by_ends.load.loaded) << refusal_text(by_ends.load.refusal);
  EXPECT_EQ(by_ends.candidates, BUILT_CANDIDATES);
  EXPECT_EQ(by_ends.load.warnings,
            (std::vector<std::string>{
                "path 1, step 1 (S 1): the stored tangent is candidate 1, not 2; candidate 1 taken",
                "path 1, step 2 (1 2): the stored tangent is candidate 2, not 1; candidate 2 taken"}));
  const PathSlot& a = as_saved.scene->path(1);
  const PathSlot& b = by_ends.scene->path(1);
  EXPECT_EQ(a.sample_count, b.sample_count);
  EXPECT_EQ(a.length, b.length);
  EXPECT_EQ(json::parse(dump_scene(save_scene(by_ends.scene->app()))), original);
}

TEST(SceneEnds, EndsComeTogetherAsTwoNumbersEach) {
  const json original = built_document();
  struct Case {
    const char* name;
    std::function<void(json&)> edit;
    const char* message;
  };
  const std::vector<Case> cases{
      {"from alone", [](json& s) { s.erase("to"); },
       "/paths/0/steps/1/to: missing (from and to come together)"},
      {"to alone", [](json& s) { s.erase("from"); },
       "/paths/0/steps/1/from: missing (from and to come together)"},
      {"one number", [](json& s) { s["to"] = json::array({1.0}); },
       "/paths/0/steps/1/to: not two numbers [x, y]"},
      {"not a number", [](json& s) { s["from"][1] = "1"; }, "/paths/0/steps/1/from/1: not a number"},
      {"far away", [](json& s) { s["from"][0] = 1e6; }, "/paths/0/steps/1/from/0: outside -1000 to 1000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json doc = original;
    c.edit(doc["paths"][0]["steps"][1]);
    testing::Scene scene;
    const std::string before = dump_scene(save_scene(scene.app()));
    NullConsole console;
    const SceneLoad l = load_scene(scene.app(), console, doc);
    EXPECT_FALSE(l.loaded);
    EXPECT_EQ(refusal_text(l.refusal), c.message);
    EXPECT_EQ(dump_scene(save_scene(scene.app())), before);  // the session as it was
  }
}

}  // namespace
}  // namespace agv
