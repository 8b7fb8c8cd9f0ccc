// Restarting a state in the same memory: the tables are copied only as far as they are used, so whatever
// the run before left past that must never be read. A restarted state goes on as a fresh copy would.
#include "app/app_state.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "app/input/keys.h"
#include "app/scene/scene_file.h"
#include "tests/support/invariants.h"
#include "tests/support/scene_fixture.h"
#include "tests/support/scene_support.h"

namespace agv {
namespace {

using nlohmann::json;
using testing::started;

// A large field, obstacles of real size (a concave one among them) and long tables: most of what a scene
// can fill. Each grow gives other obstacles, larger by 0.1 m and moved by 0.3 m.
json large_document(int grow) {
  const double g = 0.1 * grow;
  const double at = 0.3 * grow;
  const json l = json::array({{0, 0}, {3 + g, 0}, {3 + g, 1}, {1, 1}, {1, 3 + g}, {0, 3 + g}});
  return json{{"format", "agvsim-scene"},
              {"version", 1},
              {"field", {{"width", 40.0 - g}, {"height", 30.0}}},
              {"start", {{"x", -17.0}, {"y", -12.0}, {"heading", 0.0}}},
              {"final", {{"x", 17.0}, {"y", 12.0}, {"heading", 0.0}}},
              {"final_confirmed", true},
              {"obstacles",
               {{{"kind", "circle"}, {"radius", 2.5 + g}, {"x", -8.0 + at}, {"y", 2.0}, {"heading", 0.0}},
                {{"kind", "rectangle"},
                 {"length", 6.0 + g},
                 {"width", 1.5},
                 {"x", 6.0},
                 {"y", -3.0 + at},
                 {"heading", 0.4}},
                {{"shape", SHAPE_U}, {"x", 0.0}, {"y", 8.0}, {"heading", 1.0 + g}},
                {{"kind", "polygon"}, {"points", l}, {"x", -6.0}, {"y", -8.0 - at}, {"heading", 0.2}}}},
              {"paths", json::array()}};
}

bool same_doubles(const double* a, const double* b, int last) {
  for (int i = 0; i <= last && i < MAX_PATH_SAMPLES; ++i) {
    if (!testing::same_bits(a[i], b[i])) return false;
  }
  return true;
}

// The forward path's profile holds no continuous heading: it is compared without.
bool same_profile(const PathProfile& p, const PathProfile& o, bool heading = true) {
  return p.last == o.last && same_doubles(p.s.data(), o.s.data(), p.last) &&
         same_doubles(p.curvature.data(), o.curvature.data(), p.last) &&
         (!heading || same_doubles(p.heading.data(), o.heading.data(), p.last));
}

// The entries each form is read by: 0..2n doubled, 0..n closed or merged (the runner's JSON and the
// drawing read those). Past them a table keeps what an earlier, larger one left.
bool same_read_entries(const ContourTable& a, const ContourTable& b) {
  if (a.count != b.count || a.form != b.form) return false;
  const int last = a.form == DOUBLED_FORM ? 2 * a.count : a.count;
  for (int i = 0; i <= last && i < MAX_CONTOUR_POINTS; ++i) {
    if (!testing::same_bits(a.points[i].x, b.points[i].x) ||
        !testing::same_bits(a.points[i].y, b.points[i].y) || !testing::same_bits(a.angles[i], b.angles[i]))
      return false;
  }
  return true;
}

bool same_outline(const OutlineTable& a, const OutlineTable& b) {
  if (a.count != b.count) return false;
  for (int i = 0; i <= a.count && i < MAX_OUTLINE_POINTS; ++i) {
    if (!testing::same_bits(a.points[i].x, b.points[i].x) ||
        !testing::same_bits(a.points[i].y, b.points[i].y))
      return false;
  }
  return true;
}

bool same_fills(const FillPolygons& a, const FillPolygons& b) {
  if (a.count != b.count) return false;
  for (int i = 0; i < a.count && i < MAX_FILL_POLYGONS; ++i) {
    const FillPolygon& p = a.items[i];
    const FillPolygon& q = b.items[i];
    if (p.count != q.count) return false;
    for (int n = 0; n < p.count && n < MAX_FILL_POLYGON_VERTICES; ++n) {
      if (!testing::same_bits(p.points[n].x, q.points[n].x) ||
          !testing::same_bits(p.points[n].y, q.points[n].y))
        return false;
    }
  }
  return true;
}

// What the keys leave that the program reads: the scene as the runner's JSON has it, the document it
// saves, the frame, every tangent list, the free-space path's track rows, the run path's figures and the
// status line. Empty when the two agree, else the first difference.
std::string difference(const AppState& a, const AppState& b) {
  if (std::string d = testing::scene_difference(a, b); !d.empty()) return d;
  if (dump_scene(save_scene(a)) != dump_scene(save_scene(b))) return "saved document";
  const Scene& x = a.scene();
  const Scene& y = b.scene();
  for (int k = 0; k < WORLD_SLOTS; ++k) {
    const WorldSlot& i = x.world.slots[k];
    const WorldSlot& j = y.world.slots[k];
    if (!same_read_entries(i.contour, j.contour) || !same_outline(i.outline, j.outline) ||
        !same_fills(i.fills, j.fills))
      return "world slot " + std::to_string(k);
  }
  for (int k = 0; k <= MAX_OBSTACLES; ++k) {
    const KindShape& i = x.kind_shapes[k];
    const KindShape& j = y.kind_shapes[k];
    if (i.built != j.built || !same_read_entries(i.limit, j.limit) || !same_outline(i.outline, j.outline) ||
        !same_fills(i.fills, j.fills))
      return "kind shape " + std::to_string(k);
  }
  for (int p = 0; p <= PATH_SLOTS; ++p) {
    const PathSlot& i = p < PATH_SLOTS ? x.paths[p] : x.forward_samples;
    const PathSlot& j = p < PATH_SLOTS ? y.paths[p] : y.forward_samples;
    if (i.sample_count != j.sample_count) return "path " + std::to_string(p);
    for (int n = 0; n <= i.sample_count && n < MAX_PATH_SAMPLES; ++n) {
      if (!testing::same_pose({i.samples[n].x, i.samples[n].y, i.samples[n].heading},
                              {j.samples[n].x, j.samples[n].y, j.samples[n].heading}))
        return "path " + std::to_string(p) + " sample " + std::to_string(n);
    }
  }
  if (!same_profile(x.forward_profile, y.forward_profile, false)) return "forward profile";
  for (int k = 0; k < WORLD_SLOTS; ++k) {
    for (int l = 0; l < WORLD_SLOTS; ++l) {
      if (!testing::same_entry(x.tangents.at(k, l), y.tangents.at(k, l)))
        return "tangents " + std::to_string(k) + " " + std::to_string(l);
    }
  }
  for (int q = 0; q < VEHICLE_MODELS; ++q) {
    const int rows = current_track_rows(x.free_steps, q);
    if (rows != current_track_rows(y.free_steps, q)) return "track rows of model " + std::to_string(q);
    for (int r = 0; r <= rows; ++r) {
      if (x.tracks.reference_track[q][r] != y.tracks.reference_track[q][r] ||
          x.tracks.vehicle_track[q][r] != y.tracks.vehicle_track[q][r])
        return "track row " + std::to_string(r) + " of model " + std::to_string(q);
    }
  }
  if (!same_profile(a.session.run_profile, b.session.run_profile)) return "run profile";
  const TravelRecords& t = a.session.travel;
  const TravelRecords& u = b.session.travel;
  if (t.travel_time != u.travel_time ||
      !testing::same_bits(t.run_speed.travel_time, u.run_speed.travel_time) ||
      !testing::same_bits(t.forward_travel_time, u.forward_travel_time))
    return "travel times";
  if (t.run_rows != u.run_rows) return "run rows";
  for (int r = 0; r <= t.run_rows; ++r) {
    for (int q = 0; q < VEHICLE_MODELS; ++q) {
      if (t.run_tracks.vehicle_track[q][r] != u.run_tracks.vehicle_track[q][r]) return "run tracks";
    }
  }
  const StatusLine& s = a.session.ui.status;
  const StatusLine& v = b.session.ui.status;
  if (std::string(s.text.data(), s.length) != std::string(v.text.data(), v.length)) return "status";
  if (a.session.history.count != b.session.history.count || a.session.history.at != b.session.history.at)
    return "history";
  return "";
}

// Fills the state's tables well past what the start scene uses: a large field, obstacles of real size,
// the models along a built path, paths and history levels of a random session.
void fill_tables(AppState& app, std::uint64_t seed) {
  NullConsole console;
  testing::type_keys(app, "\r\rTS 3\r   y3 F\ryf");
  handle_special_key(app, console, SPECIAL_KEY_F3);
  ASSERT_TRUE(load_scene(app, console, large_document(static_cast<int>(seed))).loaded);
  testing::random_session(app, console, seed, 300);
}

TEST(AppState, ARestartedStateGoesOnAsAFreshCopyWouldWhateverTheRunBeforeLeft) {
  struct Case {
    const char* name;
    bool large;        // the large document loaded first
    const char* keys;  // then these
    bool models;       // then F3: the models along the run path
  };
  const Case cases[] = {
      {"the start scene", false, "", false},
      {"a built path run with its models", false, "\r\rTS 3\r   y3 F\ryf", true},
      {"obstacles of real size on a large field", true, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto start = std::make_unique<AppState>(started());
    NullConsole console;
    if (c.large) {
      ASSERT_TRUE(load_scene(*start, console, large_document(0)).loaded);
    }
    testing::type_keys(*start, c.keys);
    if (c.models) handle_special_key(*start, console, SPECIAL_KEY_F3);
    ASSERT_EQ(start->session.travel.run_rows > 0, c.models);
    auto run = std::make_unique<AppState>(started());
    auto fresh = std::make_unique<AppState>(started());
    int filled_frame = 0;
    int filled_kinds = 0;
    int filled_runs = 0;
    for (std::uint64_t seed = 1; seed <= 6; ++seed) {
      SCOPED_TRACE(seed);
      fill_tables(*run, seed);
      filled_frame += run->scene().world.slots[FRAME_SLOT].contour.count !=
                      start->scene().world.slots[FRAME_SLOT].contour.count;
      filled_kinds += run->scene().kind_shapes[1].built;
      filled_runs += run->session.travel.run_rows > 0;
      restart_from(*run, *start);
      *fresh = *start;
      EXPECT_EQ(difference(*run, *fresh), "") << "before a key";
      CaptureConsole a(' ');
      CaptureConsole b(' ');
      const testing::Session one = testing::random_session(*run, a, 100 + seed, 400);
      const testing::Session other = testing::random_session(*fresh, b, 100 + seed, 400);
      ASSERT_EQ(one.keys, other.keys);
      EXPECT_EQ(difference(*run, *fresh), "") << one.keys;
      EXPECT_EQ(a.text(), b.text());
      EXPECT_EQ(testing::check_state(*run, true), "");
      EXPECT_EQ(testing::check_travel(*run), "");
    }
    // The runs before each restart reach what they are meant to leave behind.
    EXPECT_GT(filled_frame, 3);
    EXPECT_GT(filled_kinds, 3);
    EXPECT_GT(filled_runs, 0);
  }
}

// The history's ring is copied level by level as far as it holds levels: from the oldest on, round the
// ring when it has wrapped, and not past a level that a change after an undo cut off.
TEST(AppState, ARestartedHistoryUndoesAndRedoesEveryLevelItHolds) {
  struct Case {
    const char* name;
    int moves;          // obstacle moves, each a level
    int undos;          // then undone
    bool change_after;  // and one more move, which drops the levels undone
  };
  const Case cases[] = {
      {"a few levels", 20, 0, false},
      {"the ring wrapped", UNDO_LEVELS + 40, 0, false},
      {"wrapped, then cut short by a change after undoing", UNDO_LEVELS + 40, UNDO_LEVELS - 30, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto source = std::make_unique<AppState>(started());
    NullConsole console;
    testing::type_keys(*source, "\n\nO");
    testing::type_keys(*source, "2");
    for (int i = 0; i < c.moves; ++i) testing::type_keys(*source, i % 2 == 0 ? "X" : "Y");
    testing::type_keys(*source, "\n");
    for (int i = 0; i < c.undos; ++i) handle_key(*source, console, KEY_CTRL_Z);
    if (c.change_after) testing::type_keys(*source, "c2X\n");
    const SceneHistory& h = source->session.history;
    ASSERT_GT(h.count, c.moves > UNDO_LEVELS ? 30 : c.moves / 2);
    const bool wraps = h.oldest + h.count > static_cast<int>(h.ring.size());
    EXPECT_EQ(wraps, c.moves > UNDO_LEVELS && !c.change_after);

    // A state whose ring holds other levels everywhere, restarted from the source.
    auto run = std::make_unique<AppState>(started());
    testing::type_keys(*run, "\n\nO1");
    for (int i = 0; i < UNDO_LEVELS + 10; ++i) testing::type_keys(*run, "y");
    testing::type_keys(*run, "\n");
    restart_from(*run, *source);
    auto copy = std::make_unique<AppState>(*source);
    // Back to the oldest level, then forward to the newest.
    for (const unsigned char key : {KEY_CTRL_Z, KEY_CTRL_Y}) {
      for (int step = 0; step < UNDO_LEVELS + 2; ++step) {
        handle_key(*run, console, key);
        handle_key(*copy, console, key);
        ASSERT_EQ(difference(*run, *copy), "") << "step " << step << " of key " << int{key};
      }
      EXPECT_EQ(run->session.history.at, key == KEY_CTRL_Z ? 0 : h.count - 1);
    }
  }
}

}  // namespace
}  // namespace agv
