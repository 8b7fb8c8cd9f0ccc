/*
 * Builds the CSV texts in memory, a header line and then one line per path sample or table row.
 * Each line starts with two integers printed without a leading comma, and every number after them
 * brings its own comma, so the columns stay aligned only while the append order matches the
 * header. The path export works slot by slot, filling profile, speed and clearances before it
 * reads them. Both track exports share one row writer and differ in the tables and the last row
 * they hand it.
 */
#include "tools/csv_export.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

#include "app/paths/path_profile.h"
#include "app/paths/path_speed.h"
#include "app/paths/verdicts.h"
#include "planning/trajectory.h"

namespace agv {

namespace {

// %.17g: the shortest fixed width that reads back to the same double.
void append_double(std::string& out, double v) {
  // The longest finite output is a comma, 24 characters such as -1.7976931348623157e+308 and the
  // terminator, 26 bytes in all.
  char buf[32];
  std::snprintf(buf, sizeof buf, ",%.17g", v);
  out += buf;
}

template <std::size_t N>
void append_columns(std::string& out, const std::array<double, N>& row) {
  for (double v : row) append_double(out, v);
}

template <std::size_t N>
void append_names(std::string& out, std::string_view prefix, const std::array<std::string_view, N>& names) {
  for (std::string_view name : names) {
    out += ',';
    out += prefix;
    out += name;
  }
}

}  // namespace

std::string tracks_csv_header() {
  std::string out = "model,row";
  append_names(out, "ref_", TRACK_COLUMN_NAMES);
  append_names(out, "veh_", TRACK_COLUMN_NAMES);
  append_names(out, "wheel_", WHEEL_COLUMN_NAMES);
  append_names(out, "dev_", TRACK_COLUMN_NAMES);
  return out;
}

std::string paths_csv(const AppState& app) {
  std::string out = PATHS_CSV_HEADER;
  out += '\n';
  // The clamp keeps the index inside paths, and slot 0 is exported even when path_number is
  // negative.
  const int last_slot = std::clamp(app.scene().path_number, 0, PATH_SLOTS - 1);
  const auto profile = std::make_unique<PathProfile>();
  const auto speed = std::make_unique<SpeedProfile>();
  const auto scratch = std::make_unique<VerdictScratch>();
  // Runs once before the loop, since every judge_stored_path call below takes this same scratch.
  prepare_verdicts(app, *scratch);
  std::vector<double> clearance(MAX_PATH_SAMPLES);
  std::vector<double> body(MAX_PATH_SAMPLES);
  for (int slot = 0; slot <= last_slot; ++slot) {
    const PathSlot& path = app.scene().paths[slot];
    slot_speed(app, slot, *profile, *speed);
    const int last = profile->last;
    // The vectors are reused between slots. A slot without samples isn't judged, so without the
    // reset its line would show the previous slot's clearances.
    std::fill(clearance.begin(), clearance.end(), 0.0);
    std::fill(body.begin(), body.end(), 0.0);
    if (path.sample_count > 0) judge_stored_path(app, slot, *scratch, clearance, body);
    // The bound is inclusive, and last must stay below MAX_PATH_SAMPLES, the length of both
    // vectors.
    for (int j = 0; j <= last; ++j) {
      const PathSample& s = path.samples[j];
      char buf[32];
      std::snprintf(buf, sizeof buf, "%d,%d", slot, j);
      out += buf;
      append_double(out, s.x);
      append_double(out, s.y);
      append_double(out, s.heading);
      append_double(out, profile->s[j]);
      append_double(out, profile->curvature[j]);
      append_double(out, speed->t[j]);
      append_double(out, speed->v[j]);
      append_double(out, clearance[static_cast<std::size_t>(j)]);
      append_double(out, body[static_cast<std::size_t>(j)]);
      out += '\n';
    }
  }
  return out;
}

namespace {

void append_track_rows(std::string& out, const TrackTables& t, int q, int last) {
  for (int j = 0; j <= last; ++j) {
    char buf[32];
    // Tables count models from 0 and the file from 1, so q = 0, j = 0 begins the line "1,0". A
    // negative last writes no line.
    std::snprintf(buf, sizeof buf, "%d,%d", q + 1, j);
    out += buf;
    append_columns(out, t.reference_track[q][j]);
    append_columns(out, t.vehicle_track[q][j]);
    append_columns(out, t.wheel_track[q][j]);
    append_columns(out, t.track_deviation[q][j]);
    out += '\n';
  }
}

}  // namespace

std::string tracks_csv(const AppState& app) {
  std::string out = tracks_csv_header();
  out += '\n';
  for (int q = 0; q < VEHICLE_MODELS; ++q)
    append_track_rows(out, app.scene().tracks, q, current_track_rows(app.scene().free_steps, q));
  return out;
}

std::string run_tracks_csv(const AppState& app) {
  if (!run_tracks_current(app)) return tracks_csv(app);
  std::string out = tracks_csv_header();
  out += '\n';
  // One row count serves every model here, whereas tracks_csv asks for each model's own.
  for (int q = 0; q < VEHICLE_MODELS; ++q)
    append_track_rows(out, app.session.travel.run_tracks, q, app.session.travel.run_rows);
  return out;
}

}  // namespace agv
