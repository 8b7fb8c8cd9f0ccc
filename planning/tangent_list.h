// Internals of the common-tangent scan that tests drive directly: the working list of raw candidates
// with its duplicate rule.
#pragma once

#include <algorithm>
#include <array>
#include <cstdlib>

#include "geometry/tables.h"
#include "planning/tangents.h"

namespace agv::tangent_detail {

inline constexpr int LAST_ENTRY = MAX_CONTOUR_POINTS - 1;
inline constexpr int DUPLICATE_SPAN = 5;
inline constexpr int RESUME_COLUMN_SKIP = 10;
inline constexpr int NO_PAIR = 10000;

// Reads never go past the table: an index beyond it reads the last entry.
inline Vec2 point_at(const ContourTable& c, int i) { return c.points[std::min(i, LAST_ENTRY)]; }

struct RawTangent {
  Vec2 p1;
  double a1 = 0.0;
  int I = 0;
  Vec2 p2;
  double a2 = 0.0;
  int J = 0;
  double error = 0.0;
};

struct WorkingList {
  int count = 0;
  std::array<RawTangent, MAX_RAW_TANGENTS> items{};
  int dup_i = NO_PAIR, dup_j = NO_PAIR;    // the last duplicate pair
  int mark_i = NO_PAIR, mark_j = NO_PAIR;  // resume mark of the previous result

  static bool near(int i, int j, int a, int b) {
    return std::abs(i - a) < DUPLICATE_SPAN && std::abs(j - b) < DUPLICATE_SPAN;
  }

  // Near-duplicates are compared with the last entry, the previous resume mark and the last duplicate
  // only, so a tangent found again after a resume replaces the entry (when better) instead of doubling
  // it. A full list drops new tangents but still lets a duplicate improve its last entry.
  void enter(const ContourTable& ck, const ContourTable& cl, const SnapResult& s);
};

}  // namespace agv::tangent_detail
