// The plot panel (F3 in mode 'A'): how closely each vehicle model follows the run path, drawn over the
// lower part of the window on top of the finished frame; for a built path also its speed profile.
#pragma once

#include <array>

#include "app/app_state.h"
#include "render/canvas.h"

namespace agv {

inline constexpr int PLOT_MODELS = 3;
// Indexed by model index q (vehicle model q + 1).
inline constexpr std::array<const char*, PLOT_MODELS> PLOT_MODEL_NAMES{
    "differential drive", "front-steer front-drive", "front-steer rear-drive"};
inline constexpr std::array<Color, PLOT_MODELS> PLOT_MODEL_COLORS{COLOR_BLUE, COLOR_RED,
                                                                  Color{0.0f, 0.6f, 0.0f, 0.0f}};
// The target steering phi_ref, drawn thin beneath the models' phi; the speed limits beneath the speed.
inline constexpr Color PLOT_TARGET_COLOR{0.55f, 0.55f, 0.55f, 0.0f};

// Panel rectangle, view units. It only covers: nothing of the frame beneath moves.
inline constexpr double PLOT_PANEL_LEFT = -1.0;
inline constexpr double PLOT_PANEL_RIGHT = 1.0;
inline constexpr double PLOT_PANEL_BOTTOM = -1.0;
inline constexpr double PLOT_PANEL_TOP = -0.3;

// What the panel plots and prints for one model, from rows 0..Nk of its tables.
struct ModelDeviationSummary {
  bool current = false;       // false: plan refused or tables left from an older path; nothing plotted
  int last_row = -1;          // Nk
  double max_position = 0.0;  // m, largest distance between vehicle point and reference point
  int max_position_row = 0;
  double max_heading = 0.0;  // rad, largest |vehicle heading - reference heading|
  int max_heading_row = 0;
  // Ranges of the plotted values: reference travelled distance (m), signed heading deviation (rad),
  // and steering phi together with its target phi_ref (rad).
  double distance_min = 0.0, distance_max = 0.0;
  double heading_min = 0.0, heading_max = 0.0;
  double steer_min = 0.0, steer_max = 0.0;
};

// q is the model index 0..2. Never reads past row MAX_PATH_STEPS - 1.
ModelDeviationSummary summarize_deviation(const TrajectoryTables& tables, const FreePathSteps& steps, int q);
// The same over rows 0..last of any tables (last < 0: not current).
ModelDeviationSummary summarize_rows(const TrackTables& tables, int last, int q);

// An axis covering [lo, hi] with about `intervals` ticks spaced by step (1, 2 or 5 times a power of
// ten), printed with decimals digits after the point. A span of zero still gives a usable axis.
struct PlotAxis {
  double lo = 0.0;
  double hi = 1.0;
  double step = 0.25;
  int ticks = 5;  // lo, lo + step, ..., hi
  int decimals = 2;
};
PlotAxis nice_axis(double lo, double hi, int intervals = 4);

// Draws the panel when app.session.ui.plot_panel is set in mode 'A'; otherwise nothing. Call it last in the
// frame, before present.
void draw_plot_panel(const AppState& app, Canvas& canvas);

}  // namespace agv
