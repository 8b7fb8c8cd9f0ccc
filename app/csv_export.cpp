/*
 * Writes path samples and model tables as comma-separated text, one line per sample or row. Each
 * line starts with two integer indices, and the doubles after them bring their own leading comma.
 * Limits are settled before a table is read: paths clamp their counts, tracks ask
 * current_track_rows.
 */
#include "app/csv_export.h"

#include <algorithm>
#include <cassert>
#include <cstdio>

namespace agv {

namespace {

// %.17g: the shortest fixed width that reads back to the same double.
void append_double(std::string& out, double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, ",%.17g", v);
  out += buf;
}

template <std::size_t N>
void append_columns(std::string& out, const std::array<double, N>& row) {
  for (double v : row) append_double(out, v);
}

}  // namespace

int current_track_rows(const FreePathSteps& steps, int q) {
  assert(q >= 0 && q < 3);
  // With totals 120, MAX_PATH_STEPS and 80, index 0 returns 120 while 1 and 2 return -1.
  for (int p = 0; p <= q; ++p) {
    const int nk = steps.count[p][3];
    if (nk < 0 || nk >= MAX_PATH_STEPS) return -1;
  }
  return steps.count[q][3];
}

std::string paths_csv(const AppState& app) {
  std::string out = PATHS_CSV_HEADER;
  out += '\n';
  const int last_slot = std::clamp(app.ui.path_number, 0, PATH_SLOTS - 1);
  for (int slot = 0; slot <= last_slot; ++slot) {
    const PathSlot& path = app.paths[slot];
    const int last = std::clamp(path.sample_count, 0, MAX_PATH_SAMPLES - 1);
    for (int j = 0; j <= last; ++j) {
      const PathSample& s = path.samples[j];
      char buf[32];
      std::snprintf(buf, sizeof buf, "%d,%d", slot, j);
      out += buf;
      append_double(out, s.x);
      append_double(out, s.y);
      append_double(out, s.heading);
      out += '\n';
    }
  }
  return out;
}

std::string tracks_csv(const AppState& app) {
  std::string out = TRACKS_CSV_HEADER;
  out += '\n';
  const TrajectoryTables& t = app.tracks;
  for (int q = 0; q < 3; ++q) {
    // A result of -1 makes the loop below run zero times, so that model gets no lines.
    const int last = current_track_rows(app.free_steps, q);
    for (int j = 0; j <= last; ++j) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%d,%d", q + 1, j);
      out += buf;
      // Each array adds as many columns as it has entries, so array sizes and call order must
      // match TRACKS_CSV_HEADER.
      append_columns(out, t.reference_track[q][j]);
      append_columns(out, t.vehicle_track[q][j]);
      append_columns(out, t.wheel_track[q][j]);
      append_columns(out, t.track_deviation[q][j]);
      out += '\n';
    }
  }
  return out;
}

}  // namespace agv
