// The runner's scene documents: --scene before the keys, --save-scene after them, refusals.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace agv {
namespace {

namespace fs = std::filesystem;

// Each test runs the real runner as a child process through the shell and judges it by its exit
// status, its two streams and the files it leaves. The directory name joins the process id and the
// test's name, so tests running at the same time do not share files. run() takes stdout from the
// pipe and stderr by way of a file in that directory.
class SceneRunner : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("agvsim-scene-runner-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string file(const std::string& name) const { return (dir_ / name).string(); }

  // Exit status; stdout in out, stderr in err.
  int run(const std::vector<std::string>& args, std::string& out, std::string& err) const {
    std::string cmd = "'" AGVSIM_RUN_PATH "'";
    for (const std::string& a : args) {
      std::string q = "'";
      // Inside single quotes the shell changes nothing, so the backslashes of key strings arrive
      // intact. A quote itself has to close, escape and reopen: a'b is passed as 'a'\''b'.
      for (char c : a) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
      cmd += " " + q + "'";
    }
    cmd += " 2>'" + file("stderr") + "'";
    FILE* p = ::popen(cmd.c_str(), "r");
    char buf[65536];
    std::size_t n;
    out.clear();
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int raw = ::pclose(p);
    // Read only after pclose has waited for the child, when its stderr is complete.
    err = read(file("stderr"));
    // A run killed by a signal gives -1, which matches neither the 0 nor the 2 that the tests
    // expect.
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path dir_;
};

// Everything of the JSON that the scene decides.
nlohmann::json scene_part(const nlohmann::json& j) {
  nlohmann::json s;
  // The status is left out because loading a scene sets its own.
  for (const char* k : {"P0", "Pf", "view", "obstacle_count", "path_number", "paths", "free_space_path"})
    s[k] = j[k];
  return s;
}

TEST_F(SceneRunner, ASavedSceneLoadsToTheSameJsonAndSavesToTheSameBytes) {
  // The doubled backslashes leave the escapes for the runner to decode.
  const std::string keys = "\\r\\rO1XXXXYYR\\rc3xxxxxxyy\\rnTS 1\\n y1 2\\n  y2 F\\nycS F\\nc\\<F2>";
  std::string out, err;
  ASSERT_EQ(run({"--keys", keys, "--save-scene", file("a.json"), "--json", file("keys.json"), "--samples"},
                out, err),
            0)
      << err;
  ASSERT_EQ(run({"--scene", file("a.json"), "--save-scene", file("b.json"), "--json", file("scene.json"),
                 "--samples"},
                out, err),
            0)
      << err;
  const nlohmann::json by_keys = nlohmann::json::parse(read(file("keys.json")));
  const nlohmann::json by_scene = nlohmann::json::parse(read(file("scene.json")));
  EXPECT_GE(by_keys["path_number"], 3);  // paths built by hand, the direct pair and a route
  EXPECT_EQ(scene_part(by_keys), scene_part(by_scene));
  EXPECT_EQ(read(file("a.json")), read(file("b.json")));
  // Saving replaces the status only when a path is left out or rebuilt, so the load's message
  // still standing shows that neither happened.
  EXPECT_EQ(by_scene["status"], "Loaded " + file("a.json"));
  EXPECT_EQ(by_scene["mode"], "T");
}

TEST_F(SceneRunner, ARefusedSceneExitsWithTwoAndWritesNothing) {
  // The temporary stream closes at the end of this statement, so the document is on disk before
  // the runner opens it.
  std::ofstream(file("bad.json")) << R"({"format": "agvsim-scene", "version": 1, "start": {"x": 0, "y": 0}})";
  std::string out, err;
  EXPECT_EQ(run({"--scene", file("bad.json"), "--json", file("out.json"), "--save-scene", file("s.json")},
                out, err),
            2);
  EXPECT_NE(err.find("/start/heading: missing"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(file("out.json")));
  EXPECT_FALSE(fs::exists(file("s.json")));
  EXPECT_EQ(run({"--scene", file("none.json"), "--json", "-"}, out, err), 2);
  // The JSON was asked for on stdout, so an empty stream shows that the refusal came before any
  // output.
  EXPECT_EQ(out, "");
}

TEST_F(SceneRunner, ControlKeysInKeyStrings) {
  std::string out, err;
  // Ctrl+S writes nothing in the runner and says so; Ctrl+Z and Ctrl+Y undo and redo the accepted step.
  ASSERT_EQ(run({"--keys", "\\r\\rTS 1\\n y\\x13", "--json", "-"}, out, err), 0) << err;
  EXPECT_EQ(nlohmann::json::parse(out)["status"],
            "Not saved: the runner writes the scene only with --save-scene");
  ASSERT_EQ(run({"--keys", "\\r\\rTS 1\\n y\\x1a", "--json", "-"}, out, err), 0) << err;
  nlohmann::json j = nlohmann::json::parse(out);
  EXPECT_EQ(j["status"], "Undone");
  // Undo keeps path 1 in the list but without samples; redo below brings them back.
  EXPECT_EQ(j["paths"][1]["sample_count"], 0);
  ASSERT_EQ(run({"--keys", "\\r\\rTS 1\\n y\\x1a\\x19", "--json", "-"}, out, err), 0) << err;
  j = nlohmann::json::parse(out);
  EXPECT_EQ(j["status"], "Redone");
  EXPECT_GT(j["paths"][1]["sample_count"], 0);
}

}  // namespace
}  // namespace agv
