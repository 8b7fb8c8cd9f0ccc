// The verdicts the window shows with F8 are the runner's: each line of the picture's verdict list, written
// out here from the JSON's verdict of the same run.
#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace agv {
namespace {

// At most three decimals, trailing zeros dropped.
std::string number(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.3f", v);
  std::string s = b;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s == "-0" ? "0" : s;
}

std::string reason_words(const nlohmann::json& r, bool with_s) {
  const std::string kind = r["kind"];
  const double v = r["value"];
  std::string w;
  if (kind == "curvature") w = "curvature " + number(v) + "/m";
  if (kind == "kink") w = "kink " + number(v / 0.01745329252) + " deg";
  if (kind == "body") w = "body " + number(v) + " m";
  if (kind == "cusp") w = "cusps " + number(v);
  if (kind == "clearance") {
    const int slot = r["slot"];
    char b[64];
    if (v > 0.0)
      std::snprintf(b, sizeof b, "clearance %s m", number(v).c_str());
    else if (slot == 8)
      std::snprintf(b, sizeof b, "crosses the wall");
    else
      std::snprintf(b, sizeof b, "crosses obstacle %d", slot);
    w = b;
  }
  if (with_s) w += " at s " + number(r["s"].get<double>());
  return w;
}

// The verdict as the window is to write it: the first failure along the path with its s, then the rest.
std::string verdict_words(const nlohmann::json& v) {
  if (v.is_null()) return "no samples";
  if (v["feasible"].get<bool>()) {
    return "feasible, clearance " + number(v["min_clearance"]) + " m, body " +
           number(v["min_body_clearance"]) + " m";
  }
  const nlohmann::json& reasons = v["reasons"];
  std::size_t first = 0;
  for (std::size_t i = 1; i < reasons.size(); ++i) {
    if (reasons[i]["s"].get<double>() < reasons[first]["s"].get<double>()) first = i;
  }
  std::string w = reason_words(reasons[first], true);
  for (std::size_t i = 0; i < reasons.size(); ++i) {
    if (i != first) w += "; " + reason_words(reasons[i], false);
  }
  return w;
}

// The contents of the SVG's text elements (the verdict lines hold no character the writer escapes).
std::vector<std::string> svg_texts(const std::string& svg) {
  std::vector<std::string> texts;
  for (std::size_t at = svg.find("<text"); at != std::string::npos; at = svg.find("<text", at)) {
    const std::size_t from = svg.find('>', at) + 1;
    const std::size_t to = svg.find("</text>", from);
    if (from == 0 || to == std::string::npos) break;
    texts.push_back(svg.substr(from, to - from));
    at = to;
  }
  return texts;
}

bool drawn(const std::vector<std::string>& texts, const std::string& line) {
  for (const std::string& t : texts)
    if (t == line) return true;
  return false;
}

TEST(VerdictLines, TheWindowsVerdictsAreTheJsons) {
  struct Case {
    const char* name;
    const char* keys;  // ends in mode 'A' with F8
    bool forward;      // F4 shows the shortest forward path
  };
  // A window twice as wide leaves room for every line whole.
  const Case cases[] = {
      {"past obstacle 3", "\\r\\rTS 3\\r  y3 F\\r  yf\\<F8>\\<Reshape 1600 800>", false},
      {"with a cusp, and the forward path", "\\r\\rTS 3\\r   y3 F\\ryf\\<F4>\\<F8>\\<Reshape 1600 800>",
       true},
      {"F2's route", "\\r\\rT\\<F2>f\\<F8>\\<Reshape 1600 800>", false},
      {"curvature and kinks round the wall's corner", "\\r\\rTS 8\\ry8 F\\ryf\\<F8>\\<Reshape 1600 800>",
       false},
  };
  const std::filesystem::path dir = testing::fresh_test_directory("verdict_lines");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string svg = (dir / "frame.svg").string();
    const testing::RunResult r =
        testing::run_program(AGVSIM_RUN_PATH, {"--keys", c.keys, "--json", "-", "--svg", svg});
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json j = nlohmann::json::parse(r.out);
    ASSERT_EQ(j["mode"], "A");
    const std::vector<std::string> texts = svg_texts(testing::read_file(svg));
    int lines = 0;
    for (const nlohmann::json& p : j["paths"]) {
      char label[16];
      std::snprintf(label, sizeof label, "L%d: ", p["slot"].get<int>());
      const std::string line = label + verdict_words(p["verdict"]);
      EXPECT_TRUE(drawn(texts, line)) << line;
      ++lines;
    }
    EXPECT_GE(lines, 2);
    if (c.forward) {
      const std::string line = "SF: " + verdict_words(j["shortest_forward_path"]["verdict"]);
      EXPECT_TRUE(drawn(texts, line)) << line;
      EXPECT_TRUE(drawn(texts, "SF is the obstacle-free lower bound"));
    }
  }
}

// Without F8 the picture has no verdict line; in the window's own width a long one is cut with an ellipsis
// and starts as the whole line does.
TEST(VerdictLines, OnlyWithF8AndCutToTheWindow) {
  const std::filesystem::path dir = testing::fresh_test_directory("verdict_lines_cut");
  const std::string svg = (dir / "frame.svg").string();
  const std::string keys = "\\r\\rTS 3\\r  y3 F\\r  yf";
  testing::RunResult r = testing::run_program(AGVSIM_RUN_PATH, {"--keys", keys, "--svg", svg});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const std::string& t : svg_texts(testing::read_file(svg))) EXPECT_NE(t.rfind("L1: ", 0), 0u) << t;

  r = testing::run_program(AGVSIM_RUN_PATH,
                           {"--keys", keys + "\\<F8>\\<Reshape 500 800>", "--json", "-", "--svg", svg});
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json j = nlohmann::json::parse(r.out);
  const std::string whole = "L1: " + verdict_words(j["paths"][1]["verdict"]);
  int found = 0;
  for (const std::string& t : svg_texts(testing::read_file(svg))) {
    if (t.rfind("L1: ", 0) != 0) continue;
    ++found;
    ASSERT_GT(t.size(), 3u);
    ASSERT_EQ(t.substr(t.size() - 3), "...") << t;
    EXPECT_EQ(whole.rfind(t.substr(0, t.size() - 3), 0), 0u) << t << " / " << whole;
  }
  EXPECT_EQ(found, 1);
}

}  // namespace
}  // namespace agv
