// The runner's --vehicle: a profile file over the scene's own, in the JSON and the saved scene, and
// refused with a message naming the member.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/scene/scene_vehicle.h"
#include "tests/support/files.h"

namespace agv {
namespace {

namespace fs = std::filesystem;
using testing::RunResult;

const std::string SOURCE = AGVSIM_SOURCE_TREE;
const std::string TUGGER = SOURCE + "/examples/vehicles/tugger.vehicle.json";
const std::string SEVEN = SOURCE + "/examples/scenes/seven-obstacles.agvsim.json";

class VehicleRunner : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = testing::fresh_test_directory("agvsim-vehicle-runner"); }
  void TearDown() override { fs::remove_all(dir_); }
  std::string file(const std::string& name) const { return (dir_ / name).string(); }
  RunResult run(const std::vector<std::string>& args) const {
    return testing::run_program(AGVSIM_RUN_PATH, args, file("stderr"));
  }
  fs::path dir_;
};

// The README's example: a tugger of 1.5 m radius and a 1.6 x 1.1 m body, loaded over the scene's own
// profile and planned for.
TEST_F(VehicleRunner, TheExampleProfileLoadsOverTheScenesAndIsPlannedFor) {
  const nlohmann::json profile = nlohmann::json::parse(testing::read_file(TUGGER));
  EXPECT_EQ(profile["turning_radius"], 1.5);
  EXPECT_EQ(profile["footprint"],
            nlohmann::json::parse("[[-0.3, -0.55], [1.3, -0.55], [1.3, 0.55], [-0.3, 0.55]]"));
  RunResult r = run({"--vehicle", TUGGER, "--scene", SEVEN, "--json", file("out.json"), "--save-scene",
                     file("saved.json"), "--keys", "\\<F2>\\<F1>"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The scene's path is rebuilt on circles of the new radius, so its stored length no longer holds.
  EXPECT_NE(r.err.find("path 1: the file says 21.164 m, rebuilt"), std::string::npos) << r.err;
  const nlohmann::json j = nlohmann::json::parse(testing::read_file(file("out.json")));
  EXPECT_EQ(j["vehicle"], profile);
  EXPECT_EQ(j["free_space_path"]["radius"], 1.5);
  EXPECT_EQ(j["shortest_forward_path"]["radius"], 1.5);
  EXPECT_GT(j["paths"][1]["sample_count"], 0);
  // F2 plans a route the tugger can drive, on contours built for its clearance and radius.
  EXPECT_TRUE(j["route"]["found"].get<bool>());
  EXPECT_TRUE(j["route"]["verdict"]["feasible"].get<bool>());
  EXPECT_LE(j["route"]["verdict"]["max_curvature"].get<double>(), 1 / 1.2 * (1 + 1e-3));
  EXPECT_EQ(nlohmann::json::parse(testing::read_file(file("saved.json")))["vehicle"], profile);

  // Without a scene the start-up scene is planned for it; with neither, for the default.
  r = run({"--vehicle", TUGGER, "--keys", "T", "--json", file("start.json")});
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json start = nlohmann::json::parse(testing::read_file(file("start.json")));
  EXPECT_EQ(start["vehicle"], profile);
  EXPECT_EQ(start["free_space_path"]["radius"], 1.5);
  r = run({"--keys", "T", "--json", file("default.json")});
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json plain = nlohmann::json::parse(testing::read_file(file("default.json")));
  EXPECT_EQ(plain["vehicle"], nlohmann::json::parse(vehicle_json(VehicleProfile{}).dump()));
  EXPECT_EQ(plain["free_space_path"]["radius"], 1.0);
}

// The README shows the example file as it is.
TEST(VehicleReadme, ShowsTheExampleProfileAsTheFileHasIt) {
  const std::string readme = testing::read_file(SOURCE + "/README.md");
  const std::size_t intro = readme.find("`examples/vehicles/tugger.vehicle.json` is");
  ASSERT_NE(intro, std::string::npos);
  const std::size_t open = readme.find("\n    {\n", intro);
  const std::size_t close = readme.find("\n    }\n", open);
  ASSERT_NE(close, std::string::npos);
  const std::string block = readme.substr(open, close + 7 - open);
  EXPECT_EQ(nlohmann::json::parse(block), nlohmann::json::parse(testing::read_file(TUGGER)));
}

TEST_F(VehicleRunner, BadProfileFilesAreRefusedNamingTheMemberAndNothingIsWritten) {
  struct Case {
    const char* name;
    const char* text;  // nullptr: no such file
    const char* message;
  };
  const Case cases[] = {
      {"clearance 0", R"({"clearance": 0})", "': /clearance: outside 0.1 to 2"},
      {"min radius above the radius", R"({"turning_radius": 1.0, "min_turning_radius": 1.5})",
       "': /min_turning_radius: above the turning radius 1 m"},
      {"footprint crossing itself", R"({"footprint": [[0, 0], [1, 1], [1, 0], [0, 1]]})",
       "': /footprint: not a simple polygon"},
      {"misspelt member", R"({"wheel_base": 1.0})", "': /wheel_base: not a member of a vehicle profile"},
      {"not an object", "[1.5]", "': not an object"},
      {"not JSON", "{\"clearance\": ", "': not JSON"},
      {"no such file", nullptr, "vehicle.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = file("vehicle.json");
    fs::remove(path);
    if (c.text != nullptr) testing::write_file(path, c.text);
    const RunResult r = run(
        {"--vehicle", path, "--scene", SEVEN, "--json", file("out.json"), "--save-scene", file("s.json")});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("agvsim-run: --vehicle: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(file("out.json")));
    EXPECT_FALSE(fs::exists(file("s.json")));
  }
}

}  // namespace
}  // namespace agv
