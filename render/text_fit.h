// How wide the window's bitmap font draws a text, and how much of a text fits a width.
#pragma once

#include <cstddef>
#include <string_view>

namespace agv {

inline constexpr std::string_view TEXT_ELLIPSIS = "...";  // the font has no ellipsis glyph

// Pixels Helvetica 18 (GLUT's bitmap font) advances for s as every canvas draws it (drawable_text).
int text_pixels(std::string_view s);

// s.size() when s fits in pixels; else how many of its leading bytes fit with TEXT_ELLIPSIS after them.
std::size_t fitting_bytes(std::string_view s, double pixels);

}  // namespace agv
