/*
 * Draws the small parts laid over the picture: texts, numbered labels, markers, turning circles,
 * sampled paths and the shape palette. Texts pass through draw_text, which strips line ends and
 * terminators before the canvas sees them, so label and length buffers can be handed over whole.
 * World positions are multiplied by the zoom and shifted by the origin or pan before drawing,
 * while label frames keep a fixed size in the view. Backgrounds are drawn before the frames and
 * texts that lie on them.
 */
#include "render/overlays.h"

#include <algorithm>
#include <cmath>

#include "base/constants.h"
#include "render/primitives.h"

namespace agv {
namespace {

// Longer than any text of the frame; a longer one is cut here.
constexpr int TEXT_CAPACITY = 160;

// Replaces just the first character; the line end and terminator set by the caller stay.
template <std::size_t N>
void write_glyph_label(std::array<char, N>& buffer, int n) {
  buffer[0] = glyph_for(n);
}

}  // namespace

void draw_text(Canvas& c, double x, double y, int font, std::string_view text) {
  (void)font;  // font 8, Helvetica 18, is the only one
  std::array<char, TEXT_CAPACITY> visible{};
  int n = 0;
  for (char ch : text) {
    // The labels below pass their whole three-character array, terminator included, so the text
    // has to end here.
    if (ch == '\0') break;
    if (ch == '\n' || ch == '\r') continue;
    if (n == TEXT_CAPACITY) break;
    visible[n++] = ch;
  }
  // The view refers to a local buffer, so a canvas that keeps the text must copy it.
  c.text(x, y, std::string_view(visible.data(), static_cast<std::size_t>(n)));
}

char glyph_for(int n) {
  // Tested as signed numbers, before the cast could turn a negative n into a huge index.
  if (n < 0 || n >= static_cast<int>(GLYPHS.size())) return NO_GLYPH;
  return GLYPHS[static_cast<std::size_t>(n)];
}

void format_length(double value, LengthText& buffer) {
  // Written as a negation so that NaN, which fails both comparisons, takes this branch too. The
  // upper bound keeps t within 99999999, which fits an int and the digit buffer.
  if (!(value >= 0.0 && value < 1e9)) {
    constexpr std::string_view unknown = "--.--\n";
    std::copy(unknown.begin(), unknown.end(), buffer.begin());
    buffer[unknown.size()] = '\0';
    return;
  }
  const double v = value;
  // Digits are cut off, not rounded: 12.999 gives t = 1, u = 2, d1 = 9, d2 = 9.
  const int t = static_cast<int>(std::trunc(v / 10.0));
  const int u = static_cast<int>(std::trunc(v - 10 * t));
  const int d1 = static_cast<int>(std::trunc((v - 10 * t - u) * 10.0));
  const int d2 = static_cast<int>(std::trunc((v - 10 * t - u) * 100.0 - 10 * d1));
  std::size_t at = 0;
  if (t < 10) {
    buffer[at++] = glyph_for(t);
  } else {
    // Every digit of the tens: the two-place field would need glyphs that do not exist.
    std::array<char, 12> digits{};
    int k = 0;
    // Digits come out lowest first, 123 as 3, 2, 1, and the next loop copies them in reverse.
    for (int rest = t; rest > 0; rest /= 10) digits[k++] = static_cast<char>('0' + rest % 10);
    while (k > 0) buffer[at++] = digits[--k];
  }
  buffer[at++] = glyph_for(u);
  buffer[at++] = '.';
  buffer[at++] = glyph_for(d1);
  buffer[at++] = glyph_for(d2);
  buffer[at++] = '\n';
  buffer[at] = '\0';
}

void draw_title(Canvas& c) { draw_text(c, -0.99, 0.95, HELVETICA_18, TITLE); }

void draw_disk_label(Canvas& c, Vec2 position, double s, int n, Color colour) {
  std::array<char, 3> label{'0', '\n', '\0'};
  write_glyph_label(label, n);
  // The disk hides what lies behind the label, so it precedes the ring and the number. s moves the
  // number only; the radius is fixed.
  fill_disk(c, position, DISK_LABEL_RADIUS, COLOR_WHITE);
  draw_circle(c, position, DISK_LABEL_RADIUS, colour);
  draw_text(c, position.x - 0.15 * s, position.y - 0.15 * s, HELVETICA_18,
            std::string_view(label.data(), label.size()));
}

void draw_square_label(Canvas& c, Vec2 position, double s, int n, Color colour) {
  std::array<char, 3> label{'0', '\n', '\0'};
  write_glyph_label(label, n);
  const Vec2 t{position.x - 0.09 * s, position.y - 0.09 * s};
  // The lower left corner of the frame, slightly outside the text's start: for s = 0.2 the text
  // starts 0.018 left of and below position, the frame 0.022 left and 0.024 below.
  const Vec2 q{t.x - 0.02 * s, t.y - 0.03 * s};
  fill_rectangle(c, q, SQUARE_LABEL_WIDTH, SQUARE_LABEL_FILL_HEIGHT, 0, COLOR_WHITE);
  draw_rectangle(c, q, SQUARE_LABEL_WIDTH, SQUARE_LABEL_FRAME_HEIGHT, 0, colour);
  draw_text(c, t.x, t.y, HELVETICA_18, std::string_view(label.data(), label.size()));
}

void fill_marker(Canvas& c, const ViewTransform& view, Vec2 world, double r, Color colour) {
  const Vec2 centre{world.x * view.zoom + view.pan_x, world.y * view.zoom + view.pan_y};
  fill_disk(c, centre, r * view.zoom, colour);
}

void draw_turning_circles(Canvas& c, int which, const Pose& P0, const Pose& Pf, Vec2 origin, double zoom,
                          double radius) {
  if (which != START_LEFT_SLOT && which != FINAL_LEFT_SLOT) return;
  const Pose& p = which == START_LEFT_SLOT ? P0 : Pf;
  const double l = radius;
  // The centres lie one radius to either side of the heading, so both circles touch it at the
  // pose. For theta = 0 they are (x, y + l) and (x, y - l).
  const Vec2 left{p.x - l * std::sin(p.theta), p.y + l * std::cos(p.theta)};
  const Vec2 right{p.x + l * std::sin(p.theta), p.y - l * std::cos(p.theta)};
  draw_circle(c, {left.x * zoom + origin.x, left.y * zoom + origin.y}, zoom * l, COLOR_BLUE);
  draw_circle(c, {right.x * zoom + origin.x, right.y * zoom + origin.y}, zoom * l, COLOR_BLUE);
}

void draw_path_samples(Canvas& c, const PathSlot& path, Vec2 origin, double zoom, double width,
                       Color colour) {
  // sample_count is used as the index of the last sample: 3 draws three segments through samples 0
  // to 3, and 0 draws none.
  const int last = std::min(path.sample_count, MAX_PATH_SAMPLES - 1);
  auto q = [&](int j) {
    return Vec2{zoom * path.samples[j].x + origin.x, zoom * path.samples[j].y + origin.y};
  };
  for (int j = 1; j <= last; ++j) draw_segment(c, q(j - 1), q(j), width, colour);
}

void draw_shape_palette(Canvas& c, const ShapeLibrary& lib, Vec2 origin, double scale, double zoom,
                        Color colour) {
  // Shapes are numbered from 1, so entry 0 of the tables is not read, and t is also the number on
  // the label.
  for (int t = 1; t <= SHAPE_COUNT; ++t) {
    const Vec2 centre{0.1 * (origin.x + PALETTE_DX[t]), 0.1 * (origin.y + PALETTE_DY)};
    const ShapeEntry& shape = lib.shapes[t];
    fill_outline_pieces(c, shape.outline.points, shape.outline.count, shape.fill_pieces, centre, scale,
                        colour);
    draw_square_label(c, centre, zoom, t, COLOR_BLACK);
  }
}

}  // namespace agv
