// The drawing interface: exactly the fixed-function calls the frame uses, nothing more.
#pragma once

#include <string_view>

namespace agv {

struct Color {
  float r = 0, g = 0, b = 0, a = 0;
};

inline constexpr Color COLOR_RED{1.0f, 0.0f, 0.0f, 0.0f};
inline constexpr Color COLOR_GREEN{0.0f, 1.0f, 0.0f, 0.0f};
inline constexpr Color COLOR_BLUE{0.0f, 0.0f, 1.0f, 0.0f};
inline constexpr Color COLOR_WHITE{1.0f, 1.0f, 1.0f, 0.0f};
inline constexpr Color COLOR_BLACK{0.0f, 0.0f, 0.0f, 0.0f};

enum class Primitive { Polygon, LineLoop, Lines };

class Canvas {
 public:
  virtual ~Canvas() = default;
  virtual void clear() = 0;    // colour and depth, identity model-view
  virtual void present() = 0;  // flush and swap
  virtual void set_color(Color c) = 0;
  virtual void set_line_width(double pixels) = 0;
  virtual void set_lighting(bool on) = 0;
  virtual void push_matrix() = 0;
  virtual void pop_matrix() = 0;
  virtual void translate(double x, double y) = 0;
  virtual void rotate(double degrees) = 0;  // about the z axis
  virtual void begin(Primitive p) = 0;
  virtual void vertex(double x, double y) = 0;
  virtual void end() = 0;
  // Helvetica 18 bitmap text from the raster position (x, y), view units.
  virtual void text(double x, double y, std::string_view s) = 0;
};

}  // namespace agv
