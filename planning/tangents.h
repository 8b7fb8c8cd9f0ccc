// Common tangents between two world contours, found on the grid of index pairs, and the merged
// start/final circle candidates (slots 14 and 15).
#pragma once

#include <array>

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

// Bounds of a run of a contour's consecutive points, which let a scan skip cells proven above the
// threshold: a disc holding their points and, when their line directions lie within a quarter turn,
// the middle direction and half-width of that spread.
struct ScanBlock {
  Vec2 centre;
  double radius = 0.0;
  bool has_direction = false;
  double direction = 0.0;
  Vec2 unit;  // (cos, sin) of direction
  double half_width = 0.0;
  double chord_sine = 2.0;  // sin(threshold + half_width) plus margin; 2 disables the test
};
inline constexpr int SCAN_BLOCK = 16;              // points per block
inline constexpr int SCAN_GROUP = 8 * SCAN_BLOCK;  // points per group of blocks
inline constexpr int MAX_SCAN_BLOCKS = MAX_CONTOUR_POINTS / SCAN_BLOCK + 1;
inline constexpr int MAX_SCAN_GROUPS = MAX_CONTOUR_POINTS / SCAN_GROUP + 1;

// What every scan of a contour derives from it alone, as rows or as columns: the bounds of its blocks,
// of its groups and of the whole. A scan by common_tangents computes them for itself; the route search,
// which scans each contour against every other, prepares them once per contour.
struct ContourScanBounds {
  int columns = 0;  // points 0 .. columns - 1 are covered
  ScanBlock whole;
  std::array<ScanBlock, MAX_SCAN_GROUPS> groups{};
  std::array<ScanBlock, MAX_SCAN_BLOCKS> blocks{};
};
void prepare_scan_bounds(const ContourTable& c, ContourScanBounds& bounds);

// common_tangents with the two contours' bounds prepared by prepare_scan_bounds from slots k and l as
// they stand: the same tables to the bit.
void common_tangents(const WorldContours& world, TangentTable& tangents, int k, int l,
                     const ContourScanBounds& k_bounds, const ContourScanBounds& l_bounds,
                     TangentScanStats* stats = nullptr);
// The same scan writing the entry (k, l) alone, to `forward`: scans run side by side each write their own.
void common_tangents(const WorldContours& world, TangentPair& forward, int k, int l,
                     const ContourScanBounds& k_bounds, const ContourScanBounds& l_bounds,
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
