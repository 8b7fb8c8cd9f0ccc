/*
 * Turns the live scene into a document and rebuilds a scene from one. Capturing stores a path as
 * slot pairs with candidate indices, not as geometry; applying puts vehicle, wall, turning circles
 * and obstacles in place first and then replays those steps through the path builder, whose state
 * in session.ui tells how each step went. The step notes in the scene's records link the two
 * directions: they keep the candidate index and tangent ends of an accepted step after the tangent
 * lists or contours have changed. A refused application leaves its scene half overwritten, so
 * apply_to_spare_scene works on the second scene and swaps back.
 */
#include "app/scene/scene_document.h"

#include <algorithm>
#include <cmath>

#include "app/app_state.h"
#include "app/input/keys.h"
#include "app/paths/collision_marks.h"
#include "app/paths/cusps.h"
#include "app/paths/path_building.h"
#include "app/paths/path_profile.h"
#include "app/paths/piece_measures.h"
#include "app/route/route.h"
#include "geometry/placement.h"
#include "geometry/shapes.h"
#include "planning/tangents.h"

namespace agv {

namespace {

// Looks at the slots alone; apply_path checks separately that the step's candidate is
// DIRECT_CANDIDATE.
bool is_direct(const SceneStep& s) {
  return s.first_slot == START_CIRCLES_SLOT && s.second_slot == FINAL_CIRCLES_SLOT;
}

// Index of the candidate that, accepted at step j, gives the step's touching indices; -1 when the
// pair's list no longer holds it. A self tangent after the first step may be used either way round.
int candidate_in(const TangentPair& pair, const ChainStep& step, int j);

// Searches the scene's own tangent table. The range check keeps a bad slot from indexing past it
// and gives -1, the same answer as a candidate that is not listed.
int accepted_candidate(const AppState& app, const ChainStep& step, int j) {
  const int f = step.first_slot;
  const int s = step.second_slot;
  if (f < 0 || f >= WORLD_SLOTS || s < 0 || s >= WORLD_SLOTS) return -1;
  return candidate_in(app.scene().tangents.at(f, s), step, j);
}

// A note is valid only while slots and touching indices equal the step's. Once a step is rebuilt
// differently, resolve_step rewrites its note and capture_path stops relying on it.
bool notes_step(const StepNote& n, const ChainStep& s) {
  return n.first_slot == s.first_slot && n.second_slot == s.second_slot && n.depart == s.depart_index &&
         n.arrive == s.arrive_index;
}

int candidate_in(const TangentPair& pair, const ChainStep& step, int j) {
  const int count = std::clamp(pair.count, 0, MAX_PAIR_TANGENTS);
  for (int m = 0; m < count; ++m) {
    const TangentCandidate& c = pair.candidates[m];
    if (c.first_index == step.depart_index && c.second_index == step.arrive_index) return m;
  }
  // Runs only after the search in listed order, so an exact match wins. Example: a step departing
  // at 40 and arriving at 10 on one contour matches a candidate listed as 10 to 40.
  if (step.first_slot == step.second_slot && j > 0) {
    for (int m = 0; m < count; ++m) {
      const TangentCandidate& c = pair.candidates[m];
      if (c.first_index == step.arrive_index && c.second_index == step.depart_index) return m;
    }
  }
  return -1;
}

// Where contour k is touched at index i, as the piece builders read it.
Vec2 touching_point(const AppState& app, int k, int i) {
  // A slot out of range or an empty contour gives a default point instead of a read outside the
  // tables.
  if (k < 0 || k >= WORLD_SLOTS) return {};
  const ContourTable& c = app.scene().world.slots[k].contour;
  if (c.count <= 0) return {};
  return c.points[reduced_index(c, i)];
}

// Reads the contours as they stand now, so it has to run while they are still those the step was
// accepted on, and after the note's slots and indices are set.
void note_ends(const AppState& app, StepNote& note) {
  note.from = touching_point(app, note.first_slot, note.depart);
  note.to = touching_point(app, note.second_slot, note.arrive);
}

// Obstacles and the frame count as contours. A self pair such as 3 3 does not, and neither does a
// pair with a turning-circle slot.
bool is_contour_pair(int f, int s) {
  return f != s && f >= 1 && f <= FRAME_SLOT && s >= 1 && s <= FRAME_SLOT;
}

// Pairs of two contours are listed afresh into the scratch table (the scene's entry may hold the order
// of the pair typed the other way round); the circle pairs and self tangents have one order only.
void resolve_step(AppState& app, int p, int j) {
  const ChainStep& step = app.scene().paths[p].steps[j];
  StepNote& note = app.scene().records.steps[p][j];
  // A matching note is left alone: its ends and candidate date from acceptance, and deriving them
  // again could read contours that have moved since.
  if (notes_step(note, step)) return;
  // The candidate stays -1 when the lookup below finds nothing, and capture_path ends the path at
  // such a step.
  note = StepNote{step.first_slot, step.second_slot, step.depart_index, step.arrive_index, -1, {}, {}};
  note_ends(app, note);
  if (step.first_slot == START_CIRCLES_SLOT && step.second_slot == FINAL_CIRCLES_SLOT) {
    note.candidate = DIRECT_CANDIDATE;
  } else if (is_contour_pair(step.first_slot, step.second_slot)) {
    // The candidate index depends on the order of the pair, so the list is made in the step's own
    // order before it is searched.
    common_tangents(app.scene().world, app.scratch.pair_order, step.first_slot, step.second_slot);
    note.candidate = candidate_in(app.scratch.pair_order.at(step.first_slot, step.second_slot), step, j);
  } else {
    note.candidate = accepted_candidate(app, step, j);
  }
}

// The step's tangent ends as it was accepted (the note keeps them; the contours may have moved since).
StepEnds accepted_ends(const AppState& app, const StepNote& note, const ChainStep& step, bool noted) {
  // The leading true marks the ends as given, which is what lets apply_path match by position.
  if (noted) return StepEnds{true, note.from, note.to};
  return StepEnds{true, touching_point(app, step.first_slot, step.depart_index),
                  touching_point(app, step.second_slot, step.arrive_index)};
}

// Writes the accepted steps of path p up to the first one that no candidate index can express.
// Later steps are dropped with it, since each continues from the one before.
void capture_path(const AppState& app, int p, ScenePath& out, std::array<StepEnds, MAX_CHAIN_STEPS>* ends) {
  const PathSlot& path = app.scene().paths[p];
  const int accepted = std::clamp(app.scene().records.accepted_steps[p], 0, MAX_CHAIN_STEPS);
  out = ScenePath{};
  out.length = path.length;
  out.has_length = true;
  // Clears what an earlier capture left, so that entries of direct or missing steps do not pass
  // for given ends.
  if (ends != nullptr) ends->fill(StepEnds{});
  for (int j = 0; j < accepted; ++j) {
    const ChainStep& step = path.steps[j];
    SceneStep s{static_cast<std::int8_t>(step.first_slot), static_cast<std::int8_t>(step.second_slot),
                DIRECT_CANDIDATE};
    if (!is_direct(s)) {
      const StepNote& note = app.scene().records.steps[p][j];
      const bool noted = notes_step(note, step);
      // The note comes first because the scene's list may have been replaced since the step was
      // accepted; the list is searched only when the note is stale.
      const int m = noted ? note.candidate : accepted_candidate(app, step, j);
      if (m < 0) break;
      s.candidate = static_cast<std::int8_t>(m);
      // Indexed by step_count before it is raised below, so that ends[j] belongs to out.steps[j].
      if (ends != nullptr)
        (*ends)[static_cast<std::size_t>(out.step_count)] = accepted_ends(app, note, step, noted);
    }
    out.steps[out.step_count++] = s;
    if (s.second_slot == FINAL_CIRCLES_SLOT) break;
  }
}

// The builder's refusals carry text only when asked for one, so that undo (which asks for none)
// allocates nothing: reason is called only then.
template <typename Reason>
bool refuse_step(Refusal* refusal, int path, int step, const char* member, Reason reason) {
  // Returns false with or without a refusal to fill, so callers can return its result directly.
  if (refusal == nullptr) return false;
  refusal->code = RefusalCode::not_buildable;
  // Path 0, step 2 and member "/pair" give "/paths/0/steps/2/pair"; a negative step leaves the
  // steps part out, for a refusal of the whole path. Both numbers count from 0.
  refusal->pointer = "/paths/" + std::to_string(path);
  if (step >= 0) refusal->pointer += "/steps/" + std::to_string(step);
  if (member != nullptr) refusal->pointer += member;
  refusal->message = reason();
  return false;
}

std::string slot_name(int k) {
  if (k == START_CIRCLES_SLOT) return "S";
  if (k == FINAL_CIRCLES_SLOT) return "F";
  return std::to_string(k);
}

// Why the builder refused the typed pair, for the message only (the builder alone decides).
std::string pair_refusal_reason(const AppState& app, const SceneStep& typed, int j) {
  int i1 = typed.first_slot;
  int i2 = typed.second_slot;
  // Puts the pair in the builder's order before judging it, S first and F last: "3 S" is read as S
  // 3 and "F 3" as 3 F.
  if (i2 == START_CIRCLES_SLOT) std::swap(i1, i2);
  if (i1 == FINAL_CIRCLES_SLOT) std::swap(i1, i2);
  // Distinguishes a number beyond the scene's count from one within it whose entry is empty. Both
  // come before the order rules, so a missing obstacle is named even if the pair breaks another
  // rule too.
  for (int k : {i1, i2}) {
    if (k >= 1 && k <= MAX_OBSTACLES && k > app.scene().obstacle_count) {
      return "obstacle " + std::to_string(k) + " is not placed (the scene has " +
             std::to_string(app.scene().obstacle_count) + ")";
    }
    if (k >= 1 && k <= MAX_OBSTACLES && !obstacle_placed(app, k)) {
      return "obstacle " + std::to_string(k) + " was removed (its entry is null)";
    }
  }
  // After the two swaps only S S and F F can still meet this condition.
  if (i2 == START_CIRCLES_SLOT || i1 == FINAL_CIRCLES_SLOT)
    return "S can only start a pair and F only end one";
  if (j == 0 && i1 != START_CIRCLES_SLOT) return "the first pair of a path starts at S";
  if (j >= MAX_CHAIN_STEPS - 1 && i2 == FINAL_CIRCLES_SLOT) return "no step is left for the arc to Pf";
  const PathSlot& path = app.scene().paths[app.session.ui.current_path];
  // Reads the builder's current path, so it has to be called before anything else moves the path
  // on.
  if (j > 0 && i1 != path.steps[j - 1].second_slot) {
    return "the pair does not continue from " + slot_name(path.steps[j - 1].second_slot);
  }
  return "the path builder refuses the pair " + slot_name(i1) + " " + slot_name(i2);
}

// Needs a confirmed step: in any other state chain_step does not name a finished one, and the slot
// stored there may be left over.
bool ends_at_final(const AppState& app) {
  const InteractionState& ui = app.session.ui;
  const PathSlot& path = app.scene().paths[ui.current_path];
  return ui.tangent_state == STEP_CONFIRMED &&
         path.steps[std::clamp(ui.chain_step, 0, MAX_CHAIN_STEPS - 1)].second_slot == FINAL_CIRCLES_SLOT;
}

double distance(Vec2 a, Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// How far candidate m's ends lie from the stored ones: the farther of its two ends. A self tangent
// after the first step may be used either way round (accept_candidate decides), so both are tried.
double ends_distance(const AppState& app, const TangentCandidate& c, int i1, int i2, int j,
                     const StepEnds& ends) {
  const Vec2 a = touching_point(app, i1, c.first_index);
  const Vec2 b = touching_point(app, i2, c.second_index);
  // Taking the farther end means both ends must fit: ends off by 0.02 and 0.3 give 0.3.
  double d = std::max(distance(a, ends.from), distance(b, ends.to));
  // Without the second reading a self tangent stored from B to A but listed from A to B would seem
  // a whole tangent length away, although it is the same segment.
  if (i1 == i2 && j > 0) {
    const Vec2 ra = touching_point(app, i1, c.second_index);
    const Vec2 rb = touching_point(app, i2, c.first_index);
    d = std::min(d, std::max(distance(ra, ends.from), distance(rb, ends.to)));
  }
  return d;
}

// The candidate whose ends lie nearest the stored ones (the stored index on a tie), and how far.
std::pair<int, double> nearest_candidate(const AppState& app, const TangentPair& pair, int i1, int i2, int j,
                                         int stored, const StepEnds& ends) {
  // An empty list gives {-1, 0.0}, which is why apply_path calls this only when the count is above
  // 0.
  const int count = std::clamp(pair.count, 0, MAX_PAIR_TANGENTS);
  int best = -1;
  double best_d = 0.0;
  for (int m = 0; m < count; ++m) {
    const double d = ends_distance(app, pair.candidates[m], i1, i2, j, ends);
    // If candidates 1 and 3 lie equally near and 3 is stored, 1 is taken first and then replaced
    // by 3; if 1 is stored, it stays.
    if (best < 0 || d < best_d || (d == best_d && m == stored)) {
      best = m;
      best_d = d;
    }
  }
  return {best, best_d};
}

// path counts from 1, step from 0.
std::string step_warning(int path, int step, const SceneStep& s, int stored, int taken, double moved) {
  std::string w = "path " + std::to_string(path) + ", step " + std::to_string(step + 1) + " (" +
                  slot_name(s.first_slot) + " " + slot_name(s.second_slot) + "): ";
  // Movement is reported ahead of a changed index. The other message is therefore for a tangent
  // that stayed within the tolerance but now has another number in the list.
  if (moved > SCENE_TANGENT_TOLERANCE)
    return w + "the stored tangent moved " + notice_number(moved) + " m; nearest candidate taken";
  return w + "the stored tangent is candidate " + std::to_string(taken) + ", not " + std::to_string(stored) +
         "; candidate " + std::to_string(taken) + " taken";
}

bool apply_path(AppState& app, const ScenePath& doc, int i, Refusal* refusal,
                const std::array<StepEnds, MAX_CHAIN_STEPS>* ends, std::vector<std::string>* warnings) {
  // Works on the builder's current path, which the caller must have started. A refusal part way
  // leaves the steps before it accepted.
  InteractionState& ui = app.session.ui;
  for (int j = 0; j < doc.step_count; ++j) {
    const SceneStep& step = doc.steps[j];
    if (j > 0 && ends_at_final(app))
      return refuse_step(refusal, i, j, nullptr,
                         [] { return std::string("the path has already reached F"); });
    // The result only feeds the echoed entry line; whether the step goes on is read from
    // ui.tangent_state below.
    const bool taken = choose_pair(app, step.first_slot, step.second_slot) == PairRefusal::None;
    echo_pair(app.session.entry, step.first_slot, step.second_slot, taken);
    // S F as the first step is confirmed by choose_pair itself, so it skips the candidate stage.
    // Its note is written later, by note_accepted_steps.
    if (is_direct(step) && j == 0 && ui.tangent_state == STEP_CONFIRMED) {
      if (step.candidate != DIRECT_CANDIDATE) {
        return refuse_step(refusal, i, j, "/candidate", [] {
          return std::string("the pair S F has no candidates to choose from; write 0");
        });
      }
      continue;
    }
    if (ui.tangent_state != CHOOSING_CANDIDATE) {
      return refuse_step(refusal, i, j, "/pair", [&] { return pair_refusal_reason(app, step, j); });
    }
    // Uses the slots the builder settled on, which may be in the other order than the document's.
    const TangentPair& pair = app.scene().tangents.at(ui.pair_first, ui.pair_second);
    const int count = pair.count;
    int candidate = step.candidate;
    // Stored ends outweigh the stored index, because a list computed again may number the same
    // tangent differently. The index then only breaks ties and decides whether to warn.
    if (ends != nullptr && (*ends)[static_cast<std::size_t>(j)].given && count > 0) {
      const auto [m, moved] = nearest_candidate(app, pair, ui.pair_first, ui.pair_second, j, step.candidate,
                                                (*ends)[static_cast<std::size_t>(j)]);
      if ((m != step.candidate || moved > SCENE_TANGENT_TOLERANCE) && warnings != nullptr)
        warnings->push_back(
            step_warning(doc.number > 0 ? doc.number : i + 1, j, step, step.candidate, m, moved));
      candidate = m;
    }
    // Also catches an empty list, where the nearest-end search was skipped and the document's own
    // index is still in place.
    if (candidate >= count) {
      return refuse_step(refusal, i, j, "/candidate", [&] {
        return count == 0 ? std::string("the pair has no common tangent")
                          : "candidate " + std::to_string(step.candidate) + " is past the pair's list of " +
                                std::to_string(count);
      });
    }
    choose_candidate(app, candidate);
    accept_candidate(app);
    if (ui.tangent_state == STEP_CONFIRMED) {
      const ChainStep& built = app.scene().paths[ui.current_path].steps[ui.chain_step];
      // Noted at once, while the list that candidate indexes and the contours it touches are the
      // ones just used. note_accepted_steps then finds a matching note and keeps it.
      StepNote& note = app.scene().records.steps[ui.current_path][ui.chain_step];
      note = StepNote{
          built.first_slot, built.second_slot, built.depart_index, built.arrive_index, candidate, {}, {}};
      note_ends(app, note);
    }
    if (ui.tangent_state != STEP_CONFIRMED) {
      return refuse_step(refusal, i, j, nullptr, [] {
        return "the path would pass the limit of " + std::to_string(MAX_PATH_SAMPLES) + " samples";
      });
    }
  }
  return true;
}

}  // namespace

// Compares exactly, without a tolerance. The start and final poses, the view, the vehicle and the
// path lengths are left out, so documents that differ only there count as the same.
bool same_obstacles_and_paths(const SceneDocument& a, const SceneDocument& b) {
  if (!(a.field == b.field)) return false;
  if (a.obstacle_count != b.obstacle_count || a.path_count != b.path_count) return false;
  for (int k = 0; k < a.obstacle_count; ++k) {
    const SceneObstacle& x = a.obstacles[k];
    const SceneObstacle& y = b.obstacles[k];
    if (x.shape != y.shape || x.pose.x != y.pose.x || x.pose.y != y.pose.y || x.pose.theta != y.pose.theta)
      return false;
    // The size means something only for a shape of real size; for other shapes a difference in it
    // is ignored.
    if (x.shape == SHAPE_OF_REAL_SIZE && !(x.size == y.size)) return false;
  }
  for (int p = 0; p < a.path_count; ++p) {
    const ScenePath& x = a.paths[p];
    const ScenePath& y = b.paths[p];
    // Equal counts come first, so that the comparison below covers just the steps in use and not
    // leftovers behind them.
    if (x.step_count != y.step_count) return false;
    if (!std::equal(x.steps.begin(), x.steps.begin() + x.step_count, y.steps.begin())) return false;
  }
  return true;
}

void capture_scene(const AppState& app, SceneDocument& doc, SceneEnds* ends) {
  doc.field = app.scene().field;
  doc.start = app.scene().P0;
  doc.final = app.scene().Pf;
  doc.final_confirmed = app.scene().poses_fixed == POSES_FIXED;
  doc.obstacle_count = std::clamp(app.scene().obstacle_count, 0, MAX_OBSTACLES);
  // Scene slots count from 1 and document entries from 0: slot 3 goes to obstacles[2]. Removed
  // obstacles inside the count are written too, which keeps the numbers that path steps refer to.
  for (int k = 1; k <= doc.obstacle_count; ++k) doc.obstacles[k - 1] = app.scene().records.obstacles[k];
  doc.path_count = std::clamp(app.scene().path_number, 0, SCENE_PATHS);
  for (int p = 1; p <= doc.path_count; ++p)
    capture_path(app, p, doc.paths[p - 1], ends != nullptr ? &ends->paths[p - 1] : nullptr);
  // Path 1 without a step is the builder's empty slot, not a path: an empty list stays empty.
  if (doc.path_count == 1 && doc.paths[0].step_count == 0) doc.path_count = 0;
  // The view is captured here, but apply_scene does not read it back.
  doc.zoom = app.session.view.zoom;
  doc.pan_x = app.session.view.pan_x;
  doc.pan_y = app.session.view.pan_y;
  doc.vehicle = app.scene().vehicle;
}

bool apply_scene(AppState& app, Console& console, const SceneDocument& doc, Refusal* refusal,
                 const SceneEnds* ends, std::vector<std::string>* warnings) {
  // The order below matters: each part is built from those before it, and the paths, replayed
  // last, need all of them.
  InteractionState& ui = app.session.ui;
  // Before the wall, the circles, the obstacles and the plan, which are made for it.
  app.scene().vehicle = doc.vehicle;
  // The wall follows the field and the vehicle (set before this): its contour is the vehicle's.
  const FrameSource frame{doc.field, app.scene().vehicle.clearance, app.scene().vehicle.min_turning_radius};
  // The wall is rebuilt only when the field, the clearance or the minimum turning radius differs
  // from what it was made for.
  if (!(app.scene().frame_source == frame)) {
    Refusal wall;
    if (!build_frame(app.scene().world, doc.field, app.scene().vehicle, wall)) {
      if (refusal != nullptr)
        *refusal = Refusal{wall.code, "/field", "the wall's limit contour: " + wall.message};
      return false;
    }
    // Recorded only after a successful build, so a failed one is not mistaken later for a wall
    // that fits.
    app.scene().frame_source = frame;
  }
  app.scene().field = doc.field;
  app.scene().P0 = doc.start;
  app.scene().Pf = doc.final;
  place_turning_circles(app.scene().world, START_LEFT_SLOT, app.scene().P0,
                        app.scene().vehicle.turning_radius);
  confirm_final_pose(app, console);
  // Set after confirm_final_pose, so that the document decides whether the final pose counts as
  // confirmed.
  app.scene().poses_fixed = doc.final_confirmed ? POSES_FIXED : POSES_EDITED;

  app.scene().obstacle_count = std::clamp(doc.obstacle_count, 0, MAX_OBSTACLES);
  for (int k = 1; k <= app.scene().obstacle_count; ++k) {
    const SceneObstacle& o = doc.obstacles[k - 1];
    if (o.shape == SHAPE_OF_REAL_SIZE) {
      Refusal size;
      const bool asked = refusal != nullptr;
      // Builds the slot's own shape first, because place_scene_obstacle takes contour and size
      // from it.
      if (!set_obstacle_size(app, k, o.size, asked ? &size : nullptr)) {
        // Empties the slot, so that it does not keep an obstacle from the scene's earlier
        // contents.
        place_scene_obstacle(app, k, NO_OBSTACLE, Pose{});
        if (asked)
          *refusal =
              Refusal{size.code, "/obstacles/" + std::to_string(k - 1) + "/" + size.pointer, size.message};
        return false;
      }
    }
    place_scene_obstacle(app, k, o.shape, o.pose);
  }
  trim_obstacle_count(app);
  ui.obstacles_done = OBSTACLES_DONE;
  ui.obstacle_step = CHOOSING_SHAPE;

  ui.mode = MODE_TANGENTS;
  start_path_building(app);
  bool applied = true;
  for (int i = 0; i < doc.path_count && applied; ++i) {
    if (i > 0) {
      // Blames path i - 1, the one that fell short, since another path may start only after it has
      // reached F.
      if (!ends_at_final(app)) {
        applied = refuse_step(refusal, i - 1, -1, nullptr,
                              [] { return std::string("a path before the last has to end at F"); });
        break;
      }
      start_next_path(app);
    }
    applied =
        apply_path(app, doc.paths[i], i, refusal, ends != nullptr ? &ends->paths[i] : nullptr, warnings);
    // Runs after a refused path as well, so that the steps accepted before the refusal are on
    // record.
    note_accepted_steps(app);
  }
  ui.run_sample = 0;
  // A run path the document no longer holds, or holds empty (an undone route), would draw the AGV at
  // the origin: the free-space path is run instead.
  if (ui.run_path > app.scene().path_number ||
      (ui.run_path > FREE_SPACE_PATH && app.scene().paths[ui.run_path].sample_count == 0))
    ui.run_path = FREE_SPACE_PATH;
  return applied;
}

bool apply_to_spare_scene(AppState& app, Console& console, const SceneDocument& doc, Refusal* refusal,
                          bool keep, const SceneEnds* ends, std::vector<std::string>* warnings) {
  // The spare starts as a copy of the scene the first time (the frame, the start-up tables); after that
  // it holds the scene before the last load, which applying overwrites wherever the document defines it.
  if (app.spare_scene().world.slots[FRAME_SLOT].contour.count == 0)
    copy_scene(app.spare_scene(), app.scene());
  // The interaction state and the entry line live in the session, not in the scene, so swapping
  // scenes back would not restore them.
  const InteractionState ui = app.session.ui;
  const EntryLine entry = app.session.entry;
  app.take_spare_scene();
  const bool applied = apply_scene(app, console, doc, refusal, ends, warnings);
  // With keep unset this is a trial: the result is reported, but scene, interaction state and
  // entry line go back to what they were.
  if (applied && keep) return true;
  app.take_spare_scene();
  app.session.ui = ui;
  app.session.entry = entry;
  return applied;
}

// Updates the obstacle's record together with its contour, since capture_scene reads only the
// records.
void place_scene_obstacle(AppState& app, int k, int shape, const Pose& pose) {
  if (shape == NO_OBSTACLE) {
    clear_obstacle(app.scene().world, app.scene().tangents, k);
    app.scene().records.obstacles[k] = SceneObstacle{};
    return;
  }
  if (shape == SHAPE_OF_REAL_SIZE) {
    // Expects set_obstacle_size to have built this slot's shape already; the recorded size is the
    // one that shape was built for.
    const KindShape& own = app.scene().kind_shapes[k];
    place_kind_obstacle(app.scene().world, app.scene().tangents, own, k, Vec2{pose.x, pose.y}, pose.theta);
    app.scene().records.obstacles[k] = SceneObstacle{shape, pose, own.size};
    return;
  }
  app.scene().records.obstacles[k] = SceneObstacle{shape, pose, ObstacleSize{}};
  // For a vehicle of other contours the library's shape gets the slot's own contour, built once.
  const VehicleProfile& vehicle = app.scene().vehicle;
  KindShape& own = app.scene().kind_shapes[k];
  if (!has_library_contours(vehicle)) {
    Refusal unbuilt;
    // The test on the left spares a rebuild when the slot already holds this shape for this
    // vehicle, for instance when only the pose changes.
    if (built_for_library(own, shape, vehicle) ||
        build_library_kind(app.assets.shapes.shapes[static_cast<std::size_t>(shape)], shape, vehicle, own,
                           unbuilt)) {
      place_kind_obstacle(app.scene().world, app.scene().tangents, own, k, Vec2{pose.x, pose.y}, pose.theta);
      return;
    }
  }
  place_obstacle(app.scene().world, app.scene().tangents, app.assets.shapes, k, shape, Vec2{pose.x, pose.y},
                 pose.theta);
}

bool set_obstacle_size(AppState& app, int k, const ObstacleSize& size, Refusal* refusal) {
  Scene& scene = app.scene();
  KindShape& own = scene.kind_shapes[k];
  // A shape already built for this size and vehicle is kept, so calling this again with the same
  // values costs no build.
  if (built_for(own, size, scene.vehicle)) return true;
  Refusal refused;
  if (build_kind_shape(size, scene.vehicle, own, refused)) return true;
  if (refusal != nullptr) *refusal = std::move(refused);
  return false;
}

void trim_obstacle_count(AppState& app) {
  // Only empty entries at the end are dropped: with slots 2 and 3 of three empty the count becomes
  // 1, while an empty slot 1 before a placed slot 2 leaves it at 2.
  int& count = app.scene().obstacle_count;
  while (count > 0 && app.scene().records.obstacles[count].shape == NO_OBSTACLE) count -= 1;
}

void note_accepted_steps(AppState& app) {
  const InteractionState& ui = app.session.ui;
  const int p = std::clamp(ui.current_path, 0, PATH_SLOTS - 1);
  // chain_step counts from 0: at 2 with the step confirmed three steps are accepted, and while its
  // candidate is still being chosen only two.
  const int accepted =
      std::clamp(ui.tangent_state == STEP_CONFIRMED ? ui.chain_step + 1 : ui.chain_step, 0, MAX_CHAIN_STEPS);
  app.scene().records.accepted_steps[p] = accepted;
  // Goes over the accepted steps each time, but those with a matching note return at once, so only
  // new or changed ones are looked up.
  for (int j = 0; j < accepted; ++j) resolve_step(app, p, j);
}

}  // namespace agv
