/*
 * Turns the per-model tracking tables into a strip of line plots. draw_plot_panel picks one of two
 * layouts: the models' panel for the free-space path, its copies and empty slots, or
 * draw_run_path_panel for a built path. Both first reduce the rows to one summary per model, merge
 * the summaries into common ranges, let nice_axis round these to ticks, and build one PlotBox per
 * column, whose map places curves, ticks and marks. Nothing is kept between calls. Later drawing
 * covers earlier drawing, so the order is background, legend, axes, curves and then vertical
 * marks.
 */
#include "render/plot_panel.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "app/paths/cusps.h"
#include "app/paths/path_profile.h"
#include "app/paths/path_speed.h"
#include "app/paths/shown_verdicts.h"
#include "render/primitives.h"

namespace agv {
namespace {

// Layout, view units (400 pixels each). Helvetica 18 has a 13-pixel cap height.
constexpr double PIXEL = 1.0 / PIXELS_PER_VIEW_UNIT;
// A third of the panel's width of 2; the run path panel computes its own width because it may hold
// four columns.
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
// Subtracted from a height to get the baseline of text centred on it, and added to a baseline to
// find the middle of its digits.
constexpr double HALF_CAP = 6.5 * PIXEL;

constexpr double CURVE_WIDTH = 2 * PIXEL;
constexpr double TARGET_WIDTH = 1 * PIXEL;
constexpr double AXIS_WIDTH = 1 * PIXEL;
constexpr double MARK_WIDTH = 2 * PIXEL;
constexpr double SWATCH_WIDTH = 3 * PIXEL;
constexpr Color ZERO_LINE_COLOR{0.8f, 0.8f, 0.8f, 0.0f};

constexpr int X_INTERVALS = 3;  // x labels are wider than the y ones are tall
constexpr int Y_INTERVALS = 4;

// Advance of Helvetica 18 in pixels: exact for the digits and signs of tick labels, a fair mean for
// letters. Only used to centre or right-align short labels.
double text_width(std::string_view s) {
  // Sums the pixels and converts at the end: "-0.05" is 6 + 10 + 5 + 10 + 10 = 41 pixels, or
  // 0.1025 view units.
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

// One plot's rectangle in view units with the axes that fill it. map is linear and does not clip:
// a value beyond an axis lands outside the box, so callers choose axes that cover the data or
// clamp first. It divides by both axis spans, so hi must differ from lo on each.
struct PlotBox {
  double left, right, bottom, top;
  PlotAxis x, y;
  Vec2 map(double s, double v) const {
    return {left + (s - x.lo) / (x.hi - x.lo) * (right - left),
            bottom + (v - y.lo) / (y.hi - y.lo) * (top - bottom)};
  }
};

// Rounding can leave lo + i * step slightly off zero, so anything under a billionth of a step
// counts as exactly 0.
double tick_value(const PlotAxis& a, int i) {
  const double v = a.lo + i * a.step;
  return std::fabs(v) < a.step * 1e-9 ? 0.0 : v;  // no "-0.00"
}

// One open polyline through rows 0..last, unlit like the primitives; leaves DEFAULT_LINE_WIDTH.
template <typename PointAt>
void draw_curve(Canvas& c, int last, double width, Color colour, PointAt point_at) {
  // One row gives no segment. This also covers last = -1, so point_at is never called for a table
  // without rows.
  if (last < 1) return;
  c.set_lighting(false);
  c.set_color(colour);
  // Widths are held in view units here while the canvas takes pixels: 2 * PIXEL becomes 2.
  c.set_line_width(width * PIXELS_PER_VIEW_UNIT);
  c.begin(Primitive::Lines);
  // Lines takes separate vertex pairs, so each inner point is sent twice, as the end of one
  // segment and the start of the next. Keeping prev means point_at runs once per row.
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

// Draws everything of a column but its curves. It has to run before them, so that the zero line
// and the frame lie beneath.
void draw_axes(Canvas& c, const PlotBox& box, double column_left, const char* title, bool zero_line) {
  char buf[32];
  // Strict on both sides: when the axis begins or ends at 0 the line would coincide with the
  // frame, which is drawn after it.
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
    // The precision comes from the axis, so all labels of one axis have the same number of digits
    // after the point.
    std::snprintf(buf, sizeof buf, "%.*f", box.x.decimals, v);
    c.text(x - text_width(buf) / 2, X_LABEL_BASELINE, buf);
  }
  for (int i = 0; i < box.y.ticks; ++i) {
    const double v = tick_value(box.y, i);
    const double y = box.map(box.x.lo, v).y;
    draw_segment(c, {box.left - TICK_LENGTH, y}, {box.left, y}, AXIS_WIDTH, COLOR_BLACK);
    std::snprintf(buf, sizeof buf, "%.*f", box.y.decimals, v);
    // Right-aligned: the text ends 2 pixels left of the tick, and its baseline is lowered by half
    // the digit height to centre it on the tick.
    c.text(box.left - TICK_LENGTH - 2 * PIXEL - text_width(buf), y - HALF_CAP, buf);
  }
  c.text(column_left + TITLE_INDENT, TITLE_BASELINE, title);
  const char* unit = "s [m]";
  c.text((box.left + box.right) / 2 - text_width(unit) / 2, X_UNIT_BASELINE, unit);
}

double column_left(int column) { return PLOT_PANEL_LEFT + column * COLUMN_WIDTH; }

// The margins are fixed, so only the plot itself shrinks with the column: a width of 2/3 leaves
// about 0.462 view units, a width of 0.5 leaves 0.295.
PlotBox box_in(double col, double width, const PlotAxis& x, const PlotAxis& y) {
  return PlotBox{col + PLOT_MARGIN_LEFT, col + width - PLOT_MARGIN_RIGHT, PLOT_BOTTOM, PLOT_TOP, x, y};
}

PlotBox plot_box(int column, const PlotAxis& x, const PlotAxis& y) {
  return box_in(column_left(column), COLUMN_WIDTH, x, y);
}

// Must come first, since it paints the whole panel rectangle white over whatever the frame shows
// there.
void draw_panel_background(Canvas& c) {
  fill_rectangle(c, {PLOT_PANEL_LEFT, PLOT_PANEL_BOTTOM}, PLOT_PANEL_RIGHT - PLOT_PANEL_LEFT,
                 PLOT_PANEL_TOP - PLOT_PANEL_BOTTOM, 0.0, COLOR_WHITE);
  draw_segment(c, {PLOT_PANEL_LEFT, PLOT_PANEL_TOP}, {PLOT_PANEL_RIGHT, PLOT_PANEL_TOP}, 2 * PIXEL,
               COLOR_BLACK);
}

// A vertical line through s across the box.
void mark_at(Canvas& c, const PlotBox& box, double s, Color colour) {
  // Only x is used; box.y.lo merely fills the second argument, on which x does not depend.
  const double x = box.map(s, box.y.lo).x;
  draw_segment(c, {x, box.bottom}, {x, box.top}, MARK_WIDTH, colour);
}

// Both model columns (position and heading deviation against the reference distance) of the tables'
// current models.
void draw_model_deviations(Canvas& c, const TrackTables& t,
                           const std::array<ModelDeviationSummary, PLOT_MODELS>& sum, const PlotBox& position,
                           const PlotBox& heading) {
  for (int q = 0; q < PLOT_MODELS; ++q) {
    // A model that is not current has last_row -1 and possibly stale rows, so its tables are not
    // touched.
    if (!sum[q].current) continue;
    const auto& ref = t.reference_track[q];
    const auto& dev = t.track_deviation[q];
    draw_curve(c, sum[q].last_row, CURVE_WIDTH, PLOT_MODEL_COLORS[q], [&](int j) {
      // The plotted position deviation is the length of the x and y difference, so it has no sign,
      // unlike the heading below.
      return position.map(ref[j][TRACK_DISTANCE], std::hypot(dev[j][TRACK_X], dev[j][TRACK_Y]));
    });
    draw_curve(c, sum[q].last_row, CURVE_WIDTH, PLOT_MODEL_COLORS[q],
               [&](int j) { return heading.map(ref[j][TRACK_DISTANCE], dev[j][TRACK_HEADING]); });
  }
}

// Common ranges over the current models, so that their curves share axes and can be compared.
struct ModelRanges {
  bool any = false;
  double s_lo = 0.0, s_hi = 0.0, pos_hi = 0.0, head_lo = 0.0, head_hi = 0.0, steer_lo = 0.0, steer_hi = 0.0;
};

ModelRanges ranges_of(const std::array<ModelDeviationSummary, PLOT_MODELS>& sum) {
  ModelRanges r;
  for (const ModelDeviationSummary& m : sum) {
    if (!m.current) continue;
    // The first current model sets the distance range outright. Starting from 0 would stretch the
    // axis: models covering 2 to 5 and 3 to 6 give 2 to 6, not 0 to 6.
    r.s_lo = r.any ? std::min(r.s_lo, m.distance_min) : m.distance_min;
    r.s_hi = r.any ? std::max(r.s_hi, m.distance_max) : m.distance_max;
    r.any = true;
    // These ranges start at 0 instead, so they include it even if no deviation or steering angle
    // reaches it.
    r.pos_hi = std::max(r.pos_hi, m.max_position);
    r.head_lo = std::min(r.head_lo, m.heading_min);
    r.head_hi = std::max(r.head_hi, m.heading_max);
    r.steer_lo = std::min(r.steer_lo, m.steer_min);
    r.steer_hi = std::max(r.steer_hi, m.steer_max);
  }
  return r;
}

// Declared ahead because draw_run_path_panel below calls it before its definition.
void draw_legend(Canvas& c, const std::array<ModelDeviationSummary, PLOT_MODELS>& sum);

// A built run path: the models' deviations from it as for the free-space path, and its speed against s
// with max_speed and the lateral limit beneath in grey; with the verdicts shown (F8) a fourth column of the
// reference point's (blue) and the body's (black) clearance against s, their limits grey. Its cusps as red
// lines, the AGV's sample black.
void draw_run_path_panel(const AppState& app, Canvas& c) {
  const PathProfile& p = app.session.run_profile;
  const SpeedProfile& v = app.session.travel.run_speed;
  // The two profiles are read side by side, so the shorter one decides. The clamp keeps the index
  // valid: a last of -1 becomes 0, for which draw_curve draws nothing.
  const int last = std::clamp(std::min(p.last, v.last), 0, MAX_PATH_SAMPLES - 1);
  const bool models = run_tracks_current(app);
  std::array<ModelDeviationSummary, PLOT_MODELS> sum;
  for (int q = 0; q < PLOT_MODELS; ++q) {
    // Passing -1 rows when the tracks do not belong to the present run path yields summaries that
    // are not current, which suppresses the deviation curves.
    sum[q] = summarize_rows(app.session.travel.run_tracks, models ? app.session.travel.run_rows : -1, q);
  }
  const ModelRanges r = ranges_of(sum);
  // The columns share one distance axis, so it must reach the end of the profile as well as the
  // farthest reference distance of the tracks.
  const double s_hi = std::max(p.s[static_cast<std::size_t>(last)], r.any ? r.s_hi : 0.0);
  const double v_hi = app.scene().vehicle.max_speed;  // drawn as a line below the axis' top
  const ShownVerdicts& verdicts = app.session.verdicts;
  const int r_slot = std::clamp(app.session.ui.run_path, 0, PATH_SLOTS - 1);
  // The verdicts must belong to the slot being shown; those computed for another path would
  // otherwise be plotted against this path's distances.
  const bool clearances =
      app.session.ui.show_verdicts && verdicts.run_slot == r_slot && verdicts.run_last >= 0;
  // The fourth column narrows the others from 2/3 to 1/2 of a view unit, which is why box_in and
  // draw_axes take the left edge and width instead of a column number.
  const int columns = clearances ? 4 : 3;
  const double width = 2.0 / columns;
  const auto left_of = [&](int k) { return PLOT_PANEL_LEFT + k * width; };

  draw_panel_background(c);
  draw_legend(c, sum);
  const PlotAxis sx = nice_axis(0.0, s_hi, X_INTERVALS);
  const PlotBox position = box_in(left_of(0), width, sx, nice_axis(0.0, r.pos_hi, Y_INTERVALS));
  const PlotBox heading = box_in(left_of(1), width, sx, nice_axis(r.head_lo, r.head_hi, Y_INTERVALS));
  // The extra tenth keeps the max_speed line off the frame: for 1 m/s the range 0 to 1.1 is
  // rounded to an axis from 0 to 1.5 with steps of 0.5.
  const PlotBox speed = box_in(left_of(2), width, sx, nice_axis(0.0, 1.1 * v_hi, Y_INTERVALS));
  draw_axes(c, position, left_of(0), "position deviation [m]", false);
  draw_axes(c, heading, left_of(1), "heading deviation [rad]", true);
  char title[64];
  // The narrower column gets the shorter title. Both formats take exactly one number, so they must
  // be changed together.
  std::snprintf(title, sizeof title, clearances ? "speed [m/s], %.1f s" : "speed [m/s], %.1f s; grey: limits",
                v.travel_time);
  draw_axes(c, speed, left_of(2), title, false);
  draw_model_deviations(c, app.session.travel.run_tracks, sum, position, heading);

  const auto s_of = [&](int j) { return p.s[static_cast<std::size_t>(j)]; };
  // The grey limits go in before the black speed curve, which stays visible where it runs along a
  // limit.
  draw_segment(c, speed.map(0.0, v_hi), speed.map(sx.hi, v_hi), TARGET_WIDTH, PLOT_TARGET_COLOR);
  // The lateral limit where it lies below max_speed (and so within the axis).
  draw_curve(c, last, TARGET_WIDTH, PLOT_TARGET_COLOR, [&](int j) {
    const double k = p.curvature[static_cast<std::size_t>(j)];
    return speed.map(s_of(j), lateral_speed_limit(k, app.scene().vehicle));
  });
  draw_curve(c, last, CURVE_WIDTH, COLOR_BLACK,
             [&](int j) { return speed.map(s_of(j), v.v[static_cast<std::size_t>(j)]); });

  // The clearances up to twice the point's limit, where they matter; larger ones run along the top.
  const double limit = app.scene().vehicle.clearance;
  // Built even when it is not shown, because plots below takes its address; the loops stop at
  // boxes and then never reach it.
  const PlotBox clearance = box_in(left_of(3), width, sx, nice_axis(0.0, 2.0 * limit, Y_INTERVALS));
  if (clearances) {
    draw_axes(c, clearance, left_of(3), "clearance [m]", false);
    draw_segment(c, clearance.map(0.0, limit), clearance.map(sx.hi, limit), TARGET_WIDTH, PLOT_TARGET_COLOR);
    draw_segment(c, clearance.map(0.0, 0.0), clearance.map(sx.hi, 0.0), TARGET_WIDTH, PLOT_TARGET_COLOR);
    // The verdicts may cover fewer samples than the profile, so only the rows both have are drawn.
    const int n = std::min(last, verdicts.run_last);
    // Since map does not clip, this holds the curve inside the box: a negative clearance runs
    // along the bottom and a large one along the top.
    const auto clipped = [&](double d) { return std::clamp(d, 0.0, clearance.y.hi); };
    draw_curve(c, n, CURVE_WIDTH, COLOR_BLUE, [&](int j) {
      return clearance.map(s_of(j), clipped(verdicts.run_clearance[static_cast<std::size_t>(j)]));
    });
    draw_curve(c, n, CURVE_WIDTH, COLOR_BLACK, [&](int j) {
      return clearance.map(s_of(j), clipped(verdicts.run_body_clearance[static_cast<std::size_t>(j)]));
    });
  }
  const int boxes = clearances ? 4 : 3;
  const std::array<const PlotBox*, 4> plots{&position, &heading, &speed, &clearance};

  const PathSlot& path = app.scene().paths[static_cast<std::size_t>(r_slot)];
  std::array<int, MAX_PATH_SAMPLES> cusps{};
  // The reported count is capped at the array's size before it is used as a loop bound.
  const int cusp_count = std::min(path_cusps(path, cusps), MAX_PATH_SAMPLES);
  for (int i = 0; i < cusp_count; ++i) {
    const int j = cusps[static_cast<std::size_t>(i)];
    // A cusp outside the profile's rows has no distance to be drawn at.
    if (j < 0 || j > last) continue;
    for (int k = 0; k < boxes; ++k) mark_at(c, *plots[static_cast<std::size_t>(k)], s_of(j), COLOR_RED);
  }
  // Drawn after the cusps, so at a cusp the black line covers the red one.
  const int j = app.session.ui.run_sample;
  if (j >= 0 && j <= last) {
    for (int k = 0; k < boxes; ++k) mark_at(c, *plots[static_cast<std::size_t>(k)], s_of(j), COLOR_BLACK);
  }
}

// Lists every model, current or not, so a model without curves still shows why it has none.
void draw_legend(Canvas& c, const std::array<ModelDeviationSummary, PLOT_MODELS>& sum) {
  char buf[64];
  for (int q = 0; q < PLOT_MODELS; ++q) {
    // Always three entries across, whether three or four plots follow below, so an entry need not
    // sit above a particular plot.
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

// The row count comes from current_track_rows; when it is negative the result is a summary marked
// as not current.
ModelDeviationSummary summarize_deviation(const TrajectoryTables& tables, const FreePathSteps& steps, int q) {
  return summarize_rows(tables, current_track_rows(steps, q), q);
}

// One pass over the rows finds the maxima with their rows and the ranges the axes need. The
// asserts state the preconditions on q and last; they check nothing in a build with NDEBUG.
ModelDeviationSummary summarize_rows(const TrackTables& tables, int last, int q) {
  assert(q >= 0 && q < PLOT_MODELS);
  ModelDeviationSummary s;
  // Leaves before any table is read, with current still false and last_row -1.
  if (last < 0) return s;
  assert(last < MAX_PATH_STEPS);
  s.current = true;
  s.last_row = last;
  const auto& ref = tables.reference_track[q];
  const auto& veh = tables.vehicle_track[q];
  const auto& dev = tables.track_deviation[q];
  // Ranges start from row 0 and not from 0, so they hold only values that occur. It is ranges_of
  // that later adds zero for heading and steering.
  s.distance_min = s.distance_max = ref[0][TRACK_DISTANCE];
  s.heading_min = s.heading_max = dev[0][TRACK_HEADING];
  s.steer_min = std::min(veh[0][TRACK_PHI], ref[0][TRACK_PHI]);
  s.steer_max = std::max(veh[0][TRACK_PHI], ref[0][TRACK_PHI]);
  // Below any possible distance, so row 0 always replaces it when its value is a number, even a
  // deviation of 0. The strict comparison keeps the first row on a tie: 0.1, 0.3, 0.3 gives row 1.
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
    // Vehicle and target steering share one range because both are drawn in the same plot.
    s.steer_min = std::min({s.steer_min, veh[j][TRACK_PHI], ref[j][TRACK_PHI]});
    s.steer_max = std::max({s.steer_max, veh[j][TRACK_PHI], ref[j][TRACK_PHI]});
  }
  return s;
}

// Divides the span by intervals, rounds that up to 1, 2 or 5 times a power of ten, then widens
// both ends to whole steps. For -0.03 to 0.12 with 4 intervals: raw is 0.0375, the step 0.05, the
// axis -0.05 to 0.15 with 5 ticks and 2 decimals. The tick count therefore follows from the
// rounding and need not be intervals + 1.
PlotAxis nice_axis(double lo, double hi, int intervals) {
  // NaN or infinity would spoil every later calculation, so the default axis from 0 to 1 is
  // returned.
  if (!std::isfinite(lo) || !std::isfinite(hi)) return PlotAxis{};
  if (lo > hi) std::swap(lo, hi);
  const double scale = std::max({1.0, std::fabs(lo), std::fabs(hi)});
  // The tolerance grows with the values but never drops below 1e-12. A smaller span would give
  // steps lost in rounding.
  if (hi - lo <= 1e-12 * scale) {
    // A flat curve: put it at the bottom when it is 0 (a deviation that never occurs), else in the middle.
    if (lo == 0.0) {
      hi = 1.0;
    } else {
      // Half the value on each side: a constant 4 gives 2 to 6 and sits in the middle.
      const double pad = 0.5 * std::fabs(lo);
      lo -= pad;
      hi += pad;
    }
  }
  // The max avoids dividing by zero or a negative count.
  const double raw = (hi - lo) / std::max(intervals, 1);
  // Two finite ends can still be so far apart that their difference overflows.
  if (!std::isfinite(raw)) return PlotAxis{};
  // floor and not truncation, because logarithms of steps below 1 are negative: 0.03 has -1.52 and
  // needs -2, which makes f 3.
  int e = static_cast<int>(std::floor(std::log10(raw)));
  double p = std::pow(10.0, e);
  const double f = raw / p;
  double m = f <= 1.0 ? 1.0 : f <= 2.0 ? 2.0 : f <= 5.0 ? 5.0 : 10.0;
  // Carries 10 into the exponent so that decimals comes out right: raw 0.07 gives 10 * 0.01,
  // rewritten as 1 * 0.1, and labels need one decimal instead of two.
  if (m == 10.0) {
    m = 1.0;
    ++e;
    p *= 10.0;
  }
  PlotAxis a;
  a.step = m * p;
  a.lo = std::floor(lo / a.step) * a.step;
  a.hi = std::ceil(hi / a.step) * a.step;
  // The quotient is a whole number up to rounding error; lround keeps 3.9999999 from losing a tick
  // as a plain cast would. The 1 counts the tick at lo.
  a.ticks = static_cast<int>(std::lround((a.hi - a.lo) / a.step)) + 1;
  // A step of 0.05 has e = -2 and gets two decimals; a step of 20 has e = 1 and gets none.
  a.decimals = std::max(0, -e);
  return a;
}

// Only reads the state, so it can be called each frame without side effects beyond the canvas.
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
  for (int q = 0; q < PLOT_MODELS; ++q)
    sum[q] = summarize_deviation(app.scene().tracks, app.scene().free_steps, q);
  const ModelRanges range = ranges_of(sum);

  draw_panel_background(c);
  draw_legend(c, sum);

  // Here the axis starts at the smallest reference distance, while the run path panel starts at 0.
  const PlotAxis sx = nice_axis(range.s_lo, range.s_hi, X_INTERVALS);
  const PlotBox position = plot_box(0, sx, nice_axis(0.0, range.pos_hi, Y_INTERVALS));
  const PlotBox heading = plot_box(1, sx, nice_axis(range.head_lo, range.head_hi, Y_INTERVALS));
  const PlotBox steering = plot_box(2, sx, nice_axis(range.steer_lo, range.steer_hi, Y_INTERVALS));
  draw_axes(c, position, column_left(0), "position deviation [m]", false);
  draw_axes(c, heading, column_left(1), "heading deviation [rad]", true);
  draw_axes(c, steering, column_left(2), "phi [rad], grey: phi_ref", true);

  const TrajectoryTables& t = app.scene().tracks;
  // The targets get a loop of their own ahead of the coloured curves. In a single loop the target
  // of a later model would cover the steering curve of an earlier one.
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
    // The distance is looked up in the same row j of the reference table, so the line meets the
    // curves of the first model exactly at that row.
    const double s = t.reference_track[0][j][TRACK_DISTANCE];
    for (const PlotBox* box : {&position, &heading, &steering}) {
      const double x = box->map(s, box->y.lo).x;
      draw_segment(c, {x, box->bottom}, {x, box->top}, MARK_WIDTH, COLOR_BLACK);
    }
  }
}

}  // namespace agv
