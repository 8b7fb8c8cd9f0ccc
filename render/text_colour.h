// The colour fixed-function GL gives what it draws: with lighting on and no light source only the
// ambient term is left (global ambient 0.2 times material ambient 0.2), a near-black grey.
#pragma once

#include "render/canvas.h"

namespace agv {

inline constexpr Color LIT_AMBIENT{0.04f, 0.04f, 0.04f, 1.0f};

inline constexpr Color raster_colour(bool lighting, Color current) {
  return lighting ? LIT_AMBIENT : current;
}

}  // namespace agv
