// The canvas of the real window: fixed-function OpenGL, drawn so that the driver has little to do.
#pragma once

#include <memory>

#include "render/canvas.h"

namespace agv {

// Needs a current GL context (the GLUT window) from the first clear on; make one at start-up and keep it.
//
// A software renderer pays for every begin/end group and every state change with a draw of its own, so
// this canvas sends colour, line width and lighting only when a primitive or a text needs a value GL
// does not have yet, and gathers consecutive primitives of the same kind and state into one client-side
// vertex array, drawn with one glDrawArrays (lines) or glMultiDrawArrays (polygons, line loops) when
// the kind or the state changes, before a text and at present. Translations are applied here, in
// floats as GL applies them (x + tx, one rounding), so that the small local frames of disks and
// markers do not end a batch; a rotation hands the matrix to GL until its frame is popped. Drawing
// order, vertex values and primitives are those of the calls, so the pixels are the same as one GL
// call per canvas call (the window test compares them with such a canvas). Every frame is complete in itself:
// the arrays are emptied by present, and nothing lives in GL between frames (no display lists, no buffer
// objects).
//
// As in the record, a colour, line width or lighting set between begin and end applies from the next
// primitive on.
class GlCanvas final : public Canvas {
 public:
  GlCanvas();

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

  // Room of the arrays, fixed at construction: a fuller batch is drawn and a new one begun, and a
  // single primitive longer than the vertex room is drawn vertex by vertex.
  static constexpr int MAX_VERTICES = 1 << 16;
  static constexpr int MAX_PRIMITIVES = 1 << 12;
  static constexpr int MAX_MATRIX_DEPTH = 32;  // GL's model-view stack holds at least 32

 private:
  struct DrawState {
    Color color{1.0f, 1.0f, 1.0f, 1.0f};  // GL's initial current colour
    float line_width = 1.0f;
    bool lighting = false;
  };

  bool batch_accepts(Primitive p) const;
  void draw_batch();
  void send_color_and_lighting(const DrawState& s);
  void send_line_width(float w);
  void start_streaming();
  bool gl_holds_matrix() const { return gl_matrix_from_ >= 0; }

  DrawState wanted_;  // as the calls have set it: what one GL call per canvas call would have left
  DrawState sent_;    // what GL has, where the flags below say it is known
  bool color_known_ = false, line_width_known_ = false, lighting_known_ = false;

  // The batch: primitives of one kind drawn with one state, in call order.
  bool batch_open_ = false;
  Primitive batch_primitive_ = Primitive::Lines;
  DrawState batch_state_;
  int vertex_count_ = 0;
  int primitive_count_ = 0;
  std::unique_ptr<float[]> xy_;  // x, y of each vertex
  std::unique_ptr<int[]> first_;
  std::unique_ptr<int[]> count_;

  // The model-view stack. Levels of pure translation are kept here and GL's matrix stays the identity;
  // from the level of the first rotation on (gl_matrix_from_), GL holds the matrix.
  struct Offset {
    float x = 0.0f, y = 0.0f;
  };
  Offset offset_[MAX_MATRIX_DEPTH];
  int depth_ = 0;
  int gl_matrix_from_ = -1;

  // The primitive between begin and end.
  bool in_primitive_ = false;
  bool streaming_ = false;  // too long for the arrays: sent between glBegin and glEnd
  int primitive_start_ = 0;
};

}  // namespace agv
