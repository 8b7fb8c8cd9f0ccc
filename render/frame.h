// Composition of the whole picture from the state. It only reads.
#pragma once

#include "app/app_state.h"
#include "render/canvas.h"

namespace agv {

void draw_frame(const AppState& app, Canvas& canvas);

}  // namespace agv
