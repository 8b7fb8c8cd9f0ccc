#include "tools/state_json.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "app/input/pointer.h"
#include "app/paths/cusps.h"
#include "app/paths/path_profile.h"
#include "app/paths/path_speed.h"
#include "app/paths/verdicts.h"
#include "app/scene/scene_file.h"
#include "app/scene/scene_vehicle.h"
#include "geometry/tables.h"

namespace agv {

namespace {

using Json = nlohmann::ordered_json;

std::string one_char(char c) { return std::string(1, c); }

Json pose_json(const Pose& p) { return Json::array({p.x, p.y, p.theta}); }

Json step_json(const ChainStep& s) {
  return Json{{"first_slot", s.first_slot},         {"depart_index", s.depart_index},
              {"second_slot", s.second_slot},       {"arrive_index", s.arrive_index},
              {"arc_length", s.arc_length},         {"arc_samples", s.arc_samples},
              {"tangent_length", s.tangent_length}, {"tangent_samples", s.tangent_samples}};
}

// The time (s) and speed (m/s) at every sample, as arrays "t" and "v".
void add_speed_arrays(Json& j, const SpeedProfile& speed) {
  Json t = Json::array();
  Json v = Json::array();
  for (int i = 0; i <= speed.last; ++i) {
    t.push_back(speed.t[static_cast<std::size_t>(i)]);
    v.push_back(speed.v[static_cast<std::size_t>(i)]);
  }
  j["t"] = std::move(t);
  j["v"] = std::move(v);
}

// A path's verdict for the scene's vehicle; null for a path without samples.
Json verdict_json(const PathVerdict& v) {
  if (!v.judged) return nullptr;
  Json reasons = Json::array();
  for (int i = 0; i < v.reason_count; ++i) {
    const VerdictReason& r = v.reasons[static_cast<std::size_t>(i)];
    Json reason{{"kind", verdict_kind_name(r.kind)}, {"s", r.s}, {"value", r.value}, {"limit", r.limit}};
    if (r.slot != 0) reason["slot"] = r.slot;
    reasons.push_back(std::move(reason));
  }
  return Json{{"feasible", v.feasible},
              {"reasons", std::move(reasons)},
              {"max_curvature", v.max_curvature},
              {"min_clearance", v.min_clearance},
              {"min_body_clearance", v.min_body_clearance}};
}

Json path_json(const AppState& app, const PathSlot& path, int slot, bool with_samples) {
  Json j{{"slot", slot},
         {"sample_count", path.sample_count},
         {"length", path.length},
         {"travel_time", app.session.travel.travel_time[static_cast<std::size_t>(slot)]},
         {"chain_length", path.chain_length}};
  // Steps up to the last entered pair, and the entry after it when that holds the closing arc.
  Json steps = Json::array();
  int last = path.chain_length;
  if (path.steps[last].second_slot == FINAL_CIRCLES_SLOT && last + 1 < MAX_CHAIN_STEPS) ++last;
  for (int s = 0; s <= last; ++s) steps.push_back(step_json(path.steps[s]));
  j["steps"] = std::move(steps);
  if (with_samples) {
    Json samples = Json::array();
    for (int i = 0; i <= path.sample_count; ++i) {
      const PathSample& p = path.samples[i];
      samples.push_back(Json::array({p.x, p.y, p.heading}));
    }
    j["samples"] = std::move(samples);
    // Beside the samples, so that each stays [x, y, heading].
    const auto profile = std::make_unique<PathProfile>();
    path_profile(app, slot, *profile);
    Json s = Json::array();
    Json curvature = Json::array();
    for (int i = 0; i <= profile->last; ++i) {
      s.push_back(profile->s[i]);
      curvature.push_back(profile->curvature[i]);
    }
    j["s"] = std::move(s);
    j["curvature"] = std::move(curvature);
    const auto speed = std::make_unique<SpeedProfile>();
    path_speed(app, slot, *profile, *speed);
    add_speed_arrays(j, *speed);
    // The clearance of the reference point and of the footprint at every sample.
    const auto scratch = std::make_unique<VerdictScratch>();
    prepare_verdicts(app, *scratch);
    std::vector<double> clearance(static_cast<std::size_t>(profile->last + 1), 0.0);
    std::vector<double> body(clearance.size(), 0.0);
    if (path.sample_count > 0) judge_stored_path(app, slot, *scratch, clearance, body);
    j["clearance"] = clearance;
    j["body_clearance"] = body;
  }
  return j;
}

Json tangents_json(const TangentTable& table) {
  Json list = Json::array();
  for (int k = 0; k < WORLD_SLOTS; ++k) {
    for (int l = 0; l < WORLD_SLOTS; ++l) {
      const TangentPair& pair = table.at(k, l);
      if (pair.count <= 0) continue;
      Json candidates = Json::array();
      for (int m = 0; m < pair.count && m < MAX_PAIR_TANGENTS; ++m) {
        candidates.push_back(Json::array({pair.candidates[m].first_index, pair.candidates[m].second_index}));
      }
      list.push_back(Json{{"first", k}, {"second", l}, {"candidates", std::move(candidates)}});
    }
  }
  return list;
}

Json free_space_json(const FreeSpacePath& path, const FreePathSteps& steps) {
  Json count = Json::array();
  Json step = Json::array();
  for (int q = 0; q < 3; ++q) {
    count.push_back(
        Json::array({steps.count[q][0], steps.count[q][1], steps.count[q][2], steps.count[q][STEP_TOTAL]}));
    step.push_back(Json::array({steps.step[q][0], steps.step[q][1], steps.step[q][2]}));
  }
  return Json{{"word", path.word},
              {"kind", Json::array({path.kind[0], path.kind[1], path.kind[2]})},
              {"length", Json::array({path.length[0], path.length[1], path.length[2]})},
              {"total_length", path.total_length},
              {"radius", path.radius},
              {"count", std::move(count)},
              {"step", std::move(step)}};
}

// Every slot with points: entries 0..count (the closed form; each point once, then the repeat of point 0,
// or the whole 0..2n layout of the merged circle slots).
Json world_json(const Scene& scene) {
  const WorldContours& world = scene.world;
  Json list = Json::array();
  for (int k = 0; k < WORLD_SLOTS; ++k) {
    const ContourTable& c = world.slots[k].contour;
    if (c.count <= 0) continue;
    Json points = Json::array();
    Json angles = Json::array();
    for (int i = 0; i <= c.count && i < MAX_CONTOUR_POINTS; ++i) {
      points.push_back(Json::array({c.points[i].x, c.points[i].y}));
      angles.push_back(c.angles[i]);
    }
    Json slot{{"slot", k}, {"count", c.count}, {"points", std::move(points)}, {"angles", std::move(angles)}};
    // The obstacle's outline as drawn (the wall's runs round its outer square and its inner one), closed.
    const OutlineTable& o = world.slots[k].outline;
    if (o.count > 0 && (k == FRAME_SLOT || obstacle_placed(scene, k))) {
      Json outline = Json::array();
      for (int i = 0; i <= o.count && i < static_cast<int>(o.points.size()); ++i)
        outline.push_back(Json::array({o.points[i].x, o.points[i].y}));
      slot["outline"] = std::move(outline);
    }
    list.push_back(std::move(slot));
  }
  return list;
}

template <std::size_t N>
Json rows_json(const std::array<std::array<double, N>, MAX_PATH_STEPS>& table, int last) {
  Json rows = Json::array();
  for (int r = 0; r <= last; ++r) {
    Json row = Json::array();
    for (double v : table[r]) row.push_back(v);
    rows.push_back(std::move(row));
  }
  return rows;
}

// Rows 0..Nk of each model whose tables hold the current plan, as the CSV lists them; a model whose plan
// was refused, and every model after it (they still hold an older path), lists no rows.
// The models along the run path when it is a built path: rows 0..run_rows of every model, row j at
// sample j.
Json run_path_tracks_json(const AppState& app) {
  const TrackTables& tables = app.session.travel.run_tracks;
  const int last = app.session.travel.run_rows;
  Json models = Json::array();
  for (int q = 0; q < 3; ++q) {
    models.push_back(Json{{"model", q + 1},
                          {"rows", last + 1},
                          {"reference_track", rows_json(tables.reference_track[q], last)},
                          {"vehicle_track", rows_json(tables.vehicle_track[q], last)},
                          {"wheel_track", rows_json(tables.wheel_track[q], last)},
                          {"track_deviation", rows_json(tables.track_deviation[q], last)}});
  }
  return Json{{"path", app.session.ui.run_path}, {"models", std::move(models)}};
}

Json tracks_json(const TrajectoryTables& tables, const FreePathSteps& steps) {
  Json models = Json::array();
  for (int q = 0; q < 3; ++q) {
    const int nk = steps.count[q][STEP_TOTAL];
    const int last = current_track_rows(steps, q);
    models.push_back(Json{{"model", q + 1},
                          {"Nk", nk},
                          {"current", last >= 0},
                          {"reference_track", rows_json(tables.reference_track[q], last)},
                          {"vehicle_track", rows_json(tables.vehicle_track[q], last)},
                          {"wheel_track", rows_json(tables.wheel_track[q], last)},
                          {"track_deviation", rows_json(tables.track_deviation[q], last)}});
  }
  return Json{{"models", std::move(models)}};
}

// Sample indices where the path's heading reverses.
Json cusps_json(const PathSlot& path) {
  std::array<int, MAX_PATH_SAMPLES> at{};
  const int count = std::min(path_cusps(path, at), MAX_PATH_SAMPLES);
  Json list = Json::array();
  for (int i = 0; i < count; ++i) list.push_back(at[static_cast<std::size_t>(i)]);
  return list;
}

// The collision-free routes the last feasible search turned down: how many, and their first failures by
// kind.
Json refused_json(const RouteWorkspace& route) {
  const RouteRefusal& r = route.refusal;
  Json kinds = Json::object();
  for (int k = 0; k < VERDICT_KINDS; ++k) {
    const int n = r.by_kind[static_cast<std::size_t>(k)];
    if (n > 0) kinds[verdict_kind_name(static_cast<VerdictKind>(k))] = n;
  }
  return Json{{"count", r.routes}, {"first_failures", std::move(kinds)}, {"gave_up", r.gave_up}};
}

// The route F2 found last: its pairs and chosen candidates in order ("direct" for the pair S F).
Json route_json(const RouteWorkspace& route, std::optional<RouteStatus> status) {
  const bool not_found = status == RouteStatus::NO_ROUTE;
  Json steps = Json::array();
  for (int s = 0; s < route.route_steps && s < MAX_CHAIN_STEPS; ++s) {
    const int m = route.route[s];
    if (m < 0 || m >= route.move_count) {
      steps.push_back(
          Json{{"first_slot", START_CIRCLES_SLOT}, {"second_slot", FINAL_CIRCLES_SLOT}, {"direct", true}});
      continue;
    }
    const RouteMove& move = route.moves[m];
    steps.push_back(Json{{"first_slot", move.first_slot},
                         {"second_slot", move.second_slot},
                         {"candidate", move.candidate},
                         {"reversed", move.reversed},
                         {"depart_index", move.depart},
                         {"arrive_index", move.arrive}});
  }
  return Json{{"found", !not_found && route.route_steps > 0},
              {"no_route_message", not_found},
              {"only_reversing_message", status == RouteStatus::ONLY_REVERSING_ROUTES},
              {"allow_reversal", !route.forward_only},
              {"allow_infeasible", !route.feasible_only},
              {"no_feasible_message", status == RouteStatus::NO_FEASIBLE_ROUTE},
              {"refused_routes", refused_json(route)},
              {"length", route.route_length},
              {"steps", std::move(steps)}};
}

}  // namespace

Json state_json(const AppState& app, const RunRecord& run, const JsonOptions& options) {
  const InteractionState& ui = app.session.ui;
  Json j;
  j["mode"] = one_char(ui.mode);
  j["pose_step"] = ui.pose_step;
  j["obstacle_step"] = ui.obstacle_step;
  j["tangent_state"] = ui.tangent_state;
  j["poses_fixed"] = one_char(app.scene().poses_fixed);
  j["obstacles_done"] = one_char(ui.obstacles_done);
  j["obstacle_count"] = app.scene().obstacle_count;
  j["edited_type"] = ui.edited_type;
  // The pose of the edited type, where keys and the pointer move the obstacle being placed.
  if (ui.edited_type >= 1 && ui.edited_type < static_cast<int>(ui.edit_pose.size())) {
    j["edited_pose"] = pose_json(ui.edit_pose[static_cast<std::size_t>(ui.edited_type)]);
  }
  // Mode 'O', sub-step 1: the number of the obstacle the keys and the pointer move.
  j["edited_obstacle"] = ui.edited_slot;
  // Obstacles 1..obstacle_count as placed (shape and pose, and a real-size one's kind and dimensions); null
  // for a removed obstacle's vacant number.
  Json obstacles = Json::array();
  for (int k = 1; k <= app.scene().obstacle_count && k <= MAX_OBSTACLES; ++k) {
    const SceneObstacle& o = app.scene().records.obstacles[static_cast<std::size_t>(k)];
    if (!obstacle_placed(app, k)) {
      obstacles.push_back(nullptr);
      continue;
    }
    Json entry{{"number", k}, {"shape", o.shape}, {"pose", pose_json(o.pose)}};
    if (o.shape == SHAPE_OF_REAL_SIZE) entry.update(obstacle_size_json(o.size));
    obstacles.push_back(std::move(entry));
  }
  j["obstacles"] = std::move(obstacles);
  j["P0"] = pose_json(app.scene().P0);
  j["Pf"] = pose_json(app.scene().Pf);
  j["vehicle"] = Json(vehicle_json(app.scene().vehicle));
  j["view"] = Json{{"zoom", app.session.view.zoom},
                   {"pan", Json::array({app.session.view.pan_x, app.session.view.pan_y})}};
  if (app.session.pointer.seen) {
    const Vec2 w = pixel_to_world(app, app.session.pointer.x, app.session.pointer.y);
    j["pointer"] = Json{{"pixel", Json::array({app.session.pointer.x, app.session.pointer.y})},
                        {"world", Json::array({w.x, w.y})}};
  }
  j["help"] = ui.help;
  j["path_number"] = app.scene().path_number;
  j["current_path"] = ui.current_path;
  j["chain_step"] = ui.chain_step;
  j["candidate_index"] = ui.candidate_index;
  j["pair"] = Json::array({ui.pair_first, ui.pair_second});
  j["depart"] = ui.depart;
  j["arrive"] = ui.arrive;
  j["run_path"] = ui.run_path;
  j["run_sample"] = ui.run_sample;
  // text: the typed characters; buffer: the whole stored line up to its terminator.
  j["entry_line"] = Json{{"text", std::string(app.session.entry.text.data(),
                                              static_cast<std::size_t>(app.session.entry.cursor))},
                         {"cursor", app.session.entry.cursor},
                         {"buffer", std::string(app.session.entry.text.data())}};
  Json paths = Json::array();
  const auto scratch = std::make_unique<VerdictScratch>();
  prepare_verdicts(app, *scratch);
  for (int p = 0; p <= app.scene().path_number && p < PATH_SLOTS; ++p) {
    Json path = path_json(app, app.scene().paths[p], p, options.samples);
    path["collides"] = app.scene().collides[p];
    path["cusps"] = cusps_json(app.scene().paths[p]);
    path["verdict"] = verdict_json(judge_stored_path(app, p, *scratch));
    paths.push_back(std::move(path));
  }
  j["paths"] = std::move(paths);
  j["tangents"] = tangents_json(app.scene().tangents);
  // Times under the vehicle's limits; with the samples, also the time and speed at each sample of the
  // path each one is (the route's path slot, slot 0 for the free-space path).
  const auto profile = std::make_unique<PathProfile>();
  const auto speed = std::make_unique<SpeedProfile>();
  const TravelRecords& travel = app.session.travel;
  Json route = route_json(app.scratch.route, ui.route_status);
  route["travel_time"] = travel.route_travel_time;
  // The route as stored in its path slot.
  route["verdict"] = travel.route_slot >= 0
                         ? verdict_json(judge_stored_path(app, travel.route_slot, *scratch))
                         : Json(nullptr);
  if (options.samples && travel.route_slot >= 0) {
    route["slot"] = travel.route_slot;
    slot_speed(app, travel.route_slot, *profile, *speed);
    add_speed_arrays(route, *speed);
  }
  j["route"] = std::move(route);
  Json free_path = free_space_json(app.scene().free_path, app.scene().free_steps);
  free_path["travel_time"] = travel.travel_time[FREE_SPACE_PATH];
  free_path["verdict"] = verdict_json(judge_stored_path(app, FREE_SPACE_PATH, *scratch));
  if (options.samples) {
    slot_speed(app, FREE_SPACE_PATH, *profile, *speed);
    add_speed_arrays(free_path, *speed);
  }
  j["free_space_path"] = std::move(free_path);
  if (app.scene().forward_path.word >= 0) {
    const ForwardPath& f = app.scene().forward_path;
    Json forward{{"word", std::string(FORWARD_WORD_NAMES[static_cast<std::size_t>(f.word)])},
                 {"lengths", Json::array({f.length[0], f.length[1], f.length[2]})},
                 {"total_length", f.total_length},
                 {"radius", f.radius},
                 {"shown", app.session.ui.show_forward_path},
                 {"travel_time", travel.forward_travel_time},
                 {"verdict", verdict_json(judge_forward_path(app, *scratch))}};
    if (options.samples) {
      forward_path_speed(app, *speed);
      add_speed_arrays(forward, *speed);
    }
    j["shortest_forward_path"] = std::move(forward);
  }
  if (options.world) j["world"] = world_json(app.scene());
  if (options.tracks) j["tracks"] = tracks_json(app.scene().tracks, app.scene().free_steps);
  if (options.tracks && run_tracks_current(app)) j["run_path_tracks"] = run_path_tracks_json(app);
  j["status"] = std::string(status_text(ui.status));
  if (run.scene_loaded) j["load_warnings"] = run.load_warnings;
  j["console"] = run.console;
  j["frames"] = run.frames;
  return j;
}

std::string dump_state_json(const Json& j) {
  return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace agv
