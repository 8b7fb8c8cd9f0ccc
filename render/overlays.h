// What sits on top of the scene geometry: bitmap text, number labels, markers, turning circles, path
// polylines, the length format and the shape palette. Positions in view units unless said otherwise.
#pragma once

#include <array>
#include <string_view>

#include "app/records.h"
#include "base/vehicle_profile.h"
#include "geometry/tables.h"
#include "render/canvas.h"

namespace agv {

inline constexpr int HELVETICA_18 = 8;  // the one bitmap font number the system uses
inline constexpr std::string_view GLYPHS = "0123456789SsF";
inline constexpr std::string_view TITLE = "Path Generation of Collision Avoidance    1grid=[100, 100][cm]";
inline constexpr char NO_GLYPH = '?';

inline constexpr double DISK_LABEL_RADIUS = 0.025;
inline constexpr double SQUARE_LABEL_WIDTH = 0.035;
inline constexpr double SQUARE_LABEL_FILL_HEIGHT = 0.04;
inline constexpr double SQUARE_LABEL_FRAME_HEIGHT = 0.045;
inline constexpr std::array<double, 7> PALETTE_DX{0.0, -7.0, -5.5, -3.3, 0.0, 3.3, 6.4};  // by shape
inline constexpr double PALETTE_DY = 6.4;

// Text from the raster position (x, y) up to the first terminator. It has no colour of its own: drawn
// between primitives it is lit, that is near-black. Line feeds have no glyph and are left out.
void draw_text(Canvas& c, double x, double y, int font, std::string_view text);

// Character n of GLYPHS for 0..12 ('S' start circles, 's', 'F' final circles); NO_GLYPH otherwise.
char glyph_for(int n);

// Room for any length below 10^9 m in the shape "12.34" plus a line feed and the terminator.
using LengthText = std::array<char, 16>;
inline constexpr LengthText LENGTH_TEXT_START{'0', '0', '.', '0', '0', '\0'};
// Truncated to two decimals: 12.345 -> "12.34", 7.5 -> "07.50"; from 100 m on all integer digits are
// shown ("123.45"). Values that are negative, not finite or too large give "--.--".
void format_length(double value, LengthText& buffer);

void draw_title(Canvas& c);
// White disk with a coloured rim and the glyph of n; the glyph offset follows the size s (the zoom).
void draw_disk_label(Canvas& c, Vec2 position, double s, int n, Color colour);
// White box with a coloured frame and the glyph of n.
void draw_square_label(Canvas& c, Vec2 position, double s, int n, Color colour);
// Filled disk at a world position (metres), radius in metres, under the view transform.
void fill_marker(Canvas& c, const ViewTransform& view, Vec2 world, double r, Color colour);
// The two turning circles of P0 (which = 10) or Pf (12) in blue, left first; other values draw nothing.
void draw_turning_circles(Canvas& c, int which, const Pose& P0, const Pose& Pf, Vec2 origin, double zoom,
                          double radius = DEFAULT_TURNING_RADIUS);
// Polyline through the samples of a path slot; width in view units. An empty slot draws nothing.
void draw_path_samples(Canvas& c, const PathSlot& path, Vec2 origin, double zoom, double width, Color colour);
// The six shapes filled at fixed window places along the top, each with its number in a box.
void draw_shape_palette(Canvas& c, const ShapeLibrary& lib, Vec2 origin, double scale, double zoom,
                        Color colour);

}  // namespace agv
