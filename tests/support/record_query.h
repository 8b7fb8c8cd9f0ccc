// Questions asked of a recorded frame: which texts stand where, which shapes have a colour and width; and
// the frame a state draws.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_state.h"
#include "render/frame.h"
#include "render/recording_canvas.h"

namespace agv::testing {

// The whole frame draw_frame composes from the state.
inline RecordedFrame frame_of(const AppState& app) {
  RecordingCanvas canvas;
  draw_frame(app, canvas);
  return canvas.frame();
}

inline bool near(double a, double b, double tol = 1e-9) { return std::fabs(a - b) <= tol; }

inline bool same_colour(Color a, Color b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

inline const RecordedText* text_at(const RecordedFrame& f, double x, double y) {
  for (const RecordedText& t : f.texts) {
    if (near(t.position.x, x) && near(t.position.y, y)) return &t;
  }
  return nullptr;
}

inline int count_text(const RecordedFrame& f, std::string_view s) {
  return static_cast<int>(
      std::count_if(f.texts.begin(), f.texts.end(), [&](const RecordedText& t) { return t.text == s; }));
}

inline int count_shapes(const RecordedFrame& f, const std::function<bool(const RecordedShape&)>& pred) {
  return static_cast<int>(std::count_if(f.shapes.begin(), f.shapes.end(), pred));
}

// A drawn segment: one Lines shape of two vertices.
inline auto segment_of(Color c, double pixels) {
  return [=](const RecordedShape& s) {
    return s.primitive == Primitive::Lines && s.vertices.size() == 2 && same_colour(s.color, c) &&
           near(s.line_width, pixels, 1e-9);
  };
}

// Largest distance of the vertices from a point, and the smallest.
inline double max_distance(const RecordedShape& s, Vec2 c) {
  double d = 0;
  for (const Vec2& v : s.vertices) d = std::max(d, std::hypot(v.x - c.x, v.y - c.y));
  return d;
}
inline double min_distance(const RecordedShape& s, Vec2 c) {
  double d = 1e300;
  for (const Vec2& v : s.vertices) d = std::min(d, std::hypot(v.x - c.x, v.y - c.y));
  return d;
}

}  // namespace agv::testing
