// The canvas of the real window: each call is the one fixed-function OpenGL call it stands for.
#pragma once

#include "render/canvas.h"

namespace agv {

// Needs a current GL context (the GLUT window). Keeps no state: GL holds it all.
class GlCanvas final : public Canvas {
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
