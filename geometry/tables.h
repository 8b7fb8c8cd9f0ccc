// The sampled-curve record and the shared scene tables: shape library, world slots, tangent table.
#pragma once

#include <array>

#include "base/constants.h"
#include "base/pose.h"

namespace agv {

// How a ContourTable stores its curve; readers take indices by it, never by the slot number.
enum ContourForm : int {
  // Entry n repeats point 0 (the shape library, the wall frame).
  CLOSED_FORM,
  // Entries n..2n-1 repeat 0..n-1 and 2n repeats 0, so indices 0..2n read without wrapping (placed
  // obstacles, turning circles).
  DOUBLED_FORM,
  // The two turning circles of a pose joined end to end, entries 0..n with the pose at 0, n/2 and n
  // (slots 14 and 15); indices are clamped to 0..n, not wrapped.
  MERGED_CIRCLES_FORM,
};

// A sampled closed curve. Points run counter-clockwise around the region they enclose; angles are the
// direction of travel towards increasing index (the right turning circle is the one exception).
struct ContourTable {
  int count = 0;
  ContourForm form = CLOSED_FORM;
  std::array<Vec2, MAX_CONTOUR_POINTS> points{};
  std::array<double, MAX_CONTOUR_POINTS> angles{};
};

// Polygon through outline points first..first+edges; indices of n and above continue from point 0.
struct FillPiece {
  int first = 0;
  int edges = 0;
};

// End indices of a straight stretch of a limit contour; first == last marks an edge that left none.
struct StraightRun {
  int first = 0;
  int last = 0;
};

struct TangentCandidate {
  int first_index = 0;   // touching index on the pair's first contour
  int second_index = 0;  // touching index on the pair's second contour
};

template <typename T, int N>
struct SmallList {
  int count = 0;
  std::array<T, N> items{};
};

struct ShapeEntry {
  ContourTable outline;  // closed form, shape coordinates
  SmallList<FillPiece, MAX_PIECES> fill_pieces;
  Vec2 reference_point;
  ContourTable limit;  // closed form
  SmallList<StraightRun, MAX_PIECES> runs;
  SmallList<int, MAX_PIECES> pinned_points;         // ascending
  SmallList<TangentCandidate, MAX_PIECES> bridges;  // self tangents over concavities
};

inline constexpr int SHAPE_ELLIPSE = 1;
inline constexpr int SHAPE_RECTANGLE = 2;
inline constexpr int SHAPE_NOTCHED_RECTANGLE = 3;
inline constexpr int SHAPE_INVERTED_T = 4;
inline constexpr int SHAPE_U = 5;
inline constexpr int SHAPE_STAIRCASE = 6;
inline constexpr int SHAPE_COUNT = 6;

struct ShapeLibrary {
  std::array<ShapeEntry, SHAPE_COUNT + 1> shapes{};  // by shape number 1..SHAPE_COUNT; entry 0 unused
};

// World slot numbers.
inline constexpr int MAX_OBSTACLES = 7;  // obstacle instance k lives in slot k, 1..7
inline constexpr int FRAME_SLOT = 8;
inline constexpr int START_LEFT_SLOT = 10;
inline constexpr int START_RIGHT_SLOT = 11;
inline constexpr int FINAL_LEFT_SLOT = 12;
inline constexpr int FINAL_RIGHT_SLOT = 13;
inline constexpr int START_CIRCLES_SLOT = 14;
inline constexpr int FINAL_CIRCLES_SLOT = 15;

// Outlines keep the capacity contours had before fields of their own size (the largest, the ellipse's,
// has 601 entries); only contours need room for a large field's frame.
inline constexpr int MAX_OUTLINE_POINTS = 3000;

struct OutlineTable {
  int count = 0;
  std::array<Vec2, MAX_OUTLINE_POINTS> points{};  // entries 0..count, entry count closes
};

// The fill of a concave polygon (an obstacle of real size): convex pieces (trapezoids) with vertices of their
// own.
inline constexpr int MAX_FILL_POLYGON_VERTICES = 6;
inline constexpr int MAX_FILL_POLYGONS = 128;
struct FillPolygon {
  int count = 0;
  std::array<Vec2, MAX_FILL_POLYGON_VERTICES> points{};
};
struct FillPolygons {
  int count = 0;
  std::array<FillPolygon, MAX_FILL_POLYGONS> items{};
};

struct WorldSlot {
  OutlineTable outline;  // placed raw outline, drawing only
  SmallList<FillPiece, MAX_PIECES> fill_pieces;
  FillPolygons fills;  // drawn after the pieces
  Vec2 label_anchor;
  ContourTable contour;  // doubled for obstacles and circles, closed for the frame, merged in 14 and 15
  SmallList<StraightRun, MAX_PIECES> runs;
  SmallList<int, MAX_PIECES> pinned_points;
  Vec2 circle_centre;  // left turning circle slots
  Pose circle_pose;    // left turning circle slots: the pose the two circles were built for
};

// False for a slot emptied by clear_obstacle (geometry/placement.h): a removed obstacle's number.
inline bool holds_obstacle(const WorldSlot& slot) { return slot.contour.count > 0; }

struct WorldContours {
  std::array<WorldSlot, WORLD_SLOTS> slots{};
};

struct TangentPair {
  int count = 0;
  std::array<TangentCandidate, MAX_PAIR_TANGENTS> candidates{};
};

// Entry (k, l) mirrors (l, k): same count and order, indices exchanged. (k, k) holds a shape's bridges.
struct TangentTable {
  std::array<std::array<TangentPair, WORLD_SLOTS>, WORLD_SLOTS> pairs{};
  TangentPair& at(int k, int l) { return pairs[k][l]; }
  const TangentPair& at(int k, int l) const { return pairs[k][l]; }
};

}  // namespace agv
