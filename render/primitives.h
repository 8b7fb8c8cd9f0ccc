// Immediate-mode drawing operations in view units (-1..+1 across the window), from which every frame
// is built. Each one turns lighting off on entry and back on at exit, so text drawn between them is lit
// (near-black); those with a local frame save and restore the model-view matrix around it.
#pragma once

#include <span>

#include "base/pose.h"
#include "geometry/tables.h"
#include "render/canvas.h"

namespace agv {

inline constexpr int CIRCLE_SEGMENTS = 120;  // vertices of a circle; steps of a half turn in a bar
inline constexpr double PIXELS_PER_VIEW_UNIT = 400.0;
inline constexpr double DEFAULT_LINE_WIDTH = 2.0;  // pixels, restored by draw_outline and draw_segment
inline constexpr double ARROW_SHAFT_FACTOR = 0.02;
inline constexpr double ARROW_HEAD_FACTOR = 0.1;
inline constexpr double CONTOUR_LINE_WIDTH = 0.005;  // view units: 2 pixels

// Multiplies by the pixel scale and divides again; every coordinate and size goes through it.
double to_view_units(double v);

void fill_polygon(Canvas& c, std::span<const Vec2> points, Color colour);
// Closed outline through all points; width in view units (x 400 pixels). Leaves DEFAULT_LINE_WIDTH.
void draw_outline(Canvas& c, std::span<const Vec2> points, double width, Color colour);
// One segment, no transformation; width in view units. Leaves DEFAULT_LINE_WIDTH.
void draw_segment(Canvas& c, Vec2 a, Vec2 b, double width, Color colour);
void fill_disk(Canvas& c, Vec2 centre, double r, Color colour);
// Drawn with the line width in force.
void draw_circle(Canvas& c, Vec2 centre, double r, Color colour);
// Rounded bar: L + W long overall, W wide, centred, long axis along theta (radians).
void fill_capsule(Canvas& c, Vec2 centre, double L, double W, double theta, Color colour);
void draw_capsule(Canvas& c, Vec2 centre, double L, double W, double theta, Color colour);
// w along theta and h to its left of the corner.
void fill_rectangle(Canvas& c, Vec2 corner, double w, double h, double theta, Color colour);
void draw_rectangle(Canvas& c, Vec2 corner, double w, double h, double theta, Color colour);
// Pentagon from b behind the reference point to a - b ahead, W wide, nose angle alpha.
void fill_pointed_body(Canvas& c, Vec2 reference, double a, double W, double b, double alpha, double theta,
                       Color colour);
// Arrow of overall length L ending at the tip; below the head length only the head is drawn.
void fill_arrow(Canvas& c, double size, Vec2 tip, double L, double theta, Color colour);
// Black grid of 2n x 2n cells; the two lines through the origin 2 pixels, the rest 1 (left in force).
void draw_grid(Canvas& c, Vec2 origin, double theta, int n, double dx, double dy);

// Fills each piece of an outline in closed form (count n, entry n repeats 0) mapped by scale and
// origin; piece indices past n continue from the start (index n + j is point j).
void fill_outline_pieces(Canvas& c, std::span<const Vec2> closed_outline, int n,
                         const SmallList<FillPiece, MAX_PIECES>& pieces, Vec2 origin, double scale,
                         Color colour);
// Placed obstacle of a world slot, piece by piece.
void fill_obstacle(Canvas& c, const WorldSlot& slot, Vec2 origin, double scale, Color colour);
// World contour of a slot: the closed 2-pixel outline through its count distinct points.
void draw_contour(Canvas& c, const WorldSlot& slot, Vec2 origin, double scale, Color colour);

}  // namespace agv
