// How a path piece is measured: touching indices as the builders read them, the sample counts of arcs
// and tangents, the direction of an arc. The path builder and the route search both measure with these,
// so a route is counted exactly as the accept key will build it.
#pragma once

#include "base/pose.h"
#include "base/sampling.h"
#include "geometry/tables.h"

namespace agv {

// A touching index as the builders read it: modulo the count on a closed or doubled contour (a doubled
// contour repeats itself there, and the frame is stored closed, so an index at or above the count would
// otherwise read points that are not on it), clamped to 0..count on the merged circles.
int reduced_index(const ContourTable& c, int i);

// Sample intervals of the arc along c from index `from` to `to`; direction > 0 runs towards increasing
// index.
int arc_interval_count(const ContourTable& c, int from, int to, int direction);

// Length of the arc along c that starts at index `from` and runs n sample intervals in direction (> 0
// towards increasing index): the sum of its chords, added in the order the samples are laid. A contour's
// samples are not evenly spaced (the ellipse's are 0.007 to 0.040 m apart), so n * SAMPLE_STEP is not it.
double contour_arc_length(const ContourTable& c, int from, int n, int direction);

// True when the direction phi runs along a contour whose stored angle there is b, within 0.1 rad and
// modulo whole turns. Decides the direction of an arc and of a self tangent.
bool travels_along(double phi, double b);

// +1 when the tangent from a (where it leaves contour c at index i) to b runs along c there, else -1:
// the direction of the arc along c that ends at a.
int arc_direction(const ContourTable& c, int i, Vec2 a, Vec2 b);

// An arc on the merged circles between a pose and touching index `index` (clamped to 0..count).
// Start circles: from P0 (entry 0, or entry count when backward) to index. Final circles: from index to
// Pf (entry count / 2), forward towards increasing index or backward.
struct MergedArc {
  int index = 0;  // the touching index, clamped
  int n = 0;      // sample intervals
  bool forward = true;
  int first = 0;  // the entries the arc passes, first..last: between the pose's entry and index
  int last = 0;
};
MergedArc start_arc(const ContourTable& start_circles, int i);
MergedArc final_arc(const ContourTable& final_circles, int i);

// The tangent segment from a to b: length d, unit direction u and heading (both unset when d is 0), and
// its sample intervals.
struct TangentMeasure {
  Vec2 a;
  double d = 0.0;
  Vec2 u;
  double heading = 0.0;
  int n = 0;
};
TangentMeasure measure_tangent(Vec2 a, Vec2 b);

}  // namespace agv
