#include "render/recording_canvas.h"

#include <cassert>
#include <cmath>
#include <numbers>

#include "render/text_colour.h"

namespace agv {

RecordingCanvas::RecordingCanvas() { stack_.push_back(Affine{}); }

void RecordingCanvas::clear() {
  // The buffers of the frame just drawn become the spares, in draw order, so that shape i of the next
  // frame reuses shape i's buffer. Spares the last frame did not need are freed, and so is a buffer far
  // larger than what it held: memory follows the last frames, not the largest shape ever drawn at each
  // position of the draw order.
  spare_.clear();
  spare_.reserve(frame_.shapes.size());
  for (RecordedShape& shape : frame_.shapes) {
    std::vector<Vec2>& v = shape.vertices;
    if (v.capacity() > 2 * v.size() + SPARE_SLACK) v = std::vector<Vec2>();
    v.clear();
    spare_.push_back(std::move(v));
  }
  next_spare_ = 0;
  frame_.shapes.clear();
  frame_.texts.clear();
  frame_.order.clear();
  stack_.assign(1, Affine{});
  in_primitive_ = false;
}

std::size_t RecordingCanvas::vertex_capacity() const {
  std::size_t n = current_.vertices.capacity();
  for (const RecordedShape& shape : frame_.shapes) n += shape.vertices.capacity();
  for (const std::vector<Vec2>& v : spare_) n += v.capacity();
  return n;
}

void RecordingCanvas::present() { ++presented_; }

void RecordingCanvas::set_color(Color c) { color_ = c; }

void RecordingCanvas::set_line_width(double pixels) {
  // GL ignores a width change between begin and end; so does the record.
  if (!in_primitive_) line_width_ = pixels;
}

void RecordingCanvas::set_lighting(bool on) {
  if (!in_primitive_) lighting_ = on;
}

void RecordingCanvas::push_matrix() { stack_.push_back(stack_.back()); }

void RecordingCanvas::pop_matrix() {
  assert(stack_.size() > 1 && "pop without push");
  if (stack_.size() > 1) stack_.pop_back();
}

void RecordingCanvas::translate(double x, double y) {
  Affine& m = stack_.back();
  m.tx += m.a * x + m.b * y;
  m.ty += m.c * x + m.d * y;
}

void RecordingCanvas::rotate(double degrees) {
  const double r = degrees * (std::numbers::pi / 180.0);
  const double cs = std::cos(r);
  const double sn = std::sin(r);
  Affine& m = stack_.back();
  const Affine o = m;
  m.a = o.a * cs + o.b * sn;
  m.b = -o.a * sn + o.b * cs;
  m.c = o.c * cs + o.d * sn;
  m.d = -o.c * sn + o.d * cs;
}

void RecordingCanvas::begin(Primitive p) {
  assert(!in_primitive_ && "begin inside begin");
  in_primitive_ = true;
  current_ = RecordedShape{p, color_, line_width_, lighting_, {}};
  if (next_spare_ < spare_.size()) current_.vertices = std::move(spare_[next_spare_++]);
}

void RecordingCanvas::vertex(double x, double y) {
  assert(in_primitive_ && "vertex outside begin/end");
  const Affine& m = stack_.back();
  current_.vertices.push_back(Vec2{m.a * x + m.b * y + m.tx, m.c * x + m.d * y + m.ty});
}

void RecordingCanvas::end() {
  assert(in_primitive_ && "end without begin");
  in_primitive_ = false;
  frame_.order.emplace_back(false, static_cast<int>(frame_.shapes.size()));
  frame_.shapes.push_back(std::move(current_));
  current_ = RecordedShape{};
}

void RecordingCanvas::text(double x, double y, std::string_view s) {
  const Affine& m = stack_.back();
  RecordedText t;
  t.position = Vec2{m.a * x + m.b * y + m.tx, m.c * x + m.d * y + m.ty};
  t.text = drawable_text(s);
  t.lighting = lighting_;
  t.color = raster_colour(lighting_, color_);
  frame_.order.emplace_back(true, static_cast<int>(frame_.texts.size()));
  frame_.texts.push_back(std::move(t));
}

}  // namespace agv
