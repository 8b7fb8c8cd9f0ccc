// The runner's JSON picture of the whole state. Each part is built by its own function so that new
// fields can be added beside them.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/app_state.h"

namespace agv {

struct JsonOptions {
  bool samples = false;  // the samples of every listed path
  bool world = false;    // the world contours
  bool tracks = false;   // the trajectory tables
};

struct RunRecord {
  std::string console;                     // everything printed, UTF-8
  long frames = 0;                         // frames drawn
  bool scene_loaded = false;               // --scene: the JSON then carries load_warnings
  std::vector<std::string> load_warnings;  // what loading the scene warned about, in order
};

nlohmann::ordered_json state_json(const AppState& app, const RunRecord& run, const JsonOptions& options);

// Dumped with two-space indent; doubles in the shortest form that reads back to the same value,
// bytes that are not UTF-8 (typed into the entry line) replaced by U+FFFD.
std::string dump_state_json(const nlohmann::ordered_json& j);

}  // namespace agv
