// What judging one stored path needs besides the state: the outlines, the limits and the path's samples
// as the verdict reads them (app/paths/verdicts.h).
#pragma once

#include <array>

#include "app/records.h"
#include "planning/verdict.h"

namespace agv {

struct VerdictScratch {
  VerdictScene scene;
  VerdictLimits limits;
  std::array<Pose, MAX_PATH_SAMPLES> poses{};
  PathProfile profile;
};

}  // namespace agv
