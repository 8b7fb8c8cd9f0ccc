// A canvas that applies the matrix stack itself and records every primitive in final view units.
#pragma once

#include <string>
#include <vector>

#include "base/pose.h"
#include "render/canvas.h"

namespace agv {

struct RecordedShape {
  Primitive primitive = Primitive::Polygon;
  Color color;
  double line_width = 1.0;     // pixels
  bool lighting = false;       // lighting state while it was drawn
  std::vector<Vec2> vertices;  // view units, after the model-view transform
};

struct RecordedText {
  Vec2 position;     // view units (raster position after the model-view transform)
  std::string text;  // as drawn: drawable_text of the string given
  bool lighting = false;
  Color color;  // colour that GL would latch at the raster position
};

struct RecordedFrame {
  std::vector<RecordedShape> shapes;
  std::vector<RecordedText> texts;
  // Draw order across both lists: entry i is (is_text, index into its list).
  std::vector<std::pair<bool, int>> order;
};

class RecordingCanvas final : public Canvas {
 public:
  RecordingCanvas();
  void clear() override;
  void present() override;
  void set_color(Color c) override;
  void set_line_width(double pixels) override;
  void set_lighting(bool on) override;
  void push_matrix() override;
  void pop_matrix() override;
  void translate(double x, double y) override;
  void rotate(double degrees) override;
  void begin(Primitive p) override;
  void vertex(double x, double y) override;
  void end() override;
  void text(double x, double y, std::string_view s) override;

  const RecordedFrame& frame() const { return frame_; }  // the frame being drawn or last presented
  int frames_presented() const { return presented_; }
  // Vertices the canvas holds room for (the frame, its spares): bounded by the last two frames' needs.
  std::size_t vertex_capacity() const;

 private:
  struct Affine {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;  // x' = a x + b y + tx, y' = c x + d y + ty
  };
  std::vector<Affine> stack_;
  RecordedFrame frame_;
  Color color_{1.0f, 1.0f, 1.0f, 1.0f};
  double line_width_ = 1.0;
  bool lighting_ = false;
  bool in_primitive_ = false;
  RecordedShape current_;
  int presented_ = 0;
  // Vertex buffers of the previous frame in draw order, reused so that a redraw of a like frame
  // allocates little; spare_[next_spare_] goes to the next shape.
  static constexpr std::size_t SPARE_SLACK = 16;  // vertices a kept buffer may have beyond twice its use
  std::vector<std::vector<Vec2>> spare_;
  std::size_t next_spare_ = 0;
};

}  // namespace agv
