// Start-up of the scene: libraries, start values, default obstacles, the console guide and key.
#pragma once

#include "app/app_state.h"
#include "base/console.h"

namespace agv {

// The free-space path between the scene's poses for its vehicle, its step plan and trajectory tables.
// Refusals are printed on the console in the order planning meets them: a plan too long (its line
// twice), then the step the discretisation stopped before. False when the plan is refused.
bool plan_free_space(Scene& scene, Console& console);

// build_shape_library + build_limit_contours (console texts included).
void build_libraries(AppState& app, Console& console);

// Start values, the free-space path of the default poses, circles, three obstacles, the guide, one key.
void reset_scene(AppState& app, Console& console);

// The whole console phase of the program: build_libraries, the title, reset_scene (which reads the key).
void start_up(AppState& app, Console& console);

}  // namespace agv
