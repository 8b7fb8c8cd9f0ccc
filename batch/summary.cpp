/*
 * Turns the rows of a batch into a JSON text and an SVG picture, keeping no state between calls.
 * Both entry points take their numbers through route_values, which skips the rows without a route;
 * summary_json hands the lists to distribution and summary_svg to draw_histogram. Those two sort
 * copies of their own, so the rows keep their variant order, which the picks of the sharpest and
 * tightest route and the status strip rely on.
 */
#include "batch/summary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "render/image_export.h"
#include "render/recording_canvas.h"

namespace agv::batch {

namespace {

using Json = nlohmann::ordered_json;

// The order here is the order of the keys under "counts", as ordered_json keeps insertion order,
// so moving an entry changes the bytes of the summary. A row with a status not listed would still
// count as a variant, but under no status.
constexpr std::string_view STATUSES[] = {STATUS_OK,          STATUS_NO_ROUTE, STATUS_REVERSAL_ONLY,
                                         STATUS_NO_FEASIBLE, STATUS_REFUSED,  STATUS_ERROR};

// The p-th percentile by nearest rank: the smallest value with at least p % of the values at or below it.
double percentile(const std::vector<double>& sorted, double p) {
  // The list must be ascending and not empty, which distribution sees to. For 10 values, p = 5
  // gives ceil(0.5) = rank 1, the smallest, and p = 95 gives ceil(9.5) = rank 10, the largest.
  const auto n = static_cast<double>(sorted.size());
  const auto rank = static_cast<std::size_t>(std::max(1.0, std::ceil(p / 100.0 * n)));
  return sorted[rank - 1];
}

Json distribution(std::vector<double> values) {
  // No routes give a JSON null in place of the whole object, so a reader must expect either.
  if (values.empty()) return nullptr;
  std::sort(values.begin(), values.end());
  // Summed after sorting, so the rounding of the mean does not depend on the order of the rows.
  double sum = 0.0;
  for (double v : values) sum += v;
  return Json{{"min", values.front()},         {"p05", percentile(values, 5)},
              {"p50", percentile(values, 50)}, {"p95", percentile(values, 95)},
              {"max", values.back()},          {"mean", sum / static_cast<double>(values.size())}};
}

// Wilson's score interval for k successes in n trials at 95 %.
Json wilson(long k, long n) {
  if (n == 0) return nullptr;
  constexpr double z = 1.959963984540054;
  const double nn = static_cast<double>(n);
  const double p = static_cast<double>(k) / nn;
  const double denominator = 1.0 + z * z / nn;
  // For k = n = 10 the centre is about 0.861 and the half width about 0.139, giving [0.722, 1]:
  // even a run without a failure gets a lower bound below 1.
  const double centre = (p + z * z / (2.0 * nn)) / denominator;
  const double half = z * std::sqrt(p * (1.0 - p) / nn + z * z / (4.0 * nn * nn)) / denominator;
  return Json::array({std::max(0.0, centre - half), std::min(1.0, centre + half)});
}

std::vector<double> route_values(const std::vector<VariantRow>& rows, double VariantRow::*member) {
  std::vector<double> v;
  for (const VariantRow& r : rows)
    if (r.has_route) v.push_back(r.*member);
  return v;
}

std::string number_text(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f", v);
  return buffer;
}

// A histogram of values in 20 bins inside the box (view units), its range and count written beside it.
void draw_histogram(Canvas& canvas, std::vector<double> values, double left, double bottom, double width,
                    double height, const std::string& title) {
  canvas.set_color(COLOR_BLACK);
  canvas.text(left, bottom + height + 0.03, title);
  canvas.set_line_width(1.0);
  canvas.begin(Primitive::LineLoop);
  canvas.vertex(left, bottom);
  canvas.vertex(left + width, bottom);
  canvas.vertex(left + width, bottom + height);
  canvas.vertex(left, bottom + height);
  canvas.end();
  if (values.empty()) {
    canvas.text(left + 0.02, bottom + height / 2, "no routes");
    return;
  }
  std::sort(values.begin(), values.end());
  constexpr int BINS = 20;
  const double lo = values.front();
  const double hi = values.back();
  // When all values are equal the span would be 0 and the division below undefined; with 1 they
  // all land in the first bin.
  const double span = hi > lo ? hi - lo : 1.0;
  int counts[BINS] = {};
  // The largest value maps to bin 20, one past the end, and is pulled back into the last. With lo
  // = 2 and hi = 6, 3 goes to bin 5 and 6 to bin 19.
  for (double v : values) counts[std::min(BINS - 1, static_cast<int>((v - lo) / span * BINS))] += 1;
  const int most = *std::max_element(counts, counts + BINS);
  canvas.set_color(Color{0.18f, 0.44f, 0.71f, 0.0f});
  for (int b = 0; b < BINS; ++b) {
    if (counts[b] == 0) continue;
    const double x0 = left + width * b / BINS;
    const double x1 = left + width * (b + 1) / BINS;
    const double y1 = bottom + height * counts[b] / most;
    canvas.begin(Primitive::Polygon);
    canvas.vertex(x0, bottom);
    canvas.vertex(x1, bottom);
    canvas.vertex(x1, y1);
    canvas.vertex(x0, y1);
    canvas.end();
  }
  canvas.set_color(COLOR_BLACK);
  canvas.text(left, bottom - 0.06, number_text(lo));
  canvas.text(left + width - 0.16, bottom - 0.06, number_text(hi));
  canvas.text(left + width / 2 - 0.12, bottom - 0.06, "peak " + std::to_string(most));
}

// The three statuses of a variant that was evaluated but got no usable route share orange;
// whatever else is not STATUS_OK comes out red.
Color status_color(std::string_view status) {
  if (status == STATUS_OK) return Color{0.2f, 0.65f, 0.2f, 0.0f};
  if (status == STATUS_NO_ROUTE || status == STATUS_REVERSAL_ONLY || status == STATUS_NO_FEASIBLE)
    return Color{0.95f, 0.6f, 0.1f, 0.0f};
  return COLOR_RED;
}

}  // namespace

std::string summary_json(const std::vector<VariantRow>& rows) {
  Json counts = Json::object();
  for (std::string_view s : STATUSES) {
    counts[std::string(s)] =
        std::count_if(rows.begin(), rows.end(), [&](const VariantRow& r) { return r.status == s; });
  }
  const long n = static_cast<long>(rows.size());
  const long ok = counts[std::string(STATUS_OK)].get<long>();
  Json sharpest = nullptr;
  for (const VariantRow& r : rows) {
    // The null test must come first, as there is no number to compare with until a route is found.
    // The strict comparison leaves a tie with the earlier variant.
    if (r.has_route && (sharpest.is_null() || r.max_curvature > sharpest["max_curvature"].get<double>()))
      sharpest = Json{{"variant", r.variant}, {"max_curvature", r.max_curvature}};
  }
  // The route whose swept body comes closest to an outline or the wall.
  Json tightest = nullptr;
  for (const VariantRow& r : rows) {
    if (r.has_route &&
        (tightest.is_null() || r.min_body_clearance < tightest["min_body_clearance"].get<double>()))
      tightest = Json{{"variant", r.variant}, {"min_body_clearance", r.min_body_clearance}};
  }
  Json j{{"format", "agvsim-batch-summary"},
         {"version", 1},
         {"variants", n},
         {"counts", counts},
         {"success_rate", n == 0 ? Json(nullptr) : Json(static_cast<double>(ok) / static_cast<double>(n))},
         {"success_rate_95", wilson(ok, n)},
         {"length", distribution(route_values(rows, &VariantRow::length))},
         {"travel_time", distribution(route_values(rows, &VariantRow::travel_time))},
         {"max_curvature", distribution(route_values(rows, &VariantRow::max_curvature))},
         {"sharpest_route", sharpest},
         {"min_body_clearance", distribution(route_values(rows, &VariantRow::min_body_clearance))},
         {"tightest_route", tightest}};
  return j.dump(2) + "\n";
}

std::string summary_svg(const std::vector<VariantRow>& rows) {
  RecordingCanvas canvas;
  canvas.clear();
  const long n = static_cast<long>(rows.size());
  const long ok = std::count_if(rows.begin(), rows.end(), [](const VariantRow& r) { return r.has_route; });
  canvas.set_color(COLOR_BLACK);
  canvas.text(-0.9, 0.9,
              std::to_string(n) + " variants, " + std::to_string(ok) + " with a route (" +
                  number_text(n == 0 ? 0.0 : 100.0 * static_cast<double>(ok) / static_cast<double>(n)) +
                  " %)");
  draw_histogram(canvas, route_values(rows, &VariantRow::length), -0.85, 0.3, 1.7, 0.45, "route length (m)");
  draw_histogram(canvas, route_values(rows, &VariantRow::travel_time), -0.85, -0.4, 1.7, 0.45,
                 "travel time (s)");
  // One column per variant (or per group of variants, coloured by the worst status among them).
  const double left = -0.85, width = 1.7, bottom = -0.85, height = 0.2;
  canvas.text(left, bottom + height + 0.03, "status by variant: green route, orange no route, red refused");
  constexpr long COLUMNS = 680;  // the pixels the strip spans
  // Never more columns than variants, so each column covers at least one row; without rows the
  // loop does not run and nothing is divided by 0.
  const long columns = std::min(n, COLUMNS);
  for (long c = 0; c < columns; ++c) {
    // Integer division splits the rows without gap or overlap, as a column's last is the next
    // one's first. With 1000 variants in 680 columns, column 1 holds row 1 alone and column 2
    // holds rows 2 and 3.
    const long first = c * n / columns;
    const long last = (c + 1) * n / columns;
    std::string_view worst = STATUS_OK;
    for (long i = first; i < last; ++i) {
      const std::string& s = rows[static_cast<std::size_t>(i)].status;
      // A failure overrides whatever came before, while a missing route only replaces STATUS_OK,
      // so the result does not depend on the order within the group.
      if (failed_to_evaluate(s))
        worst = STATUS_ERROR;
      else if (s != STATUS_OK && worst == STATUS_OK)
        worst = STATUS_NO_ROUTE;
    }
    canvas.set_color(status_color(worst));
    const double x0 = left + width * static_cast<double>(c) / static_cast<double>(columns);
    const double x1 = left + width * static_cast<double>(c + 1) / static_cast<double>(columns);
    canvas.begin(Primitive::Polygon);
    canvas.vertex(x0, bottom);
    canvas.vertex(x1, bottom);
    canvas.vertex(x1, bottom + height);
    canvas.vertex(x0, bottom + height);
    canvas.end();
  }
  canvas.present();
  return frame_to_svg(canvas.frame());
}

}  // namespace agv::batch
