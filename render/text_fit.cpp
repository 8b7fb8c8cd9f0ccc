#include "render/text_fit.h"

#include <array>
#include <cstdint>

#include "render/canvas.h"

namespace agv {

namespace {

// Advances of GLUT's Helvetica 18 for the bytes 0x20..0x7E, as glutBitmapWidth gives them.
constexpr std::array<std::uint8_t, 95> HELVETICA_18_ADVANCE = {
    5,  6,  5,  10, 10, 16, 13, 4,  6,  6,  7,  10, 5,  11, 5,  5,   // space to /
    10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 5,  5,  10, 11, 10, 10,  // 0 to ?
    18, 12, 13, 14, 13, 11, 11, 14, 13, 6,  10, 13, 10, 16, 13, 15,  // @ to O
    12, 15, 12, 13, 12, 13, 14, 18, 13, 14, 12, 5,  5,  5,  9,  10,  // P to _
    4,  9,  11, 10, 11, 10, 6,  11, 10, 4,  4,  9,  4,  14, 10, 11,  // ` to o
    11, 11, 6,  9,  6,  10, 10, 14, 10, 10, 9,  6,  4,  6,  10};     // p to ~

int advance(char c) { return HELVETICA_18_ADVANCE[static_cast<unsigned char>(drawable_char(c)) - 0x20]; }

}  // namespace

int text_pixels(std::string_view s) {
  int px = 0;
  for (char c : s) {
    if (c == '\0') break;
    px += advance(c);
  }
  return px;
}

std::size_t fitting_bytes(std::string_view s, double pixels) {
  if (text_pixels(s) <= pixels) return s.size();
  double room = pixels - text_pixels(TEXT_ELLIPSIS);
  std::size_t n = 0;
  while (n < s.size() && advance(s[n]) <= room) room -= advance(s[n++]);
  return n;
}

}  // namespace agv
