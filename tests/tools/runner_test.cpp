// The headless runner as a user calls it: options, exit status, outputs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "planning/collision.h"
#include "tests/support/files.h"
#include "tests/support/scene_fixture.h"
#include "tests/support/xml_check.h"

namespace agv {
namespace {

namespace fs = std::filesystem;

using testing::RunResult;

class Runner : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = testing::fresh_test_directory("agvsim-runner-test"); }
  void TearDown() override { fs::remove_all(dir_); }

  std::string file(const std::string& name) const { return (dir_ / name).string(); }

  RunResult run(const std::vector<std::string>& args) const {
    return testing::run_program(AGVSIM_RUN_PATH, args, file("stderr"));
  }

  static std::string read(const std::string& path) { return testing::read_file(path); }

  fs::path dir_;
};

TEST_F(Runner, KeyTPrintsTheDocumentedJson) {
  const RunResult r = run({"--keys", "T", "--json", "-"});
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["mode"], "T");
  EXPECT_EQ(j["pose_step"], 0);
  EXPECT_EQ(j["obstacle_step"], 0);
  EXPECT_EQ(j["tangent_state"], 0);
  EXPECT_EQ(j["poses_fixed"], "P");
  EXPECT_EQ(j["obstacles_done"], "O");
  EXPECT_EQ(j["obstacle_count"], 3);
  EXPECT_EQ(j["path_number"], 1);
  EXPECT_EQ(j["current_path"], 1);
  EXPECT_EQ(j["chain_step"], 0);
  EXPECT_EQ(j["candidate_index"], 0);
  EXPECT_EQ(j["run_path"], 0);
  EXPECT_EQ(j["run_sample"], 0);
  EXPECT_EQ(j["entry_line"]["text"], "");
  EXPECT_EQ(j["entry_line"]["cursor"], 0);
  EXPECT_EQ(j["view"]["zoom"], 0.1);
  EXPECT_EQ(j["frames"], 2);  // the opening frame and the one after T
  ASSERT_EQ(j["paths"].size(), 2u);
  EXPECT_EQ(j["paths"][1]["slot"], 1);
  EXPECT_EQ(j["paths"][1]["steps"].size(), 1u);
  // Doubles read back exactly: compare with the same scene built here.
  testing::Scene s;
  s.type("T");
  const AppState& a = s.app();
  EXPECT_EQ(j["P0"][2].get<double>(), a.scene().P0.theta);
  EXPECT_EQ(j["free_space_path"]["total_length"].get<double>(), a.scene().free_path.total_length);
  EXPECT_EQ(j["free_space_path"]["count"][0][3], a.scene().free_steps.count[0][3]);
  EXPECT_EQ(j["free_space_path"]["step"][1][0].get<double>(), a.scene().free_steps.step[1][0]);
  EXPECT_EQ(j["console"], s.console().text());
  EXPECT_EQ(j["status"], "");  // no notice
  // The self tangents of the default inverted T in slot 2 are listed.
  bool self_tangents = false;
  for (const auto& t : j["tangents"]) {
    if (t["first"] == 2 && t["second"] == 2) {
      self_tangents = t["candidates"].size() == static_cast<std::size_t>(a.scene().tangents.at(2, 2).count);
    }
  }
  EXPECT_TRUE(self_tangents);
  EXPECT_FALSE(j.contains("world"));
  EXPECT_FALSE(j.contains("tracks"));
}

TEST_F(Runner, ReplaysTheSameCodeAsTheWindow) {
  const std::string keys = "TS 1\\n y1 F\\nyfss";
  const RunResult r = run({"--keys", keys, "--json", file("state.json"), "--samples", "--world", "--tracks"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  const nlohmann::json j = nlohmann::json::parse(read(file("state.json")));
  testing::Scene s;
  s.type("TS 1\n y1 F\nyfss");
  const AppState& a = s.app();
  EXPECT_EQ(j["mode"], "A");
  EXPECT_EQ(j["run_sample"], a.session.ui.run_sample);
  const PathSlot& p = a.scene().paths[1];
  const auto& jp = j["paths"][1];
  EXPECT_EQ(jp["sample_count"], p.sample_count);
  EXPECT_EQ(jp["length"].get<double>(), p.length);
  EXPECT_EQ(jp["chain_length"], 1);
  ASSERT_EQ(jp["steps"].size(), 3u);  // two steps and the closing arc's entry
  EXPECT_EQ(jp["steps"][2]["arc_samples"], p.steps[2].arc_samples);
  ASSERT_EQ(jp["samples"].size(), static_cast<std::size_t>(p.sample_count + 1));
  for (int i = 0; i <= p.sample_count; ++i) {
    ASSERT_EQ(jp["samples"][i][0].get<double>(), p.samples[i].x) << i;
    ASSERT_EQ(jp["samples"][i][2].get<double>(), p.samples[i].heading) << i;
  }
  bool frame_listed = false;
  for (const auto& w : j["world"]) {
    if (w["slot"] == FRAME_SLOT) {
      frame_listed =
          w["count"] == a.scene().world.slots[FRAME_SLOT].contour.count &&
          w["points"].size() == static_cast<std::size_t>(a.scene().world.slots[FRAME_SLOT].contour.count + 1);
    }
  }
  EXPECT_TRUE(frame_listed);
  const auto& model1 = j["tracks"]["models"][0];
  EXPECT_EQ(model1["Nk"], a.scene().free_steps.count[0][3]);
  EXPECT_EQ(model1["reference_track"].size(), static_cast<std::size_t>(a.scene().free_steps.count[0][3] + 1));
}

TEST_F(Runner, EscInModeAEndsTheReplay) {
  const RunResult r = run({"--keys", "A\\eT", "--json", "-"});
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["mode"], "A");
  EXPECT_EQ(j["frames"], 2);
}

TEST_F(Runner, KeysFromStringsAndFilesInTheirOrder) {
  {
    std::ofstream f(file("keys.txt"));
    f << "S 1\\n\n y\n";  // the raw line breaks only lay the file out
  }
  const RunResult r = run(
      {"--keys", "T", "--keys-file", file("keys.txt"), "--keys", "1", "--console-key", "q", "--json", "-"});
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["tangent_state"], 0);
  EXPECT_EQ(j["chain_step"], 1);
  EXPECT_EQ(j["entry_line"]["text"], "1");
  const std::string console = j["console"];
  EXPECT_EQ(console.substr(console.size() - 2), " q");
}

TEST_F(Runner, SpecialKeysAreIgnoredWithoutAFrame) {
  const RunResult r = run({"--keys", "\\<F5>\\<Up>\\<F12>", "--json", "-"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(nlohmann::json::parse(r.out)["frames"], 1);
}

// F2 in mode 'T' reaches the route search; the JSON gives its chain and each listed path's mark.
TEST_F(Runner, RouteAndCollisionMarksInTheJson) {
  const RunResult r = run({"--keys", "\\r\\rT\\<F2>", "--json", "-", "--world"});
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["frames"], 5);
  EXPECT_EQ(j["tangent_state"], 2);
  const nlohmann::json& route = j["route"];
  EXPECT_TRUE(route["found"].get<bool>());
  ASSERT_FALSE(route["steps"].empty());
  EXPECT_EQ(route["steps"].front()["first_slot"], START_CIRCLES_SLOT);
  EXPECT_EQ(route["steps"].back()["second_slot"], FINAL_CIRCLES_SLOT);
  const nlohmann::json& path = j["paths"][1];
  EXPECT_EQ(route["length"].get<double>(), path["length"].get<double>());
  EXPECT_EQ(path["chain_length"].get<int>() + 1, static_cast<int>(route["steps"].size()));
  // The default free-space path crosses obstacle 3; the route does not.
  EXPECT_TRUE(j["paths"][0]["collides"].get<bool>());
  EXPECT_FALSE(path["collides"].get<bool>());
  // The verdicts agree with the marks: the free-space path fails on its point's and its body's clearance
  // (the point at obstacle 3, the body first at obstacle 1); the route's verdict is that of the path it was
  // stored as.
  const nlohmann::json& free_verdict = j["free_space_path"]["verdict"];
  EXPECT_EQ(free_verdict, j["paths"][0]["verdict"]);
  EXPECT_FALSE(free_verdict["feasible"].get<bool>());
  EXPECT_LT(free_verdict["min_clearance"].get<double>(), 0.695);
  EXPECT_EQ(free_verdict["min_body_clearance"].get<double>(), 0.0);
  int failed = 0;
  for (const auto& reason : free_verdict["reasons"]) {
    if (reason["kind"] != "clearance" && reason["kind"] != "body") continue;
    ++failed;
    EXPECT_EQ(reason["slot"], reason["kind"] == "clearance" ? 3 : 1) << reason;
    EXPECT_GT(reason["s"].get<double>(), 0.0) << reason;
  }
  EXPECT_EQ(failed, 2);
  EXPECT_EQ(route["verdict"], path["verdict"]);
  EXPECT_GE(path["verdict"]["min_clearance"].get<double>(), 0.695 - CLEARANCE_TOLERANCE);
  EXPECT_TRUE(j["shortest_forward_path"]["verdict"].is_object());
  // --world gives the outlines as drawn, closed, for the placed obstacles and the wall only.
  int outlines = 0;
  for (const auto& w : j["world"]) {
    if (!w.contains("outline")) continue;
    ++outlines;
    const nlohmann::json& o = w["outline"];
    ASSERT_GE(o.size(), 4u) << w["slot"];
    // Closed as drawn: the last entry repeats the first up to rounding.
    for (int c = 0; c < 2; ++c) EXPECT_NEAR(o.front()[c].get<double>(), o.back()[c].get<double>(), 1e-6);
  }
  EXPECT_EQ(outlines, j["obstacle_count"].get<int>() + 1);
}

TEST_F(Runner, PicturesOfTheLastFrame) {
  const RunResult r = run({"--keys", "TS 1\\n", "--svg", file("f.svg"), "--png", file("f.png")});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string svg = read(file("f.svg"));
  EXPECT_NE(svg.find("<svg"), std::string::npos);
  EXPECT_NE(svg.find("Hit SP Key to Change Red Line Successively"), std::string::npos);  // state 1 prompt
  const std::string png = read(file("f.png"));
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  // Nothing but the two pictures (and the run helper's stderr capture) is left: no temporary of the
  // writer survives the commit.
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"f.png", "f.svg", "stderr"}));
}

// Bytes without a glyph typed into the entry line: the pictures show the placeholder, the SVG stays
// well-formed UTF-8, and the same keys give the same bytes every time.
TEST_F(Runner, BytesWithoutAGlyphGiveCleanPictures) {
  struct Case {
    const char* name;
    const char* keys;
  };
  const Case cases[] = {
      {"T and 0x80", "T\\x80"},
      {"seventeen ordinary keys", "\\b\\rT\\r\\tSXm\\r\"F2\\r5ry3"},
      {"Tab and DEL", "T\\t \\x7f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string first_png;
    std::string first_svg;
    for (int round = 0; round < 2; ++round) {
      const RunResult r = run({"--keys", c.keys, "--svg", file("f.svg"), "--png", file("f.png")});
      ASSERT_EQ(r.status, 0) << r.err;
      const std::string svg = read(file("f.svg"));
      const std::string png = read(file("f.png"));
      const testing::ParsedXml parsed = testing::parse_xml(svg);
      EXPECT_TRUE(parsed.well_formed);
      bool entry_shown = false;
      for (const std::string& t : parsed.texts) entry_shown = entry_shown || t.find('?') != std::string::npos;
      EXPECT_TRUE(entry_shown) << "the placeholder of the typed byte";
      if (round == 0) {
        first_png = png;
        first_svg = svg;
      } else {
        EXPECT_EQ(png, first_png);
        EXPECT_EQ(svg, first_svg);
      }
    }
  }
}

// Only the written frame is drawn unless --draw-all; the picture and the frame count are the same.
TEST_F(Runner, DrawAllGivesTheSamePictureAndFrameCount) {
  const std::string keys = "\\r\\rTS 1\\n y1 F\\ny\\<F3>zz\\<Left>";
  const RunResult lazy = run({"--keys", keys, "--json", file("lazy.json"), "--svg", file("lazy.svg")});
  const RunResult all =
      run({"--keys", keys, "--json", file("all.json"), "--svg", file("all.svg"), "--draw-all"});
  ASSERT_EQ(lazy.status, 0) << lazy.err;
  ASSERT_EQ(all.status, 0) << all.err;
  EXPECT_EQ(read(file("lazy.svg")), read(file("all.svg")));
  const nlohmann::json a = nlohmann::json::parse(read(file("lazy.json")));
  const nlohmann::json b = nlohmann::json::parse(read(file("all.json")));
  EXPECT_EQ(a["frames"], b["frames"]);
  EXPECT_EQ(a["frames"], 15);  // the opening frame and every key but the last four
}

TEST_F(Runner, BadArgumentsExitWithStatusTwoAndWriteNothing) {
  struct Case {
    const char* name;
    std::vector<std::string> args;  // a JSON output is requested after them unless the option dangles
    const char* message;
    bool with_json;
  };
  const std::vector<Case> cases = {
      {"unknown option", {"--bogus"}, "--bogus", true},
      {"stray argument", {"extra"}, "extra", true},
      {"option without its value", {"--keys"}, "--keys", false},
      {"unreadable key file", {"--keys-file", "/nonexistent/keys.txt"}, "/nonexistent/keys.txt", true},
      {"key file is a directory", {"--keys-file", "/"}, "'/'", true},
      {"broken escape", {"--keys", "T\\q"}, "\\q", true},
      {"unknown special key", {"--keys", "\\<F13>"}, "F13", true},
      {"two console keys", {"--console-key", "ab"}, "--console-key", true},
      {"unwritable output", {"--svg", "/nonexistent/dir/f.svg"}, "/nonexistent/dir/f.svg", true},
      {"two outputs on stdout", {"--svg", "-", "--json", "-"}, "standard output", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(file("out.json"));
    std::vector<std::string> args = c.args;
    if (c.with_json) {
      args.push_back("--json");
      args.push_back(file("out.json"));
    }
    const RunResult r = run(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(file("out.json")));
    EXPECT_EQ(r.out, "");
  }
}

// An output through a link lands in the file the link names; a FIFO (as a device like /dev/null) is
// written in place: renaming a temporary over it would replace it with a regular file.
TEST_F(Runner, OutputsFollowLinksAndLeaveSpecialFilesInPlace) {
  const std::string target = file("target.json");
  std::ofstream(target) << "old";
  fs::create_symlink(target, file("link.json"));
  const std::string fifo = file("frame.svg");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string drained = file("drained.svg");
  std::thread reader([&] {
    std::ifstream in(fifo, std::ios::binary);
    std::ofstream out(drained, std::ios::binary);
    out << in.rdbuf();
  });
  const RunResult r = run({"--keys", "T", "--json", file("link.json"), "--svg", fifo});
  // Releases the reader should the runner never have opened the FIFO.
  const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  if (fd >= 0) ::close(fd);
  reader.join();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(file("link.json")));
  EXPECT_EQ(nlohmann::json::parse(read(target))["mode"], "T");
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_NE(read(drained).find("<svg"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// The pointer in key strings: each mouse action in each mode, read back from the JSON.

// World metres at the centre of a pixel of the 800 x 800 window at the start view (zoom 0.1, no pan).
double world_of(int pixel) { return (pixel + 0.5 - 400.0) / 40.0; }

class PointerRunner : public Runner {
 protected:
  nlohmann::json state(const std::string& keys, std::vector<std::string> more = {}) {
    std::vector<std::string> args{"--keys", keys, "--json", "-"};
    args.insert(args.end(), more.begin(), more.end());
    const RunResult r = run(args);
    EXPECT_EQ(r.status, 0) << keys << ": " << r.err;
    return r.status == 0 ? nlohmann::json::parse(r.out) : nlohmann::json::object();
  }
};

constexpr double RIGHT_ANGLE = 1.5707963267948966;

TEST_F(PointerRunner, LeftClickAndDragMoveAndTurnTheEditedPose) {
  const nlohmann::json start = state("");
  struct Case {
    const char* name;
    std::string keys;
    const char* pose;    // the pose that moves, or nullptr: none does
    double x, y, theta;  // where it ends (theta NAN: kept)
  };
  const double kept = NAN;
  const std::vector<Case> cases = {
      {"P0: click", "\\<Press L 480 280>\\<Release L 480 280>", "P0", world_of(480), -world_of(280), kept},
      {"P0: drag to the right", "\\<Press L 480 280>\\<Drag 500 290>\\<Drag 520 280>\\<Release L 520 280>",
       "P0", world_of(480), -world_of(280), 0.0},
      {"P0: released beyond the last drag", "\\<Press L 480 280>\\<Release L 480 240>", "P0", world_of(480),
       -world_of(280), RIGHT_ANGLE},
      {"P0: drag within the dead zone", "\\<Press L 480 280>\\<Drag 482 281>\\<Release L 482 281>", "P0",
       world_of(480), -world_of(280), kept},
      {"P0: keys go on from the clicked pose", "\\<Press L 480 280>\\<Release L 480 280>XR", "P0",
       world_of(480) + 0.2, -world_of(280), start["P0"][2].get<double>() + 0.15707963267949},
      {"Pf: click and drag down", "\\r\\<Press L 320 520>\\<Drag 320 560>\\<Release L 320 560>", "Pf",
       world_of(320), -world_of(520), -RIGHT_ANGLE},
      {"poses confirmed: nothing moves", "\\r\\r\\<Press L 480 280>\\<Drag 520 280>\\<Release L 520 280>",
       nullptr, 0, 0, 0},
      {"mode A: nothing moves", "A\\<Press L 480 280>\\<Drag 520 280>\\<Release L 520 280>", nullptr, 0, 0,
       0},
      {"obstacle: click and drag up", "O4\\<Press L 480 280>\\<Drag 480 200>\\<Release L 480 200>",
       "edited_pose", world_of(480), -world_of(280), RIGHT_ANGLE},
      {"obstacle: keys go on from the clicked pose", "O4\\<Press L 480 280>\\<Release L 480 280>yr",
       "edited_pose", world_of(480), -world_of(280) - 0.2, -0.15707963267949},
      {"obstacle fixed: nothing moves", "O4\\r\\<Press L 480 280>\\<Drag 520 280>\\<Release L 520 280>",
       nullptr, 0, 0, 0},
      {"choosing a shape: nothing moves", "O\\<Press L 480 280>\\<Release L 480 280>", nullptr, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const nlohmann::json j = state(c.keys);
    for (const char* pose : {"P0", "Pf", "edited_pose"}) {
      if (c.pose != nullptr && std::string(c.pose) == pose) continue;
      if (!j.contains(pose)) continue;
      // Every other pose as the keys alone leave it.
      std::string keys_only;
      for (std::size_t i = 0; i < c.keys.size(); ++i) {
        if (c.keys.compare(i, 2, "\\<") == 0) {
          i = c.keys.find('>', i);
        } else {
          keys_only.push_back(c.keys[i]);
        }
      }
      EXPECT_EQ(j[pose], state(keys_only)[pose]) << pose;
    }
    if (c.pose == nullptr) continue;
    const nlohmann::json& p = j[c.pose];
    EXPECT_NEAR(p[0].get<double>(), c.x, 1e-12);
    EXPECT_NEAR(p[1].get<double>(), c.y, 1e-12);
    if (std::isnan(c.theta)) {
      const nlohmann::json before =
          std::string(c.pose) == "edited_pose" ? nlohmann::json::array({0, 0, 0.0}) : start[c.pose];
      EXPECT_EQ(p[2].get<double>(), before[2].get<double>());
    } else {
      EXPECT_NEAR(p[2].get<double>(), c.theta, 1e-12);
    }
  }
}

// The placed obstacle follows the pointer as it follows the keys: the contour is the one at the origin,
// turned by the heading and moved to the clicked point.
TEST_F(PointerRunner, ThePlacedObstacleFollowsTheClick) {
  const nlohmann::json at_origin = state("O4", {"--world"});
  const nlohmann::json moved =
      state("O4\\<Press L 480 280>\\<Drag 480 200>\\<Release L 480 200>", {"--world"});
  auto slot1 = [](const nlohmann::json& j) {
    for (const auto& w : j["world"]) {
      if (w["slot"] == 1) return w;
    }
    return nlohmann::json();
  };
  const nlohmann::json a = slot1(at_origin);
  const nlohmann::json b = slot1(moved);
  ASSERT_EQ(a["count"], b["count"]);
  const double x = world_of(480), y = -world_of(280);
  for (int i = 0; i < a["count"].get<int>(); i += 7) {
    const double ax = a["points"][i][0], ay = a["points"][i][1];
    // Turned a quarter turn counter-clockwise, then moved.
    EXPECT_NEAR(b["points"][i][0].get<double>(), x - ay, 1e-9) << i;
    EXPECT_NEAR(b["points"][i][1].get<double>(), y + ax, 1e-9) << i;
  }
}

// Mode 'T' while choosing: a click on a candidate's line highlights it, 'y' accepts it; a click away from
// every line changes nothing.
TEST_F(PointerRunner, ClickPicksTheCandidateUnderThePointer) {
  const std::string pair = "\\r\\rTS 1\\r";
  const nlohmann::json choosing = state(pair, {"--world"});
  ASSERT_EQ(choosing["tangent_state"], 1);
  nlohmann::json candidates;
  for (const auto& t : choosing["tangents"]) {
    if (t["first"] == START_CIRCLES_SLOT && t["second"] == 1) candidates = t["candidates"];
  }
  ASSERT_GE(candidates.size(), 3u);
  auto point = [&](int slot, int index) {
    for (const auto& w : choosing["world"]) {
      if (w["slot"] == slot)
        return Vec2{w["points"][index][0].get<double>(), w["points"][index][1].get<double>()};
    }
    return Vec2{NAN, NAN};
  };
  for (std::size_t k = 0; k < candidates.size(); ++k) {
    SCOPED_TRACE(k);
    const Vec2 a = point(START_CIRCLES_SLOT, candidates[k][0]);
    const Vec2 b = point(1, candidates[k][1]);
    // A pixel through which candidate k's line passes (its midpoint), in window pixels from the top left.
    const int px = static_cast<int>(std::floor(((a.x + b.x) / 2 * 0.1 + 1.0) * 400.0));
    const int py = static_cast<int>(std::floor((1.0 - (a.y + b.y) / 2 * 0.1) * 400.0));
    const std::string click = "\\<Press L " + std::to_string(px) + " " + std::to_string(py) +
                              ">\\<Release L " + std::to_string(px) + " " + std::to_string(py) + ">";
    const nlohmann::json j = state(pair + click + "y");
    // Candidates may cross: the one picked is one whose line passes within the pick distance, the
    // nearest; at a candidate's own midpoint away from crossings that is k.
    const nlohmann::json picked = state(pair + click);
    const int chosen = picked["candidate_index"];
    ASSERT_GE(chosen, 0);
    if (chosen != static_cast<int>(k)) {
      const Vec2 c = point(START_CIRCLES_SLOT, candidates[chosen][0]);
      const Vec2 d = point(1, candidates[chosen][1]);
      const double cross =
          std::fabs((d.x - c.x) * ((a.y + b.y) / 2 - c.y) - (d.y - c.y) * ((a.x + b.x) / 2 - c.x)) /
          std::hypot(d.x - c.x, d.y - c.y);
      EXPECT_LT(cross * 40.0, 1.5) << "picked " << chosen << " is not under the pointer";
    }
    EXPECT_EQ(j["paths"][1]["steps"][0]["depart_index"], candidates[chosen][0]);
    EXPECT_EQ(j["tangent_state"], 2);
  }
  // Far from every line (the top left corner): the highlight stays.
  const nlohmann::json away = state(pair + "  \\<Press L 5 790>\\<Release L 5 790>");
  EXPECT_EQ(away["candidate_index"], 2);
  // While a pair is typed, a click only reports the pointer.
  const nlohmann::json typing = state("\\r\\rTS\\<Press L 400 400>\\<Release L 400 400>");
  EXPECT_EQ(typing["entry_line"]["text"], "S");
  EXPECT_EQ(typing["pointer"]["pixel"], nlohmann::json::array({400, 400}));
}

// Every mode: the wheel zooms by the zoom keys' factor about the pointer, a right or middle drag pans.
TEST_F(PointerRunner, WheelZoomsAboutThePointerAndDragsPanInEveryMode) {
  for (const char* mode_keys : {"", "O", "O4", "\\r\\rTS 1\\r", "\\r\\rA"}) {
    SCOPED_TRACE(mode_keys);
    const std::string prefix = mode_keys;
    const nlohmann::json before = state(prefix);
    {
      const nlohmann::json j = state(prefix + "\\<Wheel +1 600 200>");
      EXPECT_EQ(j["view"]["zoom"].get<double>(), 0.1 / 0.9);
      // The world point under the pointer stays under it.
      EXPECT_NEAR(j["pointer"]["world"][0].get<double>(), world_of(600), 1e-12);
      EXPECT_NEAR(j["pointer"]["world"][1].get<double>(), -world_of(200), 1e-12);
      EXPECT_EQ(j["P0"], before["P0"]);
      EXPECT_EQ(j["candidate_index"], before["candidate_index"]);
    }
    {
      const nlohmann::json j = state(prefix + "\\<Wheel -1 100 700>\\<Wheel -1 100 700>");
      EXPECT_EQ(j["view"]["zoom"].get<double>(), 0.1 * 0.9 * 0.9);
      EXPECT_NEAR(j["pointer"]["world"][0].get<double>(), world_of(100), 1e-12);
      EXPECT_NEAR(j["pointer"]["world"][1].get<double>(), -world_of(700), 1e-12);
    }
    for (const char* button : {"R", "M"}) {
      const std::string b = button;
      const nlohmann::json j =
          state(prefix + "\\<Press " + b + " 400 400>\\<Drag 420 390>\\<Drag 440 380>\\<Release " + b +
                " 440 380>");
      EXPECT_NEAR(j["view"]["pan"][0].get<double>(), 0.1, 1e-12) << b;
      EXPECT_NEAR(j["view"]["pan"][1].get<double>(), 0.05, 1e-12) << b;
      EXPECT_EQ(j["view"]["zoom"], before["view"]["zoom"]);
      EXPECT_EQ(j["P0"], before["P0"]);
      if (before.contains("edited_pose")) {
        EXPECT_EQ(j["edited_pose"], before["edited_pose"]);
      }
      EXPECT_EQ(j["candidate_index"], before["candidate_index"]);
    }
  }
}

// F1 shows the help; F1 again, any key or a click hides it, and does nothing else.
TEST_F(PointerRunner, HelpIsShownByF1AndHiddenByTheNextKeyOrClick) {
  const nlohmann::json start = state("");
  EXPECT_FALSE(start["help"].get<bool>());
  EXPECT_TRUE(state("\\<F1>")["help"].get<bool>());
  EXPECT_FALSE(state("\\<F1>\\<F1>")["help"].get<bool>());
  const nlohmann::json key = state("\\<F1>X");
  EXPECT_FALSE(key["help"].get<bool>());
  EXPECT_EQ(key["P0"], start["P0"]);
  EXPECT_EQ(state("\\<F1>XX")["P0"], state("X")["P0"]);
  const nlohmann::json click = state("\\<F1>\\<Press L 480 280>\\<Drag 520 280>\\<Release L 520 280>");
  EXPECT_FALSE(click["help"].get<bool>());
  EXPECT_EQ(click["P0"], start["P0"]);
  EXPECT_TRUE(state("\\r\\rA\\<F3>\\<F1>")["help"].get<bool>());
  // The wheel and the pointer's motion leave it shown.
  EXPECT_TRUE(state("\\<F1>\\<Move 10 10>\\<Wheel +1 10 10>")["help"].get<bool>());
}

// Every notice of the status line, from the keys and clicks that cause it; the next key or click ends it.
TEST_F(PointerRunner, StatusLineSaysWhyAndClearsOnTheNextKey) {
  struct Case {
    const char* name;
    std::string keys;
    std::string status;
  };
  const std::string obstacle_1 = "\\<Press L 240 488>\\<Release L 240 488>";  // inside obstacle 1's contour
  const std::vector<Case> cases = {
      {"unknown second slot", "\\r\\rTS 9\\r",
       "Pair S 9 refused: there is no contour 9 (S, F, obstacles 1-3, wall 8)"},
      {"unknown first slot", "\\r\\rTx 1\\r",
       "Pair x 1 refused: there is no contour x (S, F, obstacles 1-3, wall 8)"},
      {"dropped obstacles are unknown", "OT S 1\\r",
       "Pair S 1 refused: there is no contour 1 (S, F, wall 8)"},
      {"one obstacle", "O2\\r\\rTS 2\\r",
       "Pair S 2 refused: there is no contour 2 (S, F, obstacle 1, wall 8)"},
      {"a single code", "\\r\\rTS\\r",
       "Pair S refused: type two contours, for example S 1 (S, F, obstacles 1-3, wall 8)"},
      {"S at the end", "\\r\\rTS S\\r", "Pair S S refused: S, the start circles, can only begin a path"},
      {"F at the start", "\\r\\rTF F\\r", "Pair F F refused: F, the final circles, can only end a path"},
      {"a path not from S", "\\r\\rT1 2\\r", "Pair 1 2 refused: a path begins at S (type S and a contour)"},
      {"a broken chain", "\\r\\rTS 1\\ry2 3\\r",
       "Pair 2 3 refused: the path goes on from 1, not from 2 (type 1 and the next contour)"},
      {"no common tangent", "\\r\\rTS 1\\ry1 1\\r",
       "No common tangent between 1 and 1: 'i' to type another pair"},
      {"P0 inside an obstacle's contour, clicked", obstacle_1,
       "P0 lies inside the limit contour of obstacle 1"},
      {"P0 inside, by keys", "YYYYYYYYYYYYYYYYYYXXXXXXXXXX",
       "P0 lies inside the limit contour of obstacle 1"},
      {"Pf inside, confirmed", "\\r" + obstacle_1 + "\\r", "Pf lies inside the limit contour of obstacle 1"},
      {"P0 beyond the wall", "\\<Press L 5 5>", "P0 lies outside the wall's limit contour"},
      {"an obstacle placed over P0", "\\r\\rO1\\<Press L 160 640>",
       "P0 lies inside the limit contour of obstacle 1"},
      {"an obstacle moved over Pf by keys", "\\r\\rO1" + std::string(25, 'X') + std::string(30, 'Y'),
       "Pf lies inside the limit contour of obstacle 1"},
      {"F2, P0 blocked", obstacle_1 + "\\r\\rT\\<F2>",
       "No collision-free route: P0 lies inside the limit contour of obstacle 1"},
      {"F2, Pf blocked", "\\r" + obstacle_1 + "\\rT\\<F2>",
       "No collision-free route: Pf lies inside the limit contour of obstacle 1"},
      {"F2 with a route", "\\r\\rT\\<F2>", ""},
      {"F4 after F2's failure keeps it", "\\r" + obstacle_1 + "\\rT\\<F2>\\<F4>",
       "No collision-free route: Pf lies inside the limit contour of obstacle 1"},
      {"the next key ends a notice", "\\r\\rTS 9\\r\\b", ""},
      {"a click ends a notice", "\\r\\rTS 9\\r\\<Press L 5 5>", ""},
      {"a move of the pointer does not", "\\r\\rTS 9\\r\\<Move 5 5>",
       "Pair S 9 refused: there is no contour 9 (S, F, obstacles 1-3, wall 8)"},
      {"P0 moved out again", obstacle_1 + "\\<Press L 400 640>\\<Release L 400 640>", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const nlohmann::json j = state(c.keys);
    EXPECT_EQ(j["status"], c.status);
  }
  // A refused pair stays on the line for correcting, and the state is as before the line feed.
  const nlohmann::json refused = state("\\r\\rTS 9\\r");
  EXPECT_EQ(refused["entry_line"]["text"], "S 9");
  EXPECT_EQ(refused["tangent_state"], 0);
  // F2's failure still shows the route's own line in mode 'T' as well.
  EXPECT_TRUE(state(obstacle_1 + "\\r\\rT\\<F2>")["route"]["no_route_message"].get<bool>());
  EXPECT_TRUE(state(obstacle_1 + "\\r\\rT\\<F2>\\<F4>")["route"]["no_route_message"].get<bool>());
}

// Everything of the JSON that the scene decides.
nlohmann::json scene_part(const nlohmann::json& j) {
  nlohmann::json s;
  for (const char* k : {"P0", "Pf", "view", "obstacle_count", "path_number", "paths", "free_space_path"})
    s[k] = j[k];
  return s;
}

TEST_F(Runner, ASavedSceneLoadsToTheSameJsonAndSavesToTheSameBytes) {
  const std::string keys = "\\r\\rO1XXXXYYR\\rc3xxxxxxyy\\rnTS 1\\n y1 2\\n  y2 F\\nycS F\\nc\\<F2>";
  RunResult r =
      run({"--keys", keys, "--save-scene", file("a.json"), "--json", file("keys.json"), "--samples"});
  ASSERT_EQ(r.status, 0) << r.err;
  r = run(
      {"--scene", file("a.json"), "--save-scene", file("b.json"), "--json", file("scene.json"), "--samples"});
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json by_keys = nlohmann::json::parse(read(file("keys.json")));
  const nlohmann::json by_scene = nlohmann::json::parse(read(file("scene.json")));
  EXPECT_GE(by_keys["path_number"], 3);  // paths built by hand, the direct pair and a route
  EXPECT_EQ(scene_part(by_keys), scene_part(by_scene));
  EXPECT_EQ(read(file("a.json")), read(file("b.json")));
  EXPECT_EQ(by_scene["status"], "Loaded " + file("a.json"));
  EXPECT_EQ(by_scene["mode"], "T");
}

// The state's obstacles give a real-size obstacle's kind and dimensions as its scene file states them.
TEST_F(Runner, RealSizeObstaclesCarryTheirDimensions) {
  const nlohmann::ordered_json rectangle{{"kind", "rectangle"}, {"length", 2.5}, {"width", 0.75}};
  const nlohmann::ordered_json circle{{"kind", "circle"}, {"radius", 0.6}};
  const nlohmann::ordered_json polygon{{"kind", "polygon"}, {"points", {{0, 0}, {0, 2}, {1.5, 0.5}}}};
  // The example scene with its obstacles replaced and no paths (they would go round the old ones).
  nlohmann::ordered_json scene = nlohmann::ordered_json::parse(read(AGVSIM_EXAMPLES "/default.agvsim.json"));
  scene["obstacles"] = nlohmann::ordered_json::array();
  scene["paths"] = nlohmann::ordered_json::array();
  const double xs[] = {-3.0, 0.0, 3.0};
  int i = 0;
  for (nlohmann::ordered_json o : {rectangle, circle, polygon}) {
    o["x"] = xs[i++];
    o["y"] = 0.0;
    o["heading"] = 0.5;
    scene["obstacles"].push_back(o);
  }
  {
    std::ofstream out(file("kinds.json"));
    out << scene.dump();
  }
  const RunResult r = run({"--scene", file("kinds.json"), "--json", file("out.json")});
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json state = nlohmann::json::parse(read(file("out.json")));
  ASSERT_EQ(state["obstacles"].size(), 3u);
  i = 0;
  for (const nlohmann::ordered_json& size : {rectangle, circle, polygon}) {
    const nlohmann::json& o = state["obstacles"][static_cast<std::size_t>(i)];
    SCOPED_TRACE(o.dump());
    EXPECT_EQ(o["number"], i + 1);
    EXPECT_EQ(o["pose"][0], xs[i]);
    for (const auto& [member, value] : size.items()) EXPECT_EQ(o[member], nlohmann::json(value)) << member;
    ++i;
  }
}

TEST_F(Runner, ASavedSceneLeavesOutAPathThatNoLongerBuildsAndSaysSo) {
  // Path 1 goes round obstacle 1; O then drops the obstacles and keeps the path.
  RunResult r = run({"--keys", "\\r\\rTS 1\\n y1 F\\nycS F\\nycO", "--save-scene", file("a.json"), "--json",
                     file("keys.json")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(
      r.err.find("--save-scene '" + file("a.json") + "': path 1 left out: it no longer builds on this scene"),
      std::string::npos)
      << r.err;
  EXPECT_EQ(nlohmann::json::parse(read(file("keys.json")))["status"],
            "Saved " + file("a.json") + "; path 1 left out: it no longer builds on this scene");
  r = run({"--scene", file("a.json"), "--json", file("scene.json")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(nlohmann::json::parse(read(file("a.json")))["paths"][0]["steps"][0]["pair"],
            nlohmann::json::array({"S", "F"}));
}

// A file whose path no longer builds loads as a save would have written it: status 0, the warnings on
// stderr and in the JSON; a pose inside an obstacle's limit contour is warned about too.
TEST_F(Runner, ASceneWithAPathThatNoLongerBuildsLoadsTheRestWithWarnings) {
  RunResult r = run({"--keys", "\\r\\rTS 1\\n y1 F\\nycS F\\ny", "--save-scene", file("a.json")});
  ASSERT_EQ(r.status, 0) << r.err;
  nlohmann::json doc = nlohmann::json::parse(read(file("a.json")));
  ASSERT_EQ(doc["paths"].size(), 2u);
  doc["paths"][0]["steps"][1]["pair"] = {"2", "F"};  // no longer goes on from 1
  doc["final"]["x"] = 0.3;                           // Pf inside obstacle 3
  doc["final"]["y"] = -1.0;
  doc["paths"][1].erase("length");  // the direct path is another one now
  std::ofstream(file("b.json")) << doc.dump();
  r = run({"--scene", file("b.json"), "--json", file("out.json")});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> expected{"path 1 left out: it no longer builds on this scene",
                                          "path 1: /paths/0/steps/1/pair: the pair does not continue from 1",
                                          "Pf lies inside the limit contour of obstacle 3"};
  const nlohmann::json out = nlohmann::json::parse(read(file("out.json")));
  EXPECT_EQ(out["load_warnings"], nlohmann::json(expected));
  for (const std::string& w : expected)
    EXPECT_NE(r.err.find("scene '" + file("b.json") + "': " + w), std::string::npos) << r.err;
  EXPECT_EQ(out["status"], "Loaded " + file("b.json") + "; " + expected[0]);
  EXPECT_EQ(out["path_number"], 1);  // the direct path, the file's path 2
  EXPECT_EQ(out["paths"][1]["chain_length"], 0);
  // Without --scene there is nothing loaded to warn about.
  r = run({"--keys", "T", "--json", file("none.json")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(nlohmann::json::parse(read(file("none.json"))).contains("load_warnings"));
  // The keys stop at the loader's bounds, so what they reach is saved and loads.
  std::string far_keys(5051, 'X');
  far_keys[0] = 'P';
  r = run({"--keys", far_keys, "--save-scene", file("far.json"), "--json", file("far_state.json")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(nlohmann::json::parse(read(file("far_state.json")))["status"],
            "At the scene's bound: x and y stay within -1000 to 1000 m");
  EXPECT_LE(nlohmann::json::parse(read(file("far.json")))["start"]["x"].get<double>(), 1000.0);
  r = run({"--scene", file("far.json"), "--json", file("far_loaded.json")});
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(Runner, ARefusedSceneExitsWithTwoAndWritesNothing) {
  std::ofstream(file("bad.json")) << R"({"format": "agvsim-scene", "version": 1, "start": {"x": 0, "y": 0}})";
  RunResult r =
      run({"--scene", file("bad.json"), "--json", file("out.json"), "--save-scene", file("s.json")});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("/start/heading: missing"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(file("out.json")));
  EXPECT_FALSE(fs::exists(file("s.json")));
  r = run({"--scene", file("none.json"), "--json", "-"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
}

// A file at the size limit nested as deep as it can be: refused by its depth, briefly, with status 2.
TEST_F(Runner, ADeeplyNestedSceneAtTheSizeLimitExitsWithTwo) {
  const std::string head = R"({"format": "agvsim-scene", "version": )";
  const std::size_t room = (4u << 20) - head.size() - 1;
  {
    std::ofstream out(file("deep.json"), std::ios::binary);
    out << head << std::string(room / 2, '[') << std::string(room / 2, ']') << std::string(room % 2, ' ')
        << '}';
  }
  ASSERT_EQ(fs::file_size(file("deep.json")), 4u << 20);
  const RunResult r = run({"--scene", file("deep.json"), "--json", file("out.json")});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "agvsim-run: scene '" + file("deep.json") +
                       "' refused: nested deeper than 16 arrays and objects at line 1, column 54\n");
  EXPECT_FALSE(fs::exists(file("out.json")));
}

TEST_F(Runner, ControlKeysInKeyStrings) {
  // Ctrl+S writes nothing in the runner and says so; Ctrl+Z and Ctrl+Y undo and redo the accepted step.
  RunResult r = run({"--keys", "\\r\\rTS 1\\n y\\x13", "--json", "-"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(nlohmann::json::parse(r.out)["status"],
            "Not saved: the runner writes the scene only with --save-scene");
  r = run({"--keys", "\\r\\rTS 1\\n y\\x1a", "--json", "-"});
  ASSERT_EQ(r.status, 0) << r.err;
  nlohmann::json j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["status"], "Undone");
  EXPECT_EQ(j["paths"][1]["sample_count"], 0);
  r = run({"--keys", "\\r\\rTS 1\\n y\\x1a\\x19", "--json", "-"});
  ASSERT_EQ(r.status, 0) << r.err;
  j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["status"], "Redone");
  EXPECT_GT(j["paths"][1]["sample_count"], 0);
}

}  // namespace
}  // namespace agv
