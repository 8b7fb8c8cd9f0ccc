#include "render/plot_panel.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "app/paths/cusps.h"
#include "app/paths/path_profile.h"
#include "render/primitives.h"

namespace agv {
namespace {

// Layout, view units (400 pixels each). Helvetica 18 has a 13-pixel cap height.
constexpr double PIXEL = 1.0 / PIXELS_PER_VIEW_UNIT;
constexpr double COLUMN_WIDTH = 2.0 / 3.0;
constexpr double PLOT_MARGIN_LEFT = 0.17;  // room for the y tick labels
constexpr double PLOT_MARGIN_RIGHT = 0.035;
constexpr double PLOT_TOP = -0.475;
constexpr double PLOT_BOTTOM = -0.865;
constexpr double TITLE_BASELINE = -0.45;
constexpr double X_LABEL_BASELINE = -0.915;
constexpr double X_UNIT_BASELINE = -0.97;
constexpr double LEGEND_LEFT = -0.99;
constexpr double LEGEND_COLUMN = 2.0 / 3.0;
constexpr double LEGEND_BASELINE = -0.345;
constexpr double MAXIMA_BASELINE = -0.395;
constexpr double SWATCH_LENGTH = 12 * PIXEL;
constexpr double SWATCH_GAP = 4 * PIXEL;
constexpr double TITLE_INDENT = 4 * PIXEL;
constexpr double TICK_LENGTH = 4 * PIXEL;
constexpr double HALF_CAP = 6.5 * PIXEL;

constexpr double CURVE_WIDTH = 2 * PIXEL;
constexpr double TARGET_WIDTH = 1 * PIXEL;
constexpr double AXIS_WIDTH = 1 * PIXEL;
constexpr double MARK_WIDTH = 2 * PIXEL;
constexpr double SWATCH_WIDTH = 3 * PIXEL;
constexpr Color ZERO_LINE_COLOR{0.8f, 0.8f, 0.8f, 0.0f};

constexpr double RUN_CURVATURE_LIMIT = 5.0;  // 1/m

constexpr int X_INTERVALS = 3;  // x labels are wider than the y ones are tall
constexpr int Y_INTERVALS = 4;

// Advance of Helvetica 18 in pixels: exact for the digits and signs of tick labels, a fair mean for
// letters. Only used to centre or right-align short labels.
double text_width(std::string_view s) {
  double px = 0.0;
  for (char ch : s) {
    if (ch >= '0' && ch <= '9')
      px += 10.0;
    else if (ch == '.' || ch == ' ')
      px += 5.0;
    else if (ch == '-')
      px += 6.0;
    else
      px += 9.0;
  }
  return px * PIXEL;
}

struct PlotBox {
  double left, right, bottom, top;
  PlotAxis x, y;
  Vec2 map(double s, double v) const {
    return {left + (s - x.lo) / (x.hi - x.lo) * (right - left),
            bottom + (v - y.lo) / (y.hi - y.lo) * (top - bottom)};
  }
};

double tick_value(const PlotAxis& a, int i) {
  const double v = a.lo + i * a.step;
  return std::fabs(v) < a.step * 1e-9 ? 0.0 : v;  // no "-0.00"
}

// One open polyline through rows 0..last, unlit like the primitives; leaves DEFAULT_LINE_WIDTH.
template <typename PointAt>
void draw_curve(Canvas& c, int last, double width, Color colour, PointAt point_at) {
  if (last < 1) return;
  c.set_lighting(false);
  c.set_color(colour);
  c.set_line_width(width * PIXELS_PER_VIEW_UNIT);
  c.begin(Primitive::Lines);
  Vec2 prev = point_at(0);
  for (int j = 1; j <= last; ++j) {
    const Vec2 p = point_at(j);
    c.vertex(to_view_units(prev.x), to_view_units(prev.y));
    c.vertex(to_view_units(p.x), to_view_units(p.y));
    prev = p;
  }
  c.end();
  c.set_line_width(DEFAULT_LINE_WIDTH);
  c.set_lighting(true);
}

void draw_axes(Canvas& c, const PlotBox& box, double column_left, const char* title, bool zero_line) {
  char buf[32];
  if (zero_line && box.y.lo < 0.0 && box.y.hi > 0.0) {
    const double y0 = box.map(box.x.lo, 0.0).y;
    draw_segment(c, {box.left, y0}, {box.right, y0}, AXIS_WIDTH, ZERO_LINE_COLOR);
  }
  const std::array<Vec2, 4> frame{Vec2{box.left, box.bottom}, Vec2{box.right, box.bottom},
                                  Vec2{box.right, box.top}, Vec2{box.left, box.top}};
  draw_outline(c, frame, AXIS_WIDTH, COLOR_BLACK);
  for (int i = 0; i < box.x.ticks; ++i) {
    const double v = tick_value(box.x, i);
    const double x = box.map(v, box.y.lo).x;
    draw_segment(c, {x, box.bottom}, {x, box.bottom - TICK_LENGTH}, AXIS_WIDTH, COLOR_BLACK);
    std::snprintf(buf, sizeof buf, "%.*f", box.x.decimals, v);
    c.text(x - text_width(buf) / 2, X_LABEL_BASELINE, buf);
  }
  for (int i = 0; i < box.y.ticks; ++i) {
    const double v = tick_value(box.y, i);
    const double y = box.map(box.x.lo, v).y;
    draw_segment(c, {box.left - TICK_LENGTH, y}, {box.left, y}, AXIS_WIDTH, COLOR_BLACK);
    std::snprintf(buf, sizeof buf, "%.*f", box.y.decimals, v);
    c.text(box.left - TICK_LENGTH - 2 * PIXEL - text_width(buf), y - HALF_CAP, buf);
  }
  c.text(column_left + TITLE_INDENT, TITLE_BASELINE, title);
  const char* unit = "s [m]";
  c.text((box.left + box.right) / 2 - text_width(unit) / 2, X_UNIT_BASELINE, unit);
}

double column_left(int column) { return PLOT_PANEL_LEFT + column * COLUMN_WIDTH; }

PlotBox box_in(double col, double width, const PlotAxis& x, const PlotAxis& y) {
  return PlotBox{col + PLOT_MARGIN_LEFT, col + width - PLOT_MARGIN_RIGHT, PLOT_BOTTOM, PLOT_TOP, x, y};
}

PlotBox plot_box(int column, const PlotAxis& x, const PlotAxis& y) {
  return box_in(column_left(column), COLUMN_WIDTH, x, y);
}

void draw_panel_background(Canvas& c) {
  fill_rectangle(c, {PLOT_PANEL_LEFT, PLOT_PANEL_BOTTOM}, PLOT_PANEL_RIGHT - PLOT_PANEL_LEFT,
                 PLOT_PANEL_TOP - PLOT_PANEL_BOTTOM, 0.0, COLOR_WHITE);
  draw_segment(c, {PLOT_PANEL_LEFT, PLOT_PANEL_TOP}, {PLOT_PANEL_RIGHT, PLOT_PANEL_TOP}, 2 * PIXEL,
               COLOR_BLACK);
}

// A vertical line through s across the box.
void mark_at(Canvas& c, const PlotBox& box, double s, Color colour) {
  const double x = box.map(s, box.y.lo).x;
  draw_segment(c, {x, box.bottom}, {x, box.top}, MARK_WIDTH, colour);
}

// A built run path: its own heading and curvature against s, with its cusps marked. The vehicle models
// are only ever run on the free-space path, so they have nothing to show for it.
void draw_run_path_panel(const AppState& app, Canvas& c) {
  const PathProfile& p = app.session.run_profile;
  const int last = std::clamp(p.last, 0, MAX_PATH_SAMPLES - 1);
  double s_hi = p.s[static_cast<std::size_t>(last)];
  double h_lo = p.heading[0], h_hi = p.heading[0], k_lo = 0.0, k_hi = 0.0;
  for (int j = 0; j <= last; ++j) {
    const auto at = static_cast<std::size_t>(j);
    s_hi = std::max(s_hi, p.s[at]);
    h_lo = std::min(h_lo, p.heading[at]);
    h_hi = std::max(h_hi, p.heading[at]);
    k_lo = std::min(k_lo, p.curvature[at]);
    k_hi = std::max(k_hi, p.curvature[at]);
  }
  // Sharp concave corners of a contour reach tens of 1/m; the axis stops short of them.
  k_lo = std::max(k_lo, -RUN_CURVATURE_LIMIT);
  k_hi = std::min(k_hi, RUN_CURVATURE_LIMIT);

  draw_panel_background(c);
  const PathSlot& path =
      app.scene().paths[static_cast<std::size_t>(std::clamp(app.session.ui.run_path, 0, PATH_SLOTS - 1))];
  std::array<int, MAX_PATH_SAMPLES> cusps{};
  const int cusp_count = std::min(path_cusps(path, cusps), MAX_PATH_SAMPLES);
  char buf[96];
  std::snprintf(buf, sizeof buf, "path %d: heading and curvature against s, %d cusp%s (red)",
                app.session.ui.run_path, cusp_count, cusp_count == 1 ? "" : "s");
  c.text(LEGEND_LEFT, LEGEND_BASELINE, buf);
  c.text(LEGEND_LEFT, MAXIMA_BASELINE, "The vehicle models follow the free-space path L0 only.");

  const PlotAxis sx = nice_axis(0.0, s_hi, X_INTERVALS);
  const double half = (PLOT_PANEL_RIGHT - PLOT_PANEL_LEFT) / 2;
  const PlotBox heading = box_in(PLOT_PANEL_LEFT, half, sx, nice_axis(h_lo, h_hi, Y_INTERVALS));
  const PlotBox curvature = box_in(PLOT_PANEL_LEFT + half, half, sx, nice_axis(k_lo, k_hi, Y_INTERVALS));
  draw_axes(c, heading, PLOT_PANEL_LEFT, "heading [rad]", false);
  draw_axes(c, curvature, PLOT_PANEL_LEFT + half, "curvature [1/m]", true);
  const auto s_of = [&](int j) { return p.s[static_cast<std::size_t>(j)]; };
  draw_curve(c, last, CURVE_WIDTH, COLOR_BLUE,
             [&](int j) { return heading.map(s_of(j), p.heading[static_cast<std::size_t>(j)]); });
  draw_curve(c, last, CURVE_WIDTH, COLOR_BLUE, [&](int j) {
    const double k = std::clamp(p.curvature[static_cast<std::size_t>(j)], curvature.y.lo, curvature.y.hi);
    return curvature.map(s_of(j), k);
  });
  for (int i = 0; i < cusp_count; ++i) {
    const int j = cusps[static_cast<std::size_t>(i)];
    if (j < 0 || j > last) continue;
    for (const PlotBox* box : {&heading, &curvature}) mark_at(c, *box, s_of(j), COLOR_RED);
  }
  const int j = app.session.ui.run_sample;
  if (j >= 0 && j <= last) {
    for (const PlotBox* box : {&heading, &curvature}) mark_at(c, *box, s_of(j), COLOR_BLACK);
  }
}

void draw_legend(Canvas& c, const std::array<ModelDeviationSummary, PLOT_MODELS>& sum) {
  char buf[64];
  for (int q = 0; q < PLOT_MODELS; ++q) {
    const double x0 = LEGEND_LEFT + q * LEGEND_COLUMN;
    const double ys = LEGEND_BASELINE + HALF_CAP;
    draw_segment(c, {x0, ys}, {x0 + SWATCH_LENGTH, ys}, SWATCH_WIDTH, PLOT_MODEL_COLORS[q]);
    c.text(x0 + SWATCH_LENGTH + SWATCH_GAP, LEGEND_BASELINE, PLOT_MODEL_NAMES[q]);
    if (sum[q].current) {
      std::snprintf(buf, sizeof buf, "max %.3f m, %.3f rad", sum[q].max_position, sum[q].max_heading);
    } else {
      std::snprintf(buf, sizeof buf, "plan refused: not plotted");
    }
    c.text(x0 + SWATCH_LENGTH + SWATCH_GAP, MAXIMA_BASELINE, buf);
  }
}

}  // namespace

ModelDeviationSummary summarize_deviation(const TrajectoryTables& tables, const FreePathSteps& steps, int q) {
  assert(q >= 0 && q < PLOT_MODELS);
  ModelDeviationSummary s;
  const int last = current_track_rows(steps, q);
  if (last < 0) return s;
  assert(last < MAX_PATH_STEPS);
  s.current = true;
  s.last_row = last;
  const auto& ref = tables.reference_track[q];
  const auto& veh = tables.vehicle_track[q];
  const auto& dev = tables.track_deviation[q];
  s.distance_min = s.distance_max = ref[0][TRACK_DISTANCE];
  s.heading_min = s.heading_max = dev[0][TRACK_HEADING];
  s.steer_min = std::min(veh[0][TRACK_PHI], ref[0][TRACK_PHI]);
  s.steer_max = std::max(veh[0][TRACK_PHI], ref[0][TRACK_PHI]);
  s.max_position = -1.0;
  s.max_heading = -1.0;
  for (int j = 0; j <= last; ++j) {
    const double position = std::hypot(dev[j][TRACK_X], dev[j][TRACK_Y]);
    if (position > s.max_position) {
      s.max_position = position;
      s.max_position_row = j;
    }
    const double heading = std::fabs(dev[j][TRACK_HEADING]);
    if (heading > s.max_heading) {
      s.max_heading = heading;
      s.max_heading_row = j;
    }
    s.distance_min = std::min(s.distance_min, ref[j][TRACK_DISTANCE]);
    s.distance_max = std::max(s.distance_max, ref[j][TRACK_DISTANCE]);
    s.heading_min = std::min(s.heading_min, dev[j][TRACK_HEADING]);
    s.heading_max = std::max(s.heading_max, dev[j][TRACK_HEADING]);
    s.steer_min = std::min({s.steer_min, veh[j][TRACK_PHI], ref[j][TRACK_PHI]});
    s.steer_max = std::max({s.steer_max, veh[j][TRACK_PHI], ref[j][TRACK_PHI]});
  }
  return s;
}

PlotAxis nice_axis(double lo, double hi, int intervals) {
  if (!std::isfinite(lo) || !std::isfinite(hi)) return PlotAxis{};
  if (lo > hi) std::swap(lo, hi);
  const double scale = std::max({1.0, std::fabs(lo), std::fabs(hi)});
  if (hi - lo <= 1e-12 * scale) {
    // A flat curve: put it at the bottom when it is 0 (a deviation that never occurs), else in the middle.
    if (lo == 0.0) {
      hi = 1.0;
    } else {
      const double pad = 0.5 * std::fabs(lo);
      lo -= pad;
      hi += pad;
    }
  }
  const double raw = (hi - lo) / std::max(intervals, 1);
  if (!std::isfinite(raw)) return PlotAxis{};
  int e = static_cast<int>(std::floor(std::log10(raw)));
  double p = std::pow(10.0, e);
  const double f = raw / p;
  double m = f <= 1.0 ? 1.0 : f <= 2.0 ? 2.0 : f <= 5.0 ? 5.0 : 10.0;
  if (m == 10.0) {
    m = 1.0;
    ++e;
    p *= 10.0;
  }
  PlotAxis a;
  a.step = m * p;
  a.lo = std::floor(lo / a.step) * a.step;
  a.hi = std::ceil(hi / a.step) * a.step;
  a.ticks = static_cast<int>(std::lround((a.hi - a.lo) / a.step)) + 1;
  a.decimals = std::max(0, -e);
  return a;
}

void draw_plot_panel(const AppState& app, Canvas& c) {
  if (!app.session.ui.plot_panel || app.session.ui.mode != MODE_RUN) return;
  const int r = std::clamp(app.session.ui.run_path, 0, PATH_SLOTS - 1);
  // An empty path has nothing to plot: the models' panel stays.
  const PathSlot& run = app.scene().paths[static_cast<std::size_t>(r)];
  if (run.sample_count > 0 && !is_free_space_copy(run, r)) {
    draw_run_path_panel(app, c);
    return;
  }

  std::array<ModelDeviationSummary, PLOT_MODELS> sum;
  bool any = false;
  double s_lo = 0.0, s_hi = 0.0, pos_hi = 0.0, head_lo = 0.0, head_hi = 0.0, steer_lo = 0.0, steer_hi = 0.0;
  for (int q = 0; q < PLOT_MODELS; ++q) {
    sum[q] = summarize_deviation(app.scene().tracks, app.scene().free_steps, q);
    const ModelDeviationSummary& m = sum[q];
    if (!m.current) continue;
    s_lo = any ? std::min(s_lo, m.distance_min) : m.distance_min;
    s_hi = any ? std::max(s_hi, m.distance_max) : m.distance_max;
    any = true;
    pos_hi = std::max(pos_hi, m.max_position);
    head_lo = std::min(head_lo, m.heading_min);
    head_hi = std::max(head_hi, m.heading_max);
    steer_lo = std::min(steer_lo, m.steer_min);
    steer_hi = std::max(steer_hi, m.steer_max);
  }

  draw_panel_background(c);
  draw_legend(c, sum);

  const PlotAxis sx = nice_axis(s_lo, s_hi, X_INTERVALS);
  const PlotBox position = plot_box(0, sx, nice_axis(0.0, pos_hi, Y_INTERVALS));
  const PlotBox heading = plot_box(1, sx, nice_axis(head_lo, head_hi, Y_INTERVALS));
  const PlotBox steering = plot_box(2, sx, nice_axis(steer_lo, steer_hi, Y_INTERVALS));
  draw_axes(c, position, column_left(0), "position deviation [m]", false);
  draw_axes(c, heading, column_left(1), "heading deviation [rad]", true);
  draw_axes(c, steering, column_left(2), "phi [rad], grey: phi_ref", true);

  const TrajectoryTables& t = app.scene().tracks;
  for (int q = 0; q < PLOT_MODELS; ++q) {
    if (!sum[q].current) continue;
    const auto& ref = t.reference_track[q];
    draw_curve(c, sum[q].last_row, TARGET_WIDTH, PLOT_TARGET_COLOR,
               [&](int j) { return steering.map(ref[j][TRACK_DISTANCE], ref[j][TRACK_PHI]); });
  }
  for (int q = 0; q < PLOT_MODELS; ++q) {
    if (!sum[q].current) continue;
    const int last = sum[q].last_row;
    const auto& ref = t.reference_track[q];
    const auto& veh = t.vehicle_track[q];
    const auto& dev = t.track_deviation[q];
    const Color col = PLOT_MODEL_COLORS[q];
    draw_curve(c, last, CURVE_WIDTH, col, [&](int j) {
      return position.map(ref[j][TRACK_DISTANCE], std::hypot(dev[j][TRACK_X], dev[j][TRACK_Y]));
    });
    draw_curve(c, last, CURVE_WIDTH, col,
               [&](int j) { return heading.map(ref[j][TRACK_DISTANCE], dev[j][TRACK_HEADING]); });
    draw_curve(c, last, CURVE_WIDTH, col,
               [&](int j) { return steering.map(ref[j][TRACK_DISTANCE], veh[j][TRACK_PHI]); });
  }

  // The AGV on the free-space path: slot 0 holds model 1's reference poses, so sample j is row j.
  const int j = app.session.ui.run_sample;
  if (app.session.ui.run_path == FREE_SPACE_PATH && sum[0].current &&
      app.scene().paths[FREE_SPACE_PATH].sample_count > 0 && j >= 0 &&
      j <= std::min(sum[0].last_row, app.scene().paths[FREE_SPACE_PATH].sample_count)) {
    const double s = t.reference_track[0][j][TRACK_DISTANCE];
    for (const PlotBox* box : {&position, &heading, &steering}) {
      const double x = box->map(s, box->y.lo).x;
      draw_segment(c, {x, box->bottom}, {x, box->top}, MARK_WIDTH, COLOR_BLACK);
    }
  }
}

}  // namespace agv
