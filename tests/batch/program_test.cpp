// agvsim-batch as a user runs it: the same bytes whatever the jobs or shards, rows that agree with the
// runner replaying F2 on their written scenes, bad variants as rows, bad command lines refused unwritten.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "batch/rows_csv.h"
#include "tests/support/files.h"
#include "tests/support/xml_check.h"

namespace agv::batch {
namespace {

using agv::testing::fresh_test_directory;
using agv::testing::read_file;
using agv::testing::run_program;
using agv::testing::RunResult;
using agv::testing::write_file;
namespace fs = std::filesystem;

const std::string SEVEN = std::string(AGVSIM_EXAMPLES) + "/seven-obstacles.agvsim.json";
const std::string DEFAULT = std::string(AGVSIM_EXAMPLES) + "/default.agvsim.json";
const std::string TUGGER = std::string(AGVSIM_EXAMPLES) + "/../vehicles/tugger.vehicle.json";

RunResult batch(const fs::path& dir, std::vector<std::string> args) {
  return run_program(AGVSIM_BATCH_PATH, args, (dir / "stderr.txt").string());
}

// The first eleven entries are the scene and the settings of the run, the rest name the outputs.
// Callers cut the list with resize(11) and add their own outputs, so a new setting must go before
// --csv and change that number in each of them.
std::vector<std::string> run_args(const fs::path& out, const std::string& extra_jobs) {
  return {SEVEN,
          "--variants",
          "12",
          "--seed",
          "5",
          "--jitter-obstacles",
          "0.3,8",
          "--jitter-poses",
          "0.2,3",
          "--jobs",
          extra_jobs,
          "--csv",
          (out / "rows.csv").string(),
          "--json",
          (out / "summary.json").string(),
          "--svg",
          (out / "summary.svg").string()};
}

// EXPECT, since ASSERT cannot be used in a function that returns a value. A text that fails to
// parse is therefore reported and the rows returned as they stand, so callers check the size
// before they index.
std::vector<VariantRow> rows_of(const fs::path& csv) {
  std::vector<VariantRow> rows;
  Refusal error;
  EXPECT_TRUE(parse_csv(read_file(csv), rows, error)) << error.message;
  return rows;
}

// The one-job run is the reference. A four-job run and a merge of three shards must match it byte
// for byte, then a single variant and incomplete merges are tried on the same files.
TEST(BatchProgram, SameBytesForAnyJobsAndForMergedShards) {
  const fs::path dir = fresh_test_directory("agvsim-batch");
  for (const char* sub : {"one", "four", "merged"}) fs::create_directories(dir / sub);
  RunResult r = batch(dir, run_args(dir / "one", "1"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");  // no progress bar when stderr is not a terminal
  r = batch(dir, run_args(dir / "four", "4"));
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> shards;
  // Each shard takes a block of consecutive numbers: 1 to 4, 5 to 8 and 9 to 12. The ranges in the
  // messages checked further down follow from this split.
  for (int k = 1; k <= 3; ++k) {
    const std::string csv = (dir / ("shard" + std::to_string(k) + ".csv")).string();
    std::vector<std::string> args = run_args(dir, "2");
    // Cuts the three outputs, so that a shard writes just its own CSV.
    args.resize(11);
    args.insert(args.end(), {"--shard", std::to_string(k) + "/3", "--csv", csv});
    r = batch(dir, args);
    ASSERT_EQ(r.status, 0) << r.err;
    shards.push_back(csv);
  }
  // Given in another order: merged by variant.
  r = batch(
      dir, {shards[2], shards[0], shards[1], "--merge", "--csv", (dir / "merged/rows.csv").string(), "--json",
            (dir / "merged/summary.json").string(), "--svg", (dir / "merged/summary.svg").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  // The merge is given nothing but the shards' CSVs, so its JSON and SVG can match only if the
  // rows carry the figures they need in full.
  for (const char* file : {"rows.csv", "summary.json", "summary.svg"}) {
    const std::string whole = read_file(dir / "one" / file);
    EXPECT_EQ(whole, read_file(dir / "four" / file)) << file;
    EXPECT_EQ(whole, read_file(dir / "merged" / file)) << file;
  }
  const std::vector<VariantRow> rows = rows_of(dir / "one/rows.csv");
  ASSERT_EQ(rows.size(), 12u);
  EXPECT_EQ(rows_of(shards[0]).size(), 4u);
  const auto svg = agv::testing::parse_xml(read_file(dir / "one/summary.svg"));
  EXPECT_TRUE(svg.well_formed);
  ASSERT_FALSE(svg.texts.empty());
  EXPECT_EQ(svg.texts[0].rfind("12 variants, ", 0), 0u) << svg.texts[0];
  const auto summary = nlohmann::json::parse(read_file(dir / "one/summary.json"));
  EXPECT_EQ(summary["variants"], 12);

  // Any variant alone gives its row of the whole run.
  std::vector<std::string> args = run_args(dir, "1");
  args.resize(11);
  // With --csv - the table goes to standard output. Variant 7 is rows[6], and its row must not
  // depend on the other variants having run.
  args.insert(args.end(), {"--only", "7", "--csv", "-"});
  r = batch(dir, args);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, std::string(csv_header()) + "\n" + csv_row(rows[6]));

  // A missing or doubled shard is refused, and nothing written.
  r = batch(dir, {shards[0], shards[2], "--merge", "--csv", (dir / "bad.csv").string()});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("variants 5 to 8 are missing"), std::string::npos) << r.err;
  // Two copies of shard 1 cover variants 1 to 4 twice; this is reported as such, not as missing
  // numbers.
  r = batch(dir, {shards[0], shards[0], "--merge", "--csv", (dir / "bad.csv").string()});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("given twice"), std::string::npos) << r.err;
  // The last shard lost is seen only against the run's size; with it, the merge is the whole run's.
  r = batch(dir, {shards[0], shards[1], "--merge", "--variants", "12", "--csv", (dir / "bad.csv").string()});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("variants 9 to 12 are missing"), std::string::npos) << r.err;
  // The opposite error: twelve rows against a stated size of 8, and the message names the first
  // number beyond it.
  r = batch(dir, {shards[0], shards[1], shards[2], "--merge", "--variants", "8", "--csv",
                  (dir / "bad.csv").string()});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("variant 9 is beyond --variants 8"), std::string::npos) << r.err;
  // All four refused merges name this one file, so a single check covers them.
  EXPECT_FALSE(fs::exists(dir / "bad.csv"));
  r = batch(dir, {shards[1], shards[0], shards[2], "--merge", "--variants", "12", "--csv",
                  (dir / "merged/sized.csv").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir / "one/rows.csv"), read_file(dir / "merged/sized.csv"));
}

// Nine variants are written as scene files and three are replayed through the runner; the CSV row,
// the scene's stored path and the runner's state must agree exactly.
TEST(BatchProgram, RowsAgreeWithTheRunnerOnTheirWrittenScenes) {
  const fs::path dir = fresh_test_directory("agvsim-batch");
  fs::create_directories(dir / "scenes");
  const RunResult r =
      batch(dir, {SEVEN, "--variants", "9", "--seed", "11", "--jitter-obstacles", "0.4,10", "--csv",
                  (dir / "rows.csv").string(), "--write-scenes", (dir / "scenes").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<VariantRow> rows = rows_of(dir / "rows.csv");
  ASSERT_EQ(rows.size(), 9u);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "scenes"), fs::directory_iterator{}), 9);
  // The first, the middle and the last; numbers start at 1, so variant v is rows[v - 1].
  for (long v : {1L, 5L, 9L}) {
    const VariantRow& row = rows[static_cast<std::size_t>(v - 1)];
    char name[64];
    // Six digits with leading zeros, so variant 5 is variant-000005.agvsim.json.
    std::snprintf(name, sizeof name, "variant-%06ld.agvsim.json", v);
    const fs::path scene = dir / "scenes" / name;
    // The route is stored in the scene as its one path, and F2 on the loaded scene finds it again.
    const auto doc = nlohmann::json::parse(read_file(scene));
    // A precondition of the comparisons below: with this seed and jitter the three variants have
    // routes. Another seed may need other variants.
    ASSERT_EQ(row.status, "ok") << v;
    ASSERT_EQ(doc["paths"].size(), 1u);
    EXPECT_EQ(doc["paths"][0]["length"].get<double>(), row.length);
    // The doubled backslash is C++ escaping; the runner gets \<F2> as one argument.
    const RunResult run =
        run_program(AGVSIM_RUN_PATH, {"--scene", scene.string(), "--keys", "\\<F2>", "--json", "-"},
                    (dir / "run.err").string());
    ASSERT_EQ(run.status, 0) << run.err;
    const auto state = nlohmann::json::parse(run.out);
    EXPECT_TRUE(state["route"]["found"].get<bool>());
    // Exact equality, not a tolerance: both programs must reach the same double, and both outputs
    // must write it with enough digits to read back unchanged.
    EXPECT_EQ(state["route"]["length"].get<double>(), row.length) << v;
    EXPECT_EQ(state["route"]["travel_time"].get<double>(), row.travel_time) << v;
    EXPECT_GT(row.travel_time, row.length / 1.0) << v;  // never faster than the default top speed
    EXPECT_EQ(static_cast<int>(state["route"]["steps"].size()), row.steps) << v;
    // The verdict's figures, as the runner exports the route's.
    const auto& verdict = state["route"]["verdict"];
    EXPECT_TRUE(verdict["feasible"].get<bool>()) << v;
    EXPECT_EQ(verdict["max_curvature"].get<double>(), row.max_curvature) << v;
    EXPECT_EQ(verdict["min_clearance"].get<double>(), row.min_clearance) << v;
    EXPECT_EQ(verdict["min_body_clearance"].get<double>(), row.min_body_clearance) << v;
  }
}

// A scene whose collision-free routes all run the drawn AGV's body into obstacle 1: a row of its own,
// with the window's notice as the reason, and no failure to evaluate.
TEST(BatchProgram, AVariantWithoutAFeasibleRouteIsARow) {
  const fs::path dir = fresh_test_directory("agvsim-batch");
  // Written out in full, since the outcome hangs on these exact poses: a small change may open a
  // route that the body clears.
  const nlohmann::json doc = {
      {"format", "agvsim-scene"},
      {"version", 1},
      {"start", {{"x", -0.5070137250651046}, {"y", 2.9829166685061548}, {"heading", 2.744907722209144}}},
      {"final", {{"x", -1.055174523022239}, {"y", -1.902182770223881}, {"heading", -0.0823574726430083}}},
      {"final_confirmed", true},
      {"obstacles",
       {{{"shape", 1}, {"x", -2.118749229994666}, {"y", 4.022181933825717}, {"heading", 2.377948428106025}},
        {{"shape", 5},
         {"x", 2.4164402985841846},
         {"y", 5.129814447718848},
         {"heading", 2.1480285911578956}}}},
      {"paths", nlohmann::json::array()},
      {"view", {{"zoom", 0.1}, {"pan", {0.0, 0.0}}}}};
  write_file(dir / "body.json", doc.dump());
  // The default scene comes second to show that the first one's outcome neither stops the run nor
  // affects the next row. Without --variants, each scene file becomes one row in the order given.
  const RunResult r = batch(dir, {(dir / "body.json").string(), DEFAULT, "--csv", "-"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<VariantRow> rows;
  Refusal error;
  ASSERT_TRUE(parse_csv(r.out, rows, error)) << error.message << r.out;
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].status, "no_feasible_route");
  EXPECT_EQ(rows[0].reason, "No feasible route: every route passes 0.00 m from obstacle 1 with the body");
  EXPECT_FALSE(rows[0].has_route);
  EXPECT_EQ(rows[1].status, "ok");
  EXPECT_GT(rows[1].min_body_clearance, 0.0);
  EXPECT_GE(rows[1].min_clearance, 0.695 - 0.005);
}

// --vehicle plans every variant, and every scene file given, for the file's profile, which their written
// scenes carry: replayed by the runner they give their rows again.
TEST(BatchProgram, TheVehicleFileIsEveryVariantsProfile) {
  const fs::path dir = fresh_test_directory("agvsim-batch");
  const nlohmann::json profile = nlohmann::json::parse(read_file(TUGGER));
  for (const char* sub : {"variants", "files"}) fs::create_directories(dir / sub);
  // Both ways of naming work are tried, jittered variants of one scene and a list of files, with
  // the same vehicle file.
  RunResult r = batch(
      dir, {DEFAULT, "--variants", "3", "--seed", "2", "--jitter-obstacles", "0.3,5", "--vehicle", TUGGER,
            "--csv", (dir / "variants.csv").string(), "--write-scenes", (dir / "variants").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  r = batch(dir, {DEFAULT, SEVEN, "--vehicle", TUGGER, "--csv", (dir / "files.csv").string(),
                  "--write-scenes", (dir / "files").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  // Each name is both a CSV and a directory of scenes, so one loop can pair row and file by
  // variant number.
  for (const char* sub : {"variants", "files"}) {
    const std::vector<VariantRow> rows = rows_of(dir / (std::string(sub) + ".csv"));
    ASSERT_FALSE(rows.empty());
    for (const VariantRow& row : rows) {
      SCOPED_TRACE(std::string(sub) + " " + std::to_string(row.variant));
      char name[64];
      std::snprintf(name, sizeof name, "variant-%06ld.agvsim.json", row.variant);
      const fs::path scene = dir / sub / name;
      // Compared as parsed values, so spacing and the order of members do not matter.
      EXPECT_EQ(nlohmann::json::parse(read_file(scene))["vehicle"], profile);
      const RunResult run =
          run_program(AGVSIM_RUN_PATH, {"--scene", scene.string(), "--keys", "\\<F2>", "--json", "-"},
                      (dir / "run.err").string());
      ASSERT_EQ(run.status, 0) << run.err;
      const auto state = nlohmann::json::parse(run.out);
      EXPECT_EQ(state["vehicle"], profile);
      // This figure goes with the tugger file: if its profile changes, this line may have to
      // follow.
      EXPECT_EQ(state["free_space_path"]["radius"], 1.5);
      // A variant without a route is accepted here too, as long as the runner finds none either;
      // the length is compared only where there is one.
      EXPECT_EQ(state["route"]["found"].get<bool>(), row.status == "ok") << row.status;
      if (row.status == "ok") {
        EXPECT_EQ(state["route"]["length"].get<double>(), row.length);
      }
    }
  }
}

TEST(BatchProgram, BadVariantsAreRowsAndTheStatusSaysSo) {
  const fs::path dir = fresh_test_directory("agvsim-batch");
  auto walled = nlohmann::json::parse(read_file(DEFAULT));
  walled["final"] = {{"x", -4.0}, {"y", -2.2}, {"heading", 0.0}};  // inside obstacle 1
  walled["paths"] = nlohmann::json::array();
  write_file(dir / "walled.json", walled.dump());
  // A list of scene files: a routeless one, a good one, a missing one.
  RunResult r =
      batch(dir, {(dir / "walled.json").string(), DEFAULT, (dir / "missing.json").string(), "--csv", "-"});
  // 3 means the run finished and wrote its rows but could not evaluate some scene; 2 elsewhere in
  // these tests means the batch command was refused and nothing written.
  EXPECT_EQ(r.status, 3) << r.err;  // one could not be evaluated
  std::vector<VariantRow> rows;
  Refusal error;
  ASSERT_TRUE(parse_csv(r.out, rows, error)) << error.message << r.out;
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].status, "no_route");
  EXPECT_EQ(rows[0].reason, "No collision-free route: Pf lies inside the limit contour of obstacle 1");
  EXPECT_EQ(rows[1].status, "ok");
  // The missing file keeps its place as the third row instead of ending the run.
  EXPECT_EQ(rows[2].status, "error");
  // Routeless variants alone are no failure to evaluate.
  r = batch(dir, {(dir / "walled.json").string(), "--csv", "-"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Variants moved beyond what the loader takes are refused, each a row naming the member.
  // Their written scenes are the documents refused, which the runner refuses for the same reason.
  fs::create_directories(dir / "scenes");
  // Moves of up to 5000 m with no turn, so a position is what goes out of range. The test needs
  // one such obstacle in each variant, which a smaller jitter might not give.
  r = batch(dir, {DEFAULT, "--variants", "3", "--jitter-obstacles", "5000,0", "--csv", "-", "--write-scenes",
                  (dir / "scenes").string()});
  EXPECT_EQ(r.status, 3);
  // rows still holds three entries from the first run; without this, the count of three below
  // could be met by them.
  rows.clear();
  ASSERT_TRUE(parse_csv(r.out, rows, error)) << error.message;
  ASSERT_EQ(rows.size(), 3u);
  for (const VariantRow& row : rows) {
    EXPECT_EQ(row.status, "refused");
    EXPECT_EQ(row.reason.rfind("/obstacles/", 0), 0u) << row.reason;
  }
  // Variant 2 is rows[1]; the runner, given its written scene, must print the same reason in its
  // own message.
  const RunResult run =
      run_program(AGVSIM_RUN_PATH, {"--scene", (dir / "scenes/variant-000002.agvsim.json").string()},
                  (dir / "run.err").string());
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find(rows[1].reason), std::string::npos) << run.err;
  // A scene file that cannot be read has no scene to write.
  fs::create_directories(dir / "listed");
  r = batch(dir, {DEFAULT, (dir / "missing.json").string(), "--csv", "-", "--write-scenes",
                  (dir / "listed").string()});
  EXPECT_EQ(r.status, 3);
  // Scenes are numbered by place in the list, not by how many were written, so the unreadable
  // second file leaves number 2 unused.
  EXPECT_TRUE(fs::exists(dir / "listed/variant-000001.agvsim.json"));
  EXPECT_FALSE(fs::exists(dir / "listed/variant-000002.agvsim.json"));
}

// Every case must stop before any output is touched. kept.csv exists beforehand and must keep its
// content, since opening it for writing would empty it; new.json must not appear at all.
TEST(BatchProgram, BadCommandLinesAndBaseScenesAreRefusedUnwritten) {
  const fs::path dir = fresh_test_directory("agvsim-batch");
  write_file(dir / "bad.json", "{\"format\": \"agvsim-scene\", \"version\": 1}");
  write_file(dir / "kept.csv", "old");
  write_file(dir / "vehicle.json", "{\"clearance\": 0}");
  const std::string vehicle = (dir / "vehicle.json").string();
  const std::string csv = (dir / "kept.csv").string();
  const std::string json = (dir / "new.json").string();
  // says is a fragment of the expected message, naming the option or file at fault. In the --merge
  // cases the roles change: kept.csv is the input and new.json the CSV to be written.
  struct Case {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{(dir / "bad.json").string(), "--variants", "5", "--csv", csv, "--json", json}, "refused"},
      {{(dir / "none.json").string(), "--variants", "5", "--csv", csv, "--json", json}, "none.json"},
      {{DEFAULT, "--variants", "0", "--csv", csv, "--json", json}, "--variants"},
      {{DEFAULT, "--variants", "5", "--jitter-obstacles", "0.2", "--csv", csv, "--json", json},
       "METRES,DEGREES"},
      {{DEFAULT, "--variants", "5", "--jitter-poses", "-1,2", "--csv", csv, "--json", json},
       "METRES,DEGREES"},
      {{DEFAULT, "--variants", "5", "--shard", "4/3", "--csv", csv, "--json", json}, "K/N"},
      {{DEFAULT, "--variants", "2", "--shard", "1/3", "--csv", csv, "--json", json}, "more shards"},
      {{DEFAULT, "--variants", "5", "--only", "6", "--csv", csv, "--json", json}, "--only"},
      {{DEFAULT, "--variants", "5", "--jobs", "0", "--csv", csv, "--json", json}, "--jobs"},
      {{DEFAULT, "--seed", "3", "--csv", csv, "--json", json}, "needs --variants"},
      {{DEFAULT, DEFAULT, "--variants", "5", "--csv", csv, "--json", json}, "one scene"},
      {{DEFAULT, "--variants", "5", "--json", json}, "--csv"},
      {{csv, "--merge", "--seed", "5", "--csv", json}, "--merge"},
      {{csv, "--merge", "--variants", "0", "--csv", json}, "--variants"},
      {{DEFAULT, "--variants", "5", "--write-scenes", (dir / "nodir").string(), "--csv", csv},
       "existing directory"},
      {{DEFAULT, "--variants", "5", "--csv", (dir / "nodir/x.csv").string(), "--json", json}, "nodir"},
      {{DEFAULT, "--variants", "5", "--vehicle", vehicle, "--csv", csv, "--json", json},
       "--vehicle: '" + vehicle + "': /clearance: outside 0.1 to 2"},
      {{DEFAULT, "--vehicle", (dir / "none.json").string(), "--csv", csv, "--json", json}, "none.json"},
      {{csv, "--merge", "--vehicle", vehicle, "--csv", json}, "--merge"},
  };
  for (const Case& c : cases) {
    const RunResult r = batch(dir, c.args);
    EXPECT_EQ(r.status, 2) << c.says;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(read_file(dir / "kept.csv"), "old") << c.says;
    EXPECT_FALSE(fs::exists(json)) << c.says;
  }
  const RunResult v = batch(dir, {"--version"});
  EXPECT_EQ(v.status, 0);
  // The prefix ends in a space and leaves the version itself open, so a new release does not break
  // the test.
  EXPECT_EQ(v.out.rfind("agvsim-batch ", 0), 0u) << v.out;
}

}  // namespace
}  // namespace agv::batch
