// The headless runner as a user calls it: options, exit status, outputs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/scene_fixture.h"

namespace agv {
namespace {

namespace fs = std::filesystem;

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Single-quoted for the shell.
std::string quoted(const std::string& s) {
  std::string q;
  q.reserve(s.size() + 8);
  q.push_back('\'');
  for (char c : s) {
    if (c == '\'') {
      q.append("'\\''");
    } else {
      q.push_back(c);
    }
  }
  q.push_back('\'');
  return q;
}

class Runner : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("agvsim-runner-test-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string file(const std::string& name) const { return (dir_ / name).string(); }

  RunResult run(const std::vector<std::string>& args) const {
    std::string cmd = quoted(AGVSIM_RUN_PATH);
    for (const std::string& a : args) {
      cmd.push_back(' ');
      cmd.append(quoted(a));
    }
    cmd.append(" 2>");
    cmd.append(quoted(file("stderr")));
    RunResult r;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (p == nullptr) return r;
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    const int raw = ::pclose(p);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.err = read(file("stderr"));
    return r;
  }

  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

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
  EXPECT_EQ(j["P0"][2].get<double>(), a.P0.theta);
  EXPECT_EQ(j["free_space_path"]["total_length"].get<double>(), a.free_path.total_length);
  EXPECT_EQ(j["free_space_path"]["count"][0][3], a.free_steps.count[0][3]);
  EXPECT_EQ(j["free_space_path"]["step"][1][0].get<double>(), a.free_steps.step[1][0]);
  EXPECT_EQ(j["console"], s.console().text());
  EXPECT_EQ(j["status"], "");  // no notice
  // The self tangents of the default inverted T in slot 2 are listed.
  bool self_tangents = false;
  for (const auto& t : j["tangents"]) {
    if (t["first"] == 2 && t["second"] == 2) {
      self_tangents = t["candidates"].size() == static_cast<std::size_t>(a.tangents.at(2, 2).count);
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
  EXPECT_EQ(j["run_sample"], a.ui.run_sample);
  const PathSlot& p = a.paths[1];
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
          w["count"] == a.world.slots[FRAME_SLOT].contour.count &&
          w["points"].size() == static_cast<std::size_t>(a.world.slots[FRAME_SLOT].contour.count + 1);
    }
  }
  EXPECT_TRUE(frame_listed);
  const auto& model1 = j["tracks"]["models"][0];
  EXPECT_EQ(model1["Nk"], a.free_steps.count[0][3]);
  EXPECT_EQ(model1["reference_track"].size(), static_cast<std::size_t>(a.free_steps.count[0][3] + 1));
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
  const RunResult r = run({"--keys", "\\<F1>\\<Up>\\<F12>", "--json", "-"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(nlohmann::json::parse(r.out)["frames"], 1);
}

// F2 in mode 'T' reaches the route search; the JSON gives its chain and each listed path's mark.
TEST_F(Runner, RouteAndCollisionMarksInTheJson) {
  const RunResult r = run({"--keys", "\\r\\rT\\<F2>", "--json", "-"});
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
  for (const auto& e : fs::directory_iterator(dir_)) {
    EXPECT_EQ(e.path().string().find(".tmp"), std::string::npos) << e.path();
  }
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

}  // namespace
}  // namespace agv
