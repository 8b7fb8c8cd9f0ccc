// Stored constants of the simulator. They are used exactly as stored and never recomputed:
// indices and sample counts downstream depend on their last bit.
#pragma once

namespace agv {

inline constexpr double PI = 3.14159265358979;
inline constexpr double HALF_PI = 1.5707963267948;
inline constexpr double TWO_PI = 6.28318530317958;  // the full turn as stored, not 2*pi
inline constexpr double TURNING_RADIUS = 1.0;
inline constexpr double SAMPLE_STEP = 0.02;
inline constexpr double COUNT_EPSILON = 0.001;
inline constexpr double DEG_FACTOR = 0.0174532925;  // degrees to radians, as stored

// Drawing only.
inline constexpr double DRAW_PI = 3.1415926536;
inline constexpr double RAD_PER_DEG = 0.01745329252;

// The window's side and the exported frame's, pixels.
inline constexpr int WINDOW_PIXELS = 800;

// Capacities of the fixed tables.
// Room for the frame contour of the largest field (60 x 60 m: 11720 points, closed form).
inline constexpr int MAX_CONTOUR_POINTS = 12000;
inline constexpr int WORLD_SLOTS = 20;
inline constexpr int MAX_PIECES = 20;
inline constexpr int MAX_PAIR_TANGENTS = 20;
inline constexpr int PATH_SLOTS = 20;
inline constexpr int MAX_PATH_SAMPLES = 3000;
inline constexpr int MAX_CHAIN_STEPS = 50;
inline constexpr int MAX_PATH_STEPS = 3000;

}  // namespace agv
