// What a forward-only vehicle can drive. Cusps of built paths: the samples where the heading reverses, the
// " r" mark of the length table and the runner's "cusps" agree on drivable paths and on each way a built
// path can reverse. The shortest forward path in the runner's JSON.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "app/paths/cusps.h"
#include "app/paths/path_building.h"
#include "planning/tangents.h"
#include "render/frame.h"
#include "render/recording_canvas.h"
#include "tests/support/files.h"
#include "tests/support/scene_fixture.h"

namespace agv {
namespace {

std::vector<int> cusps_of(const PathSlot& path) {
  std::array<int, MAX_PATH_SAMPLES> at{};
  const int n = path_cusps(path, at);
  return std::vector<int>(at.begin(), at.begin() + n);
}

// First sample of step k's arc: where a reversal at the start of that arc shows.
int arc_start(const PathSlot& path, int k) {
  int at = 0;
  for (int s = 0; s < k; ++s) at += path.steps[s].arc_samples + path.steps[s].tangent_samples;
  return at;
}

// The length-table mark of path p in mode 'A' (" x", " r", " x r" or none).
std::string length_mark(const AppState& app, int p) {
  RecordingCanvas canvas;
  draw_frame(app, canvas);
  const double y = 0.85 - 0.05 * p;
  for (const RecordedText& t : canvas.frame().texts) {
    if (std::fabs(t.position.y - y) < 1e-9 && t.position.x > -0.8 && t.position.x < -0.5 &&
        (t.text == " x" || t.text == " r" || t.text == " x r")) {
      return t.text;
    }
  }
  return "";
}

nlohmann::json runner_json(const std::string& keys, const std::string& option = "") {
  std::vector<std::string> args = {"--keys", keys, "--json", "-"};
  if (!option.empty()) args.push_back(option);
  return nlohmann::json::parse(testing::run_program(AGVSIM_RUN_PATH, args).out);
}

struct Case {
  const char* name;
  const char* keys;    // after the default poses are confirmed; ends with the path finished ('f')
  int reversing_step;  // the step whose arc runs back against the tangent it starts from, -1: drivable
};

TEST(Cusps, BuiltPathsMarksAndJsonAgree) {
  const Case cases[] = {
      {"around obstacle 3", "TS 3\\r  y3 F\\r  yf", -1},
      {"self tangent the way the path runs, first", "TS 2\\ry2 2\\ry2 F\\ryf", -1},
      {"self tangent the way the path runs, second", "TS 2\\ry2 2\\r y2 F\\ryf", -1},
      {"arc runs back against the arriving tangent", "TS 3\\r   y3 F\\ryf", 1},
      {"arc after a self tangent runs back", "TS 2\\r y2 2\\ry2 F\\ryf", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::Scene scene;
    std::string keys = "\r\r";
    for (const char* k = c.keys; *k != '\0'; ++k) {
      if (k[0] == '\\' && k[1] == 'r') {
        keys += '\r';
        ++k;
      } else {
        keys += *k;
      }
    }
    scene.type(keys);
    const AppState& app = scene.app();
    ASSERT_EQ(app.session.ui.mode, MODE_RUN);
    const PathSlot& path = app.scene().paths[1];
    const std::vector<int> cusps = cusps_of(path);
    if (c.reversing_step < 0) {
      EXPECT_TRUE(cusps.empty());
    } else {
      EXPECT_EQ(cusps, std::vector<int>{arc_start(path, c.reversing_step)});
      // The heading really turns round there.
      const int j = cusps.empty() ? 1 : cusps[0];
      EXPECT_GT(std::fabs(std::remainder(path.samples[j].heading - path.samples[j - 1].heading, 2 * PI)),
                0.9 * PI);
    }
    EXPECT_EQ(app.scene().reverses[1], !cusps.empty());
    EXPECT_FALSE(app.scene().reverses[0]);  // the free-space path only drives forward
    const std::string mark = length_mark(app, 1);
    EXPECT_EQ(mark.find('r') != std::string::npos, !cusps.empty()) << mark;
    EXPECT_EQ(mark.find('x') != std::string::npos, app.scene().collides[1]) << mark;

    const nlohmann::json j = runner_json(std::string("\\r\\r") + c.keys);
    ASSERT_EQ(j["paths"].size(), 2u);
    EXPECT_EQ(j["paths"][1]["cusps"].get<std::vector<int>>(), cusps);
    EXPECT_TRUE(j["paths"][0]["cusps"].empty());
  }
}

// The final circles only offer tangents that arrive forward, so a path that meets them the wrong way is
// built here piece by piece: a chord that arrives at a final-circle point against the circle's direction,
// then the closing arc from there.
TEST(Cusps, ArrivalAgainstTheFinalCircle) {
  for (const bool against : {true, false}) {
    SCOPED_TRACE(against ? "against" : "along");
    testing::Scene scene;
    scene.type("\r\rT");
    AppState& app = scene.app();
    final_circle_tangents(app.scene().world, app.scene().tangents, 3);  // builds the final circles' slot 15
    ASSERT_GT(app.scene().world.slots[FINAL_CIRCLES_SLOT].contour.count, 0);
    const int h = app.scene().world.slots[FINAL_CIRCLES_SLOT].contour.count / 2;
    const int arrive = h / 2;
    const int from = against ? arrive + 10 : arrive - 10;
    PathSlot& path = app.scene().paths[1];
    double length = 0.0;
    const ContourTable& final_circles = app.scene().world.slots[FINAL_CIRCLES_SLOT].contour;
    const int t = append_tangent_segment(path, 0, final_circles, from, final_circles, arrive, length);
    const int a = append_final_arc(path, t, final_circles, arrive, length);
    path.sample_count = t + a;
    update_cusp_marks(app);
    EXPECT_EQ(app.scene().reverses[1], against);
    EXPECT_EQ(cusps_of(path), against ? std::vector<int>{t} : std::vector<int>{});
  }
}

// F2 from obstacle 2's side: the default keeps to drivable routes, the option lets reversing ones in.
TEST(RouteOption, AllowReversalLetsRoutesWithCuspsIn) {
  const std::string keys = "\\r\\rT\\<F2>";
  const nlohmann::json drivable = runner_json(keys);
  const nlohmann::json any = runner_json(keys, "--route-allow-reversal");
  EXPECT_FALSE(drivable["route"]["allow_reversal"].get<bool>());
  EXPECT_TRUE(any["route"]["allow_reversal"].get<bool>());
  ASSERT_TRUE(drivable["route"]["found"].get<bool>());
  ASSERT_TRUE(any["route"]["found"].get<bool>());
  EXPECT_TRUE(drivable["paths"][1]["cusps"].empty());
  EXPECT_LE(any["route"]["length"].get<double>(), drivable["route"]["length"].get<double>());
  EXPECT_EQ(drivable["paths"][1]["length"], drivable["route"]["length"]);
}

// A scene where the drawn AGV's body meets obstacle 1 on every collision-free way (drawn at random, as
// the route tests draw theirs): by default F2 stores nothing and says why, on the status line and in the
// JSON; --route-allow-infeasible returns the shortest collision-free route, whose verdict fails.
TEST(RouteOption, AllowInfeasibleReturnsTheRouteTheBodyCannotDrive) {
  std::mt19937 rng(2318);
  std::uniform_real_distribution<double> place(-6.0, 6.0);
  std::uniform_real_distribution<double> turn(-PI, PI);
  std::uniform_int_distribution<int> shape(1, SHAPE_COUNT);
  nlohmann::json doc;
  for (int trial = 0; trial <= 16; ++trial) {
    nlohmann::json obstacles = nlohmann::json::array();
    for (int k = 0; k < 1 + trial % 3; ++k) {
      const int s = shape(rng);
      const double x = place(rng);
      const double y = place(rng);
      obstacles.push_back({{"shape", s}, {"x", x}, {"y", y}, {"heading", turn(rng)}});
    }
    nlohmann::json poses[2];
    for (nlohmann::json& pose : poses) {
      const double x = place(rng);
      const double y = place(rng);
      pose = {{"x", x}, {"y", y}, {"heading", turn(rng)}};
    }
    doc = {{"format", "agvsim-scene"},
           {"version", 1},
           {"start", poses[0]},
           {"final", poses[1]},
           {"final_confirmed", true},
           {"obstacles", obstacles},
           {"paths", nlohmann::json::array()},
           {"view", {{"zoom", 0.1}, {"pan", {0.0, 0.0}}}}};
  }
  const std::filesystem::path dir = testing::fresh_test_directory("agvsim-infeasible");
  const std::string scene = (dir / "body.agvsim.json").string();
  testing::write_file(scene, doc.dump());
  auto run = [&](const std::string& option) {
    std::vector<std::string> args = {"--scene", scene, "--keys", "\\<F2>", "--json", "-"};
    if (!option.empty()) args.push_back(option);
    const testing::RunResult r = testing::run_program(AGVSIM_RUN_PATH, args);
    EXPECT_EQ(r.status, 0) << r.err;
    return nlohmann::json::parse(r.out);
  };
  const nlohmann::json feasible = run("");
  EXPECT_FALSE(feasible["route"]["found"].get<bool>());
  EXPECT_TRUE(feasible["route"]["no_feasible_message"].get<bool>());
  EXPECT_FALSE(feasible["route"]["allow_infeasible"].get<bool>());
  EXPECT_GT(feasible["route"]["refused_routes"]["count"].get<int>(), 0);
  EXPECT_EQ(feasible["status"], "No feasible route: every route passes 0.00 m from obstacle 1 with the body");
  const nlohmann::json any = run("--route-allow-infeasible");
  EXPECT_TRUE(any["route"]["allow_infeasible"].get<bool>());
  ASSERT_TRUE(any["route"]["found"].get<bool>());
  EXPECT_FALSE(any["route"]["verdict"]["feasible"].get<bool>());
  EXPECT_EQ(any["route"]["verdict"]["min_body_clearance"].get<double>(), 0.0);
}

TEST(ShortestForwardPathJson, ListedOncePfIsConfirmed) {
  EXPECT_FALSE(runner_json("").contains("shortest_forward_path"));
  testing::Scene scene;
  scene.type("\rXXXXXRRR\r");
  const ForwardPath& f = scene.app().scene().forward_path;
  const nlohmann::json j = runner_json("\\rXXXXXRRR\\r\\<F4>")["shortest_forward_path"];
  EXPECT_EQ(j["word"].get<std::string>(), FORWARD_WORD_NAMES[static_cast<std::size_t>(f.word)]);
  EXPECT_EQ(j["total_length"].get<double>(), f.total_length);
  EXPECT_EQ(j["lengths"].get<std::vector<double>>(), std::vector<double>(f.length.begin(), f.length.end()));
  EXPECT_EQ(j["radius"].get<double>(), scene.app().scene().free_path.radius);
  EXPECT_TRUE(j["shown"].get<bool>());
}

}  // namespace
}  // namespace agv
