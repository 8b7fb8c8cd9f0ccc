#include "render/plot_panel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/input/keys.h"
#include "app/reset.h"
#include "base/console.h"
#include "planning/free_space.h"
#include "planning/trajectory.h"
#include "render/frame.h"
#include "render/recording_canvas.h"
#include "render/text_colour.h"

namespace agv {
namespace {

bool same_color(Color a, Color b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// The free-space path of the state's poses, planned and discretised as the reset does it.
void plan_state(AppState& app) {
  CaptureConsole console;
  plan_free_space(app.scene(), console);
}

// The default scene after the keys: libraries, reset, then each key as the window would pass it.
std::unique_ptr<AppState> scene(const std::string& keys) {
  auto app = make_app_state();
  CaptureConsole console;
  build_libraries(*app, console);
  reset_scene(*app, console);
  for (unsigned char k : keys) handle_key(*app, console, k);
  return app;
}

// Enter twice confirms the default P0 and Pf (slot 0 gets the free-space path), A enters the run
// mode; the panel is switched on as F3 does.
std::unique_ptr<AppState> planned_state() {
  auto app = scene("\r\rA");
  app->session.ui.plot_panel = true;
  return app;
}

// Slot 0 filled from model 1's reference poses, as confirming Pf does, for poses set directly.
void copy_reference_into_slot0(AppState& app) {
  const int nk = std::min(app.scene().free_steps.count[0][3], MAX_PATH_SAMPLES - 1);
  PathSlot& slot = app.scene().paths[FREE_SPACE_PATH];
  for (int j = 0; j <= nk; ++j) {
    const auto& r = app.scene().tracks.reference_track[0][j];
    slot.samples[j] = PathSample{r[2], r[3], r[1]};
  }
  slot.sample_count = nk;
}

RecordedFrame record(const AppState& app) {
  RecordingCanvas canvas;
  canvas.clear();
  draw_plot_panel(app, canvas);
  return canvas.frame();
}

// Largest deviation read from the vehicle and reference columns, not from the deviation table.
struct TableMaxima {
  double position = 0.0;
  double heading = 0.0;
};
TableMaxima maxima_from_tables(const TrajectoryTables& t, int q, int nk) {
  TableMaxima m;
  for (int j = 0; j <= nk; ++j) {
    const auto& r = t.reference_track[q][j];
    const auto& v = t.vehicle_track[q][j];
    m.position = std::max(m.position, std::hypot(v[2] - r[2], v[3] - r[3]));
    m.heading = std::max(m.heading, std::fabs(v[1] - r[1]));
  }
  return m;
}

bool parse_number(const std::string& s, double& v) {
  char* end = nullptr;
  v = std::strtod(s.c_str(), &end);
  return end != s.c_str() && *end == '\0';
}

// The numbers of the "max ... m, ... rad" line of each model, in legend order.
std::vector<std::pair<double, double>> printed_maxima(const RecordedFrame& f) {
  std::vector<std::pair<double, double>> out;
  for (const RecordedText& t : f.texts) {
    double p = 0, h = 0;
    if (std::sscanf(t.text.c_str(), "max %lf m, %lf rad", &p, &h) == 2) out.emplace_back(p, h);
  }
  return out;
}

// Column of the panel a point lies in: 0 position, 1 heading, 2 steering.
int column_of(double x) { return x < -1.0 / 3.0 ? 0 : x < 1.0 / 3.0 ? 1 : 2; }

struct Curve {
  const RecordedShape* shape;
  int column;
};

// The model curves of one colour, each a Lines strip of 2 Nk vertices.
std::vector<Curve> curves_of(const RecordedFrame& f, Color colour) {
  std::vector<Curve> out;
  for (const RecordedShape& s : f.shapes) {
    if (s.primitive == Primitive::Lines && same_color(s.color, colour) && s.vertices.size() > 2) {
      out.push_back({&s, column_of(s.vertices.front().x)});
    }
  }
  return out;
}

// The linear map from view y to axis value of a column, read off its numeric tick labels (which sit
// 6.5 pixels below their tick, to the left of the plot).
struct YScale {
  double a = 0, b = 0;  // value = a * y + b
  int ticks = 0;
};
YScale y_scale(const RecordedFrame& f, int column) {
  std::vector<std::pair<double, double>> ticks;  // (y, value)
  for (const RecordedText& t : f.texts) {
    double v = 0;
    if (!parse_number(t.text, v) || column_of(t.position.x) != column) continue;
    if (t.position.y < -0.9 || t.position.y > -0.48) continue;  // x labels lie below the plots
    ticks.emplace_back(t.position.y + 6.5 / 400.0, v);
  }
  YScale s;
  s.ticks = static_cast<int>(ticks.size());
  if (ticks.size() < 2) return s;
  std::sort(ticks.begin(), ticks.end());
  const auto& lo = ticks.front();
  const auto& hi = ticks.back();
  s.a = (hi.second - lo.second) / (hi.first - lo.first);
  s.b = lo.second - s.a * lo.first;
  return s;
}

// The map from view x to distance of a column: its x tick marks (short vertical 1-pixel segments below
// the plot) in order, paired with its x tick labels in order.
struct XScale {
  double a = 0, b = 0;  // value = a * x + b
  int ticks = 0;
};
XScale x_scale(const RecordedFrame& f, int column) {
  std::vector<double> at, values;
  for (const RecordedShape& s : f.shapes) {
    if (s.primitive == Primitive::Lines && s.vertices.size() == 2 && s.line_width == 1.0 &&
        same_color(s.color, COLOR_BLACK) && s.vertices[0].x == s.vertices[1].x && s.vertices[0].y < -0.86 &&
        column_of(s.vertices[0].x) == column) {
      at.push_back(s.vertices[0].x);
    }
  }
  for (const RecordedText& t : f.texts) {
    double v = 0;
    if (t.position.y < -0.9 && t.position.y > -0.95 && column_of(t.position.x) == column &&
        parse_number(t.text, v)) {
      values.push_back(v);
    }
  }
  XScale s;
  if (at.size() != values.size() || at.size() < 2) return s;
  std::sort(at.begin(), at.end());
  std::sort(values.begin(), values.end());
  s.ticks = static_cast<int>(at.size());
  s.a = (values.back() - values.front()) / (at.back() - at.front());
  s.b = values.front() - s.a * at.front();
  return s;
}

// ---------------------------------------------------------------------------------------------------
// Summaries over hand-made tables: which rows count.

struct SyntheticModel {
  int nk;
  int peak_row;         // row of the largest deviation
  double peak;          // position deviation there (m)
  double heading_peak;  // heading deviation there (rad)
};

// Rows 0..nk get a small deviation except peak_row; rows after nk up to the last row hold a much
// larger stale deviation that must never count.
void fill_model(TrajectoryTables& t, FreePathSteps& steps, int q, const SyntheticModel& m) {
  steps.count[q][3] = m.nk;
  for (int j = 0; j < MAX_PATH_STEPS; ++j) {
    auto& r = t.reference_track[q][j];
    auto& v = t.vehicle_track[q][j];
    auto& d = t.track_deviation[q][j];
    r = {0.02 * j, 0.5, 1.0 * j, -2.0, 0.7, 0.5};
    const bool stale = j > m.nk;
    const double dx = stale ? 50.0 : j == m.peak_row ? m.peak * 0.6 : 0.001;
    const double dy = stale ? 50.0 : j == m.peak_row ? -m.peak * 0.8 : 0.0;
    const double dh = stale ? -9.0 : j == m.peak_row ? -m.heading_peak : 0.0001;
    v = {r[0], r[1] + dh, r[2] + dx, r[3] + dy, stale ? 5.0 : 0.6, 0.0};
    for (int c = 0; c < 6; ++c) d[c] = v[c] - r[c];
  }
}

TEST(SummarizeDeviation, CountsRowsZeroToNkOnly) {
  struct Case {
    const char* name;
    SyntheticModel model;
  };
  const Case cases[] = {
      {"peak inside", {40, 17, 0.25, 0.125}},
      {"peak at row Nk", {40, 40, 0.5, 0.25}},
      {"only row 0", {0, 0, 0.75, 0.5}},
      {"last possible row 2999", {MAX_PATH_STEPS - 1, MAX_PATH_STEPS - 1, 1.5, 0.375}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto t = std::make_unique<TrajectoryTables>();
    FreePathSteps steps;
    for (int q = 0; q < 3; ++q) fill_model(*t, steps, q, c.model);
    for (int q = 0; q < 3; ++q) {
      const ModelDeviationSummary s = summarize_deviation(*t, steps, q);
      ASSERT_TRUE(s.current);
      EXPECT_EQ(s.last_row, c.model.nk);
      EXPECT_NEAR(s.max_position, c.model.peak, 1e-12);
      EXPECT_EQ(s.max_position_row, c.model.peak_row);
      EXPECT_NEAR(s.max_heading, c.model.heading_peak, 1e-12);
      EXPECT_EQ(s.max_heading_row, c.model.peak_row);
      EXPECT_EQ(s.distance_max, 0.02 * c.model.nk);
      EXPECT_LE(s.steer_max, 0.7);  // the stale 5.0 steering never counts
    }
  }
}

TEST(SummarizeDeviation, RefusedPlanLeavesItsModelAndTheLaterOnesUnplotted) {
  struct Case {
    const char* name;
    int refused;  // model index whose total reached MAX_PATH_STEPS, -1 none
    int total;
    std::array<bool, 3> current;
  };
  const Case cases[] = {
      {"none refused", -1, 0, {true, true, true}},
      {"first refused at 3000", 0, MAX_PATH_STEPS, {false, false, false}},
      {"second refused far above", 1, 100000, {true, false, false}},
      {"third refused", 2, MAX_PATH_STEPS, {true, true, false}},
      {"negative total", 1, -5, {true, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto t = std::make_unique<TrajectoryTables>();
    FreePathSteps steps;
    for (int q = 0; q < 3; ++q) fill_model(*t, steps, q, {30, 3, 0.25, 0.125});
    if (c.refused >= 0) steps.count[c.refused][3] = c.total;
    for (int q = 0; q < 3; ++q) {
      const ModelDeviationSummary s = summarize_deviation(*t, steps, q);
      EXPECT_EQ(s.current, c.current[q]) << "model index " << q;
      if (!s.current) {
        EXPECT_EQ(s.max_position, 0.0);
        EXPECT_EQ(s.last_row, -1);
      }
    }
  }
}

TEST(SummarizeDeviation, DefaultScenePlotsZeroForModelOneAndMoreForTheSteeredModels) {
  auto app = planned_state();
  const ModelDeviationSummary s1 = summarize_deviation(app->scene().tracks, app->scene().free_steps, 0);
  const ModelDeviationSummary s2 = summarize_deviation(app->scene().tracks, app->scene().free_steps, 1);
  const ModelDeviationSummary s3 = summarize_deviation(app->scene().tracks, app->scene().free_steps, 2);
  ASSERT_TRUE(s1.current && s2.current && s3.current);
  EXPECT_EQ(s1.max_position, 0.0);
  EXPECT_EQ(s1.max_heading, 0.0);
  EXPECT_GT(s2.max_position, 0.0);
  EXPECT_GT(s3.max_position, 0.0);
  EXPECT_GT(s2.max_heading, 0.0);
  EXPECT_GT(s3.max_heading, 0.0);

  const std::vector<std::pair<double, double>> printed = printed_maxima(record(*app));
  ASSERT_EQ(printed.size(), 3u);
  EXPECT_EQ(printed[0].first, 0.0);
  EXPECT_EQ(printed[0].second, 0.0);
  EXPECT_GT(printed[1].first, 0.0);
  EXPECT_GT(printed[2].first, 0.0);
}

TEST(SummarizeDeviation, MaximaEqualThoseOfTheTablesAcrossPoses) {
  struct Case {
    const char* name;
    Pose p0, pf;
  };
  const Case cases[] = {
      {"default poses", {-6.0, -6.0, 90 * DEG_FACTOR}, {6.0, 6.0, 0.0}},
      {"straight ahead", {-5.0, 0.0, 0.0}, {5.0, 0.0, 0.0}},
      {"turn back", {-2.0, -3.0, 0.0}, {-2.0, 3.0, PI}},
      {"single arc", {-6.0, 0.0, 0.0}, {0.0, 6.0, HALF_PI}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto app = make_app_state();
    app->scene().P0 = c.p0;
    app->scene().Pf = c.pf;
    plan_state(*app);
    for (int q = 0; q < 3; ++q) {
      const int nk = app->scene().free_steps.count[q][3];
      ASSERT_LT(nk, MAX_PATH_STEPS);
      const ModelDeviationSummary s = summarize_deviation(app->scene().tracks, app->scene().free_steps, q);
      const TableMaxima m = maxima_from_tables(app->scene().tracks, q, nk);
      EXPECT_EQ(s.last_row, nk);
      EXPECT_NEAR(s.max_position, m.position, 1e-15 + 1e-12 * m.position) << "model index " << q;
      EXPECT_NEAR(s.max_heading, m.heading, 1e-15 + 1e-12 * m.heading) << "model index " << q;
    }
  }
}

// ---------------------------------------------------------------------------------------------------
// Axes.

TEST(NiceAxis, CoversTheRangeWithRoundTicks) {
  struct Case {
    double lo, hi;
    int intervals;
  };
  const Case cases[] = {
      {0.0, 0.0123, 4}, {-0.04, 0.03, 4}, {0.0, 27.3, 3}, {-0.7854, 0.7854, 4},
      {0.0, 1.0, 4},    {0.0, 1e-7, 4},   {3.0, 3.2, 3},  {0.0, 0.0, 4},
      {5.0, 5.0, 3},    {-2.5, -2.5, 4},  {12.0, 2.0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "[" << c.lo << ", " << c.hi << "] / " << c.intervals);
    const PlotAxis a = nice_axis(c.lo, c.hi, c.intervals);
    EXPECT_LE(a.lo, std::min(c.lo, c.hi));
    EXPECT_GE(a.hi, std::max(c.lo, c.hi));
    EXPECT_GT(a.hi - a.lo, 0.0);
    EXPECT_GE(a.ticks, 2);
    EXPECT_LE(a.ticks, 2 * c.intervals + 1);
    EXPECT_NEAR(a.lo + (a.ticks - 1) * a.step, a.hi, 1e-9 * a.step);
    // The step is 1, 2 or 5 times a power of ten, and the labels show it.
    const double e = std::floor(std::log10(a.step) + 1e-9);
    const double m = a.step / std::pow(10.0, e);
    EXPECT_TRUE(std::fabs(m - 1) < 1e-9 || std::fabs(m - 2) < 1e-9 || std::fabs(m - 5) < 1e-9) << m;
    EXPECT_EQ(a.decimals, std::max(0, -static_cast<int>(e)));
  }
  // A flat zero curve sits on the bottom of its axis.
  EXPECT_EQ(nice_axis(0.0, 0.0).lo, 0.0);
  for (const PlotAxis& bad :
       {nice_axis(std::nan(""), 1.0), nice_axis(-1e308, 1e308), nice_axis(0.0, HUGE_VAL)}) {
    EXPECT_LT(bad.lo, bad.hi);
    EXPECT_GE(bad.ticks, 2);
  }
}

// ---------------------------------------------------------------------------------------------------
// The recorded panel.

TEST(PlotPanel, DrawsNothingUnlessSwitchedOnInModeA) {
  auto app = planned_state();
  struct Case {
    InteractionMode mode;
    bool on;
    bool drawn;
  };
  for (const Case& c : {Case{MODE_RUN, true, true}, Case{MODE_RUN, false, false},
                        Case{MODE_TANGENTS, true, false}, Case{MODE_POSES, true, false}}) {
    app->session.ui.mode = c.mode;
    app->session.ui.plot_panel = c.on;
    const RecordedFrame f = record(*app);
    EXPECT_EQ(!f.shapes.empty(), c.drawn) << static_cast<char>(c.mode) << c.on;
    EXPECT_EQ(!f.texts.empty(), c.drawn) << static_cast<char>(c.mode) << c.on;
  }
}

// Equal as drawn (a polygon's line width does not show).
bool same_shape(const RecordedShape& a, const RecordedShape& b) {
  const bool width_shows = a.primitive != Primitive::Polygon;
  if (a.primitive != b.primitive || !same_color(a.color, b.color) ||
      (width_shows && a.line_width != b.line_width) || a.lighting != b.lighting ||
      a.vertices.size() != b.vertices.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.vertices.size(); ++i) {
    if (a.vertices[i].x != b.vertices[i].x || a.vertices[i].y != b.vertices[i].y) return false;
  }
  return true;
}

TEST(PlotPanel, TheFrameBeneathIsDrawnExactlyAsWithoutThePanel) {
  auto app = scene(std::string("\r\rA") + std::string(12, 's'));
  RecordingCanvas off, on;
  draw_frame(*app, off);
  app->session.ui.plot_panel = true;
  draw_frame(*app, on);
  const RecordedFrame& a = off.frame();
  const RecordedFrame& b = on.frame();
  ASSERT_GT(b.shapes.size(), a.shapes.size());
  ASSERT_GT(b.texts.size(), a.texts.size());
  for (std::size_t i = 0; i < a.shapes.size(); ++i) ASSERT_TRUE(same_shape(a.shapes[i], b.shapes[i])) << i;
  for (std::size_t i = 0; i < a.texts.size(); ++i) {
    ASSERT_EQ(a.texts[i].text, b.texts[i].text) << i;
    ASSERT_EQ(a.texts[i].position.x, b.texts[i].position.x) << i;
    ASSERT_EQ(a.texts[i].position.y, b.texts[i].position.y) << i;
  }
  for (std::size_t i = 0; i < a.order.size(); ++i) ASSERT_EQ(a.order[i], b.order[i]) << i;
  // What follows is the panel, as draw_plot_panel draws it on its own.
  const RecordedFrame panel = record(*app);
  ASSERT_EQ(b.shapes.size(), a.shapes.size() + panel.shapes.size());
  ASSERT_EQ(b.texts.size(), a.texts.size() + panel.texts.size());
  for (std::size_t i = 0; i < panel.shapes.size(); ++i) {
    EXPECT_TRUE(same_shape(panel.shapes[i], b.shapes[a.shapes.size() + i])) << i;
  }
}

TEST(PlotPanel, HasAxesWithUnitsTicksAndALegendOfTheThreeModels) {
  auto app = planned_state();
  const RecordedFrame f = record(*app);
  auto count_text = [&](const std::string& s) {
    return std::count_if(f.texts.begin(), f.texts.end(), [&](const RecordedText& t) { return t.text == s; });
  };
  for (const char* name : PLOT_MODEL_NAMES) EXPECT_EQ(count_text(name), 1) << name;
  EXPECT_EQ(count_text("position deviation [m]"), 1);
  EXPECT_EQ(count_text("heading deviation [rad]"), 1);
  EXPECT_EQ(count_text("phi [rad], grey: phi_ref"), 1);
  EXPECT_EQ(count_text("s [m]"), 3);

  // Each plot has at least two y tick labels and they rise with the axis.
  for (int col = 0; col < 3; ++col) {
    const YScale s = y_scale(f, col);
    EXPECT_GE(s.ticks, 2) << "column " << col;
    EXPECT_GT(s.a, 0.0) << "column " << col;
  }
  // The x tick labels under each plot run from 0 past the path length.
  const ModelDeviationSummary s1 = summarize_deviation(app->scene().tracks, app->scene().free_steps, 0);
  for (int col = 0; col < 3; ++col) {
    std::vector<double> xs;
    for (const RecordedText& t : f.texts) {
      double v = 0;
      if (t.position.y < -0.9 && t.position.y > -0.95 && column_of(t.position.x) == col &&
          parse_number(t.text, v)) {
        xs.push_back(v);
      }
    }
    ASSERT_GE(xs.size(), 2u) << "column " << col;
    EXPECT_TRUE(std::is_sorted(xs.begin(), xs.end()));
    EXPECT_EQ(xs.front(), 0.0);
    EXPECT_GE(xs.back(), s1.distance_max);
  }

  // Legend swatches: one short thick segment in each model colour above the plots.
  for (Color col : PLOT_MODEL_COLORS) {
    const auto n = std::count_if(f.shapes.begin(), f.shapes.end(), [&](const RecordedShape& s) {
      return same_color(s.color, col) && s.vertices.size() == 2 && s.vertices[0].y > -0.36;
    });
    EXPECT_EQ(n, 1);
  }
}

TEST(PlotPanel, StaysInsideTheLowerPanelAndKeepsTheLightingConvention) {
  auto app = scene(std::string("\r\rA") + std::string(10, 's'));
  app->session.ui.plot_panel = true;
  ASSERT_EQ(app->session.ui.run_sample, 30);
  const RecordedFrame f = record(*app);
  for (const RecordedShape& s : f.shapes) {
    EXPECT_FALSE(s.lighting);
    for (const Vec2& v : s.vertices) {
      EXPECT_GE(v.x, PLOT_PANEL_LEFT);
      EXPECT_LE(v.x, PLOT_PANEL_RIGHT);
      EXPECT_GE(v.y, PLOT_PANEL_BOTTOM);
      EXPECT_LE(v.y, PLOT_PANEL_TOP);
    }
  }
  for (const RecordedText& t : f.texts) {
    EXPECT_TRUE(t.lighting) << t.text;
    EXPECT_TRUE(same_color(t.color, LIT_AMBIENT)) << t.text;
    EXPECT_GE(t.position.x, PLOT_PANEL_LEFT) << t.text;
    EXPECT_GE(t.position.y, PLOT_PANEL_BOTTOM) << t.text;
    EXPECT_LE(t.position.y + 14.0 / 400.0, PLOT_PANEL_TOP) << t.text;  // capitals reach 13 pixels up
  }
  // The white background comes first, so the panel covers what lies beneath.
  ASSERT_FALSE(f.order.empty());
  EXPECT_FALSE(f.order.front().first);
  EXPECT_TRUE(same_color(f.shapes.front().color, COLOR_WHITE));
}

TEST(PlotPanel, CurvesOfThreeColoursReachThePrintedMaxima) {
  // Off the default poses model 1 repeats the reference exactly, so use all three models' curves.
  auto app = planned_state();
  const RecordedFrame f = record(*app);
  const std::vector<std::pair<double, double>> printed = printed_maxima(f);
  ASSERT_EQ(printed.size(), 3u);
  const YScale pos = y_scale(f, 0);
  const YScale head = y_scale(f, 1);
  ASSERT_GE(pos.ticks, 2);
  ASSERT_GE(head.ticks, 2);
  for (int q = 0; q < 3; ++q) {
    SCOPED_TRACE(PLOT_MODEL_NAMES[q]);
    const int nk = app->scene().free_steps.count[q][3];
    const std::vector<Curve> curves = curves_of(f, PLOT_MODEL_COLORS[q]);
    ASSERT_EQ(curves.size(), 3u);
    for (int col = 0; col < 3; ++col) {
      EXPECT_EQ(curves[col].column, col);
      EXPECT_EQ(curves[col].shape->vertices.size(), 2u * nk);
      EXPECT_EQ(curves[col].shape->line_width, 2.0);
    }
    const TableMaxima m = maxima_from_tables(app->scene().tracks, q, nk);
    // Printed to 1 mm and 1 mrad.
    EXPECT_NEAR(printed[q].first, m.position, 0.5e-3);
    EXPECT_NEAR(printed[q].second, m.heading, 0.5e-3);
    // The highest point of the position curve lies at the maximum on the axis' scale.
    double top = -1e9;
    for (const Vec2& v : curves[0].shape->vertices) top = std::max(top, v.y);
    EXPECT_NEAR(pos.a * top + pos.b, m.position, 1e-9);
    // The heading curve's extreme in either direction is the largest absolute heading deviation.
    double hmax = 0.0;
    for (const Vec2& v : curves[1].shape->vertices) hmax = std::max(hmax, std::fabs(head.a * v.y + head.b));
    EXPECT_NEAR(hmax, m.heading, 1e-9);
  }
  // The targets are drawn thin and grey, one per model, on the steering plot.
  const std::vector<Curve> targets = curves_of(f, PLOT_TARGET_COLOR);
  ASSERT_EQ(targets.size(), 3u);
  for (const Curve& c : targets) {
    EXPECT_EQ(c.column, 2);
    EXPECT_EQ(c.shape->line_width, 1.0);
  }
}

// Vertical black segments spanning a plot: the marks of the AGV's sample.
std::vector<double> marks(const RecordedFrame& f) {
  std::vector<double> xs;
  for (const RecordedShape& s : f.shapes) {
    if (s.primitive == Primitive::Lines && s.vertices.size() == 2 && same_color(s.color, COLOR_BLACK) &&
        s.line_width == 2.0 && s.vertices[0].x == s.vertices[1].x &&
        std::fabs(s.vertices[0].y - s.vertices[1].y) > 0.3) {
      xs.push_back(s.vertices[0].x);
    }
  }
  return xs;
}

TEST(PlotPanel, MarksTheAgvSampleOnTheFreeSpacePathOnly) {
  auto app = planned_state();
  const int nk = app->scene().free_steps.count[0][3];
  struct Case {
    const char* name;
    int run_path;
    int run_sample;
    bool marked;
  };
  const Case cases[] = {
      {"first sample", 0, 0, true},        {"midway", 0, nk / 2, true},      {"last sample", 0, nk, true},
      {"past the last", 0, nk + 1, false}, {"other path", 1, nk / 2, false}, {"negative", 0, -3, false},
  };
  const XScale sx = x_scale(record(*app), 0);
  ASSERT_GE(sx.ticks, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app->session.ui.run_path = c.run_path;
    app->session.ui.run_sample = c.run_sample;
    const std::vector<double> xs = marks(record(*app));
    if (!c.marked) {
      EXPECT_TRUE(xs.empty());
      continue;
    }
    ASSERT_EQ(xs.size(), 3u);
    // Same distance in the three plots: columns are equal widths apart.
    EXPECT_NEAR(xs[1] - xs[0], 2.0 / 3.0, 1e-12);
    EXPECT_NEAR(xs[2] - xs[1], 2.0 / 3.0, 1e-12);
    EXPECT_NEAR(sx.a * xs[0] + sx.b, app->scene().tracks.reference_track[0][c.run_sample][0], 1e-9);
  }
}

TEST(PlotPanel, MarkMovesRightAsTheAgvRuns) {
  std::vector<double> at;
  for (int presses : {0, 20, 40, 80}) {
    auto app = scene(std::string("\r\rA") + std::string(presses, 's'));
    app->session.ui.plot_panel = true;
    const std::vector<double> xs = marks(record(*app));
    ASSERT_EQ(xs.size(), 3u) << presses;
    at.push_back(xs[0]);
  }
  EXPECT_TRUE(std::is_sorted(at.begin(), at.end()));
  EXPECT_LT(at.front(), at.back());
}

TEST(PlotPanel, EmptyFreeSpaceSlotIsNotMarked) {
  // Before Pf is confirmed, slot 0 holds no samples and the AGV stands at the origin, not on the path,
  // though the tables already hold the reset's plan.
  auto app = scene("A");
  app->session.ui.plot_panel = true;
  ASSERT_EQ(app->scene().paths[FREE_SPACE_PATH].sample_count, 0);
  const RecordedFrame f = record(*app);
  EXPECT_TRUE(marks(f).empty());
  EXPECT_EQ(curves_of(f, PLOT_MODEL_COLORS[1]).size(), 3u);
}

TEST(PlotPanel, RefusedPlanDrawsAxesAndSaysSoWithoutCurves) {
  auto app = make_app_state();
  app->scene().P0 = {-30.0, 0.0, 0.0};
  app->scene().Pf = {30.0, 0.0, 0.0};  // 60 m: more steps than the tables hold
  plan_state(*app);
  ASSERT_GE(app->scene().free_steps.count[0][3], MAX_PATH_STEPS);
  app->session.ui.mode = MODE_RUN;
  app->session.ui.plot_panel = true;
  copy_reference_into_slot0(*app);  // even a stale slot must not be marked
  app->scene().paths[FREE_SPACE_PATH].sample_count = 5;
  const RecordedFrame f = record(*app);
  for (Color col : PLOT_MODEL_COLORS) EXPECT_TRUE(curves_of(f, col).empty());
  EXPECT_TRUE(curves_of(f, PLOT_TARGET_COLOR).empty());
  EXPECT_TRUE(marks(f).empty());
  const auto refused = std::count_if(f.texts.begin(), f.texts.end(), [](const RecordedText& t) {
    return t.text == "plan refused: not plotted";
  });
  EXPECT_EQ(refused, 3);
  EXPECT_EQ(
      std::count_if(f.texts.begin(), f.texts.end(), [](const RecordedText& t) { return t.text == "s [m]"; }),
      3);
}

}  // namespace
}  // namespace agv
