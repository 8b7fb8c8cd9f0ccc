// How a straight tangent segment is cut into samples, shared by the path builder, the route search and
// the clearance checks so that each of them sees the same samples.
#pragma once

#include "base/constants.h"

namespace agv {

// Added to a tangent's length before it is cut into SAMPLE_STEP intervals (arcs and straight runs of
// the limit contours use COUNT_EPSILON instead).
inline constexpr double TANGENT_EPSILON = 0.0001;  // m

// Sample intervals of a tangent segment of length d: trunc((d + TANGENT_EPSILON) / SAMPLE_STEP).
inline int tangent_intervals(double d) { return static_cast<int>((d + TANGENT_EPSILON) / SAMPLE_STEP); }

}  // namespace agv
