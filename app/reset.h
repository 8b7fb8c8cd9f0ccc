// Start-up of the scene: libraries, start values, default obstacles, the console guide and key.
#pragma once

#include "app/app_state.h"
#include "base/console.h"

namespace agv {

// build_shape_library + build_limit_contours (console texts included).
void build_libraries(AppState& app, Console& console);

// Start values, the free-space path of the default poses, circles, three obstacles, the guide, one key.
void reset_scene(AppState& app, Console& console);

// The whole console phase of the program: build_libraries, the title, reset_scene (which reads the key).
void start_up(AppState& app, Console& console);

}  // namespace agv
