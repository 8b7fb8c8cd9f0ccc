// Common tangents between two world contours, found on the grid of index pairs, and the merged
// start/final circle candidates (slots 14 and 15).
#pragma once

#include "geometry/tables.h"

namespace agv {

inline constexpr double TANGENCY_THRESHOLD = 0.1;
inline constexpr int MAX_RAW_TANGENTS = 50;

// Angle between undirected lines, summed pairwise; the largest of the three pair sums.
double line_angle_spread(double u1, double u2, double u3);

// Error of the chord from point i of k to point j of l, in [0, pi]; 0 when tangent to both there.
double tangency_error(const WorldContours& world, int k, int l, int i, int j);

struct DescentResult {
  double error = 0.0;
  int bi = 0;
  int bj = 0;
};
DescentResult descend_tangency(const WorldContours& world, int k, int l, int i, int j);

struct SnapResult {
  int I = 0;
  int J = 0;
  int RI = 0;  // resume row
  int RJ = 0;  // resume column
  double error = 0.0;
};
SnapResult snap_to_runs(const WorldContours& world, int k, int l, int bi, int bj);

// Work of the scans, for benchmarks and tests: evaluations of tangency_error are added here.
struct TangentScanStats {
  long long evaluations = 0;
};

// Replaces tangent entries (k, l) and (l, k). Does nothing when k == l. Not for slots 14 and 15.
void common_tangents(const WorldContours& world, TangentTable& tangents, int k, int l,
                     TangentScanStats* stats = nullptr);

// Joins the two turning circles of a pose (each doubled, count n) into `merged`, MERGED_CIRCLES_FORM of
// count 2n: the first circle's points 0..n-1, the pose at n, the second circle's points 1..n (its point
// n repeats the pose).
void join_circles(const ContourTable& first, const ContourTable& second, ContourTable& merged);

// merged = first, then second with shift_first / shift_second added to its indices, cut at 20;
// mirror = merged with the indices exchanged. With the shift of the first circle's count on the circle
// side, the indices read on the joined circles.
void merge_circle_candidates(const TangentPair& first, const TangentPair& second, int shift_first,
                             int shift_second, TangentPair& merged, TangentPair& mirror);

// Tangents from both start circles (10, 11) to slot a, merged into slot 14 and entries (14, a), (a, 14).
void start_circle_tangents(WorldContours& world, TangentTable& tangents, int a,
                           TangentScanStats* stats = nullptr);
// Tangents from slot a to both final circles (12, 13), merged into slot 15 and entries (a, 15), (15, a).
void final_circle_tangents(WorldContours& world, TangentTable& tangents, int a,
                           TangentScanStats* stats = nullptr);

}  // namespace agv
