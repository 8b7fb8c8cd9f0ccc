// The drawing interface: exactly the fixed-function calls the frame uses, nothing more.
#pragma once

#include <string>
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

// Every text path (the window's bitmap font, the record, the SVG and PNG writers) draws a text up to its
// first NUL and only the printable ASCII bytes 0x20..0x7E, which both the window's font and the
// pictures' segment font have glyphs for; any other byte shows as TEXT_PLACEHOLDER, the same everywhere.
inline constexpr char TEXT_PLACEHOLDER = '?';

constexpr char drawable_char(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 0x20 && u < 0x7F ? c : TEXT_PLACEHOLDER;
}

// s as every canvas draws it: cut at the first NUL, other bytes without a glyph replaced.
inline std::string drawable_text(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c == '\0') break;
    out += drawable_char(c);
  }
  return out;
}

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
  // Helvetica 18 bitmap text from the raster position (x, y), view units; any bytes (see drawable_text).
  virtual void text(double x, double y, std::string_view s) = 0;
};

}  // namespace agv
