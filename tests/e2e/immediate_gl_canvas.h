// The window's previous canvas, kept for the tests: each call is the one fixed-function OpenGL call it
// stands for. The pixel-identity test draws every frame with it and with GlCanvas and compares them.
// Texts follow the rule of every canvas (render/canvas.h: bytes without a glyph as the placeholder).
#pragma once

#include "render/canvas.h"

namespace agv {

// Needs a current GL context (the GLUT window). Keeps no state: GL holds it all.
class ImmediateGlCanvas final : public Canvas {
 public:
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
};

}  // namespace agv
