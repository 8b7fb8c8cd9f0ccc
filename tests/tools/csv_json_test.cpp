// The runner's CSV exports read back to the same figures as its JSON of the same run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace agv {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using Cells = std::vector<std::string>;

using testing::read_file;

std::vector<Cells> read_csv(const fs::path& p, std::string& header) {
  std::istringstream in(read_file(p));
  std::vector<Cells> rows;
  std::string line;
  std::getline(in, header);
  while (std::getline(in, line)) {
    Cells cells;
    std::string cell;
    std::istringstream fields(line);
    while (std::getline(fields, cell, ',')) cells.push_back(cell);
    rows.push_back(cells);
  }
  return rows;
}

std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }
std::uint64_t bits(const std::string& s) {
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  EXPECT_EQ(*end, '\0') << s;
  return bits(v);
}

class CsvExports : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override { dir_ = testing::fresh_test_directory("agvsim-csv-test"); }
  void TearDown() override { fs::remove_all(dir_); }

  // One run writing the JSON (with samples and tracks) and both CSV files.
  void run(const std::string& keys) {
    const testing::RunResult r = testing::run_program(
        AGVSIM_RUN_PATH,
        {"--keys", keys, "--samples", "--tracks", "--json", (dir_ / "state.json").string(), "--csv-paths",
         (dir_ / "paths.csv").string(), "--csv-tracks", (dir_ / "tracks.csv").string(), "--csv-run-tracks",
         (dir_ / "run_tracks.csv").string()},
        "/dev/null");
    ASSERT_EQ(r.status, 0) << keys;
    json_ = Json::parse(read_file(dir_ / "state.json"));
  }

  fs::path dir_;
  Json json_;
};

TEST_P(CsvExports, ReadBackToTheFiguresOfTheJson) {
  run(GetParam());

  std::string header;
  const std::vector<Cells> paths = read_csv(dir_ / "paths.csv", header);
  EXPECT_EQ(header, "slot,sample,x,y,heading,s,curvature,t,v,clearance,body_clearance");
  std::size_t at = 0;
  for (const Json& slot : json_["paths"]) {
    const int k = slot["slot"].get<int>();
    const Json& samples = slot["samples"];
    const Json& s = slot["s"];
    const Json& curvature = slot["curvature"];
    const Json& t = slot["t"];
    const Json& v = slot["v"];
    ASSERT_EQ(s.size(), samples.size());
    ASSERT_EQ(curvature.size(), samples.size());
    ASSERT_EQ(t.size(), samples.size());
    ASSERT_EQ(v.size(), samples.size());
    const Json& clearance = slot["clearance"];
    const Json& body = slot["body_clearance"];
    ASSERT_EQ(clearance.size(), samples.size());
    ASSERT_EQ(body.size(), samples.size());
    for (std::size_t j = 0; j < samples.size(); ++j, ++at) {
      ASSERT_LT(at, paths.size());
      const Cells& row = paths[at];
      ASSERT_EQ(row.size(), 11u);
      ASSERT_EQ(row[0], std::to_string(k));
      ASSERT_EQ(row[1], std::to_string(j));
      for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(bits(row[2 + c]), bits(samples[j][c].get<double>())) << "slot " << k << " sample " << j;
      }
      EXPECT_EQ(bits(row[5]), bits(s[j].get<double>())) << "slot " << k << " sample " << j;
      EXPECT_EQ(bits(row[6]), bits(curvature[j].get<double>())) << "slot " << k << " sample " << j;
      EXPECT_EQ(bits(row[7]), bits(t[j].get<double>())) << "slot " << k << " sample " << j;
      EXPECT_EQ(bits(row[8]), bits(v[j].get<double>())) << "slot " << k << " sample " << j;
      EXPECT_EQ(bits(row[9]), bits(clearance[j].get<double>())) << "slot " << k << " sample " << j;
      EXPECT_EQ(bits(row[10]), bits(body[j].get<double>())) << "slot " << k << " sample " << j;
    }
    // The path's smallest clearances are at most those at its samples (the body's also between them).
    if (slot["sample_count"].get<int>() > 0) {
      const Json& verdict = slot["verdict"];
      for (std::size_t j = 0; j < samples.size(); ++j) {
        EXPECT_LE(verdict["min_clearance"].get<double>(), clearance[j].get<double>());
        EXPECT_LE(verdict["min_body_clearance"].get<double>(), body[j].get<double>());
      }
    }
    // The time runs on to the path's travel time, stopped at both ends.
    EXPECT_EQ(t.back().get<double>(), slot["travel_time"].get<double>()) << "slot " << k;
    EXPECT_EQ(v[0].get<double>(), 0.0);
    EXPECT_EQ(v.back().get<double>(), 0.0);
    // A path with samples ends at its own length; s never runs backwards.
    EXPECT_EQ(s[0].get<double>(), 0.0);
    if (slot["sample_count"].get<int>() > 0) {
      EXPECT_NEAR(s.back().get<double>(), slot["length"].get<double>(), 1e-9) << "slot " << k;
    }
    for (std::size_t j = 1; j < s.size(); ++j) EXPECT_GE(s[j].get<double>(), s[j - 1].get<double>());
  }
  EXPECT_EQ(at, paths.size());

  const std::vector<Cells> tracks = read_csv(dir_ / "tracks.csv", header);
  EXPECT_EQ(std::count(header.begin(), header.end(), ','), 22);
  at = 0;
  bool earlier_refused = false;
  for (const Json& model : json_["tracks"]["models"]) {
    const int m = model["model"].get<int>();
    const int nk = model["Nk"].get<int>();
    // Neither lists a refused model nor those after it, whose tables hold an older path.
    earlier_refused = earlier_refused || nk < 0 || nk >= 3000;
    EXPECT_EQ(model["current"].get<bool>(), !earlier_refused) << "model " << m;
    if (earlier_refused) {
      EXPECT_TRUE(model["reference_track"].empty()) << "model " << m;
      continue;
    }
    for (int j = 0; j <= nk; ++j, ++at) {
      ASSERT_LT(at, tracks.size());
      const Cells& row = tracks[at];
      ASSERT_EQ(row.size(), 23u);
      ASSERT_EQ(row[0], std::to_string(m));
      ASSERT_EQ(row[1], std::to_string(j));
      std::size_t c = 2;
      for (const char* table : {"reference_track", "vehicle_track", "wheel_track", "track_deviation"}) {
        for (const Json& v : model[table][j]) {
          EXPECT_EQ(bits(row[c]), bits(v.get<double>())) << table << " model " << m << " row " << j;
          ++c;
        }
      }
      EXPECT_EQ(c, row.size());
    }
  }
  EXPECT_EQ(at, tracks.size());
  EXPECT_EQ(tracks.empty(), earlier_refused && json_["tracks"]["models"][0]["Nk"].get<int>() >= 3000);

  // The models along the run path: a built one's own tables, row j at sample j; else the same as above.
  if (!json_.contains("run_path_tracks")) {
    EXPECT_EQ(read_file(dir_ / "run_tracks.csv"), read_file(dir_ / "tracks.csv"));
    return;
  }
  const Json& run = json_["run_path_tracks"];
  const int slot = run["path"].get<int>();
  ASSERT_EQ(slot, json_["run_path"].get<int>());
  const int rows = json_["paths"][static_cast<std::size_t>(slot)]["sample_count"].get<int>() + 1;
  const std::vector<Cells> run_rows = read_csv(dir_ / "run_tracks.csv", header);
  ASSERT_EQ(run_rows.size(), static_cast<std::size_t>(3 * rows));
  at = 0;
  for (const Json& model : run["models"]) {
    ASSERT_EQ(model["rows"].get<int>(), rows);
    for (int j = 0; j < rows; ++j, ++at) {
      const Cells& row = run_rows[at];
      ASSERT_EQ(row.size(), 23u);
      ASSERT_EQ(row[1], std::to_string(j));
      std::size_t c = 2;
      for (const char* table : {"reference_track", "vehicle_track", "wheel_track", "track_deviation"}) {
        for (const Json& v : model[table][j]) EXPECT_EQ(bits(row[c++]), bits(v.get<double>())) << table << j;
      }
    }
    // The reference is the path itself.
    const Json& first = json_["paths"][static_cast<std::size_t>(slot)]["samples"][rows - 1];
    EXPECT_EQ(bits(model["reference_track"][rows - 1][2].get<double>()), bits(first[0].get<double>()));
  }
}

// The default scene at start, with Pf confirmed and the AGV a few steps along, and with a second path
// built from the direct pair S F and a third one started.
INSTANTIATE_TEST_SUITE_P(Scenes, CsvExports,
                         ::testing::Values(std::string("A"), "\\r\\rAsssss", "\\r\\rTS F\\rc",
                                           "\\rYYYYYXXXXR\\rA",
                                           // built paths: arcs along obstacles, a self tangent, a cusp
                                           "\\r\\rTS 2\\ry2 2\\ry2 F\\rycS 3\\r   y3 F\\ryf",
                                           // Pf 60 m off: every model's plan is refused
                                           "\\r" + std::string(300, 'X') + "\\rA"));

}  // namespace
}  // namespace agv
