// Poses and plane points, in metres and radians (counter-clockwise from +x).
#pragma once

namespace agv {

struct Vec2 {
  double x = 0.0;
  double y = 0.0;
};

// Headings are never normalised: repeated rotation makes them grow without bound.
struct Pose {
  double x = 0.0;
  double y = 0.0;
  double theta = 0.0;
};

}  // namespace agv
