// Text exports of the runner beside the JSON: one option each, written like every other output.
#pragma once

#include <string>
#include <vector>

#include "app/app_state.h"

namespace agv {

struct TextExport {
  std::string option;  // e.g. "--csv-paths"
  std::string help;
  std::string (*make)(const AppState&);
};

// Add an export here: the runner gives it an option taking FILE (or - for standard output).
std::vector<TextExport> text_exports();

}  // namespace agv
