/*
 * Builds paths around obstacles as a chain of steps, each an arc along the contour the path is on
 * followed by a common tangent to the next one, with a closing arc when that is F. Control moves
 * through three tangent states: a pair is entered, one of its candidates is chosen, and the
 * accepted step is confirmed; 'i' goes back through them. Keys and direct calls share choose_pair,
 * choose_candidate, accept_candidate and take_back, which work on the path slot at path_number.
 * Neighbouring pieces share their join sample, so sums, undo and capacity checks all count
 * intervals, not samples.
 */
#include "app/paths/path_building.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "planning/tangents.h"

namespace agv {

namespace {

constexpr unsigned char LINE_FEED = '\n';
constexpr unsigned char BLANK = ' ';
// A path's sample_count is the index of its last sample, not the number of samples, so this is the
// largest value it may reach.
constexpr int LAST_SAMPLE = MAX_PATH_SAMPLES - 1;
constexpr int LAST_STEP = MAX_CHAIN_STEPS - 1;
constexpr int LAST_PATH = PATH_SLOTS - 1;

const ContourTable& contour_of(const WorldContours& world, int k) { return world.slots[k].contour; }

Vec2 contour_point(const ContourTable& c, int i) { return c.points[reduced_index(c, i)]; }

double contour_angle(const ContourTable& c, int i) { return c.angles[reduced_index(c, i)]; }

void put_sample(PathSlot& path, int at, Vec2 point, double heading) {
  assert(at >= 0 && at <= LAST_SAMPLE);
  // The assert vanishes in a build with NDEBUG; this test then drops the sample instead of writing
  // outside the array.
  if (at < 0 || at > LAST_SAMPLE) return;
  path.samples[at] = PathSample{point.x, point.y, heading};
}

// The sums over steps j < s, the lengths added one piece at a time as appending added them, so that a
// step taken back leaves the length it had before to the bit.
void recompute_sums(PathSlot& path, int s) {
  int count = 0;
  double length = 0.0;
  for (int j = 0; j < s && j < MAX_CHAIN_STEPS; ++j) {
    // A closing arc is stored one entry after its tangent's step, so the sums for s leave out both
    // step s and the closing arc that may follow it.
    count += path.steps[j].arc_samples + path.steps[j].tangent_samples;
    length += path.steps[j].arc_length;
    length += path.steps[j].tangent_length;
  }
  path.sample_count = count;
  path.length = length;
}

void clear_step_pieces(ChainStep& step) {
  step.arc_length = 0.0;
  step.arc_samples = 0;
  step.tangent_length = 0.0;
  step.tangent_samples = 0;
}

bool usable_code(const AppState& app, int code) {
  return obstacle_placed(app, code) || code == FRAME_SLOT || code == START_CIRCLES_SLOT ||
         code == FINAL_CIRCLES_SLOT;
}

// A pair is refused when the piece builders could not build it: unknown contours, 'S' or 'F' in the
// wrong place, a broken chain, or a step (or its closing arc) past the last ChainStep.
PairRefusal pair_refusal(const AppState& app, const PathSlot& path, int i1, int i2) {
  if (!usable_code(app, i1)) return PairRefusal::UnknownFirst;
  if (!usable_code(app, i2)) return PairRefusal::UnknownSecond;
  if (i2 == START_CIRCLES_SLOT) return PairRefusal::StartLast;
  if (i1 == FINAL_CIRCLES_SLOT) return PairRefusal::FinalFirst;
  const int s = app.session.ui.chain_step;
  if (s < 0 || s > LAST_STEP) return PairRefusal::NoRoom;
  // The closing arc is stored in steps[s + 1], so a step that ends at F needs one more free entry.
  // At s == LAST_STEP a pair to an obstacle still fits, but a pair to F does not.
  if (i2 == FINAL_CIRCLES_SLOT && s + 1 > LAST_STEP) return PairRefusal::NoRoom;
  if (s == 0) return i1 == START_CIRCLES_SLOT ? PairRefusal::None : PairRefusal::NotFromStart;
  // Each pair has to begin on the contour where the last one ended: after S 1 the pair 1 3 goes
  // on, while 2 3 is Broken.
  return i1 == path.steps[s - 1].second_slot ? PairRefusal::None : PairRefusal::Broken;
}

// How a slot is typed: S, F or its number.
void slot_name(int k, std::array<char, 4>& out) {
  if (k == START_CIRCLES_SLOT) {
    std::snprintf(out.data(), out.size(), "S");
  } else if (k == FINAL_CIRCLES_SLOT) {
    std::snprintf(out.data(), out.size(), "F");
  } else {
    // The clamp keeps the number within three characters, which with the terminator fill the array
    // of four.
    std::snprintf(out.data(), out.size(), "%d", std::clamp(k, -99, 999));
  }
}

// The typed line as a pair: its tokens (one character each) with single blanks, without the line feed.
struct TypedPair {
  std::array<char, ENTRY_CAPACITY + 1> text{};
  int tokens = 0;
  std::array<char, 2> first{};   // the first token's character, terminated
  std::array<char, 2> second{};  // the second token's, terminated
};

// Blanks and line feeds are skipped and one blank is put before each token after the first, so a
// line typed as S, two blanks and 1 reads "S 1". The arrays start zeroed, which terminates text,
// first and second without further writes.
TypedPair typed_pair(const EntryLine& line) {
  TypedPair t;
  int n = 0;
  for (int i = 0; i < line.cursor && i < ENTRY_CAPACITY; ++i) {
    const char c = line.text[static_cast<std::size_t>(i)];
    if (c == ' ' || c == '\n') continue;
    if (t.tokens > 0) t.text[static_cast<std::size_t>(n++)] = ' ';
    t.text[static_cast<std::size_t>(n++)] = c;
    if (t.tokens == 0) t.first[0] = c;
    if (t.tokens == 1) t.second[0] = c;
    ++t.tokens;
  }
  return t;
}

// Says on the status line why the typed pair was refused. line is the entry line before its line feed.
void note_refusal(AppState& app, const EntryLine& line, PairRefusal why, int i1, int previous) {
  const TypedPair t = typed_pair(line);
  StatusLine& status = app.session.ui.status;
  const int count = std::clamp(app.scene().obstacle_count, 0, MAX_OBSTACLES);
  std::array<char, 40> known{};
  int placed = 0;
  for (int k = 1; k <= count; ++k) placed += obstacle_placed(app, k) ? 1 : 0;
  if (count == 0) {
    std::snprintf(known.data(), known.size(), "S, F, wall 8");
  } else if (count == 1) {
    std::snprintf(known.data(), known.size(), "S, F, obstacle 1, wall 8");
  } else if (placed == count) {
    std::snprintf(known.data(), known.size(), "S, F, obstacles 1-%d, wall 8", count);
  } else {
    // Removed obstacles leave gaps in the numbers: list those in the scene, "obstacles 1 3 4".
    int n = std::snprintf(known.data(), known.size(), "S, F, obstacle%s", placed == 1 ? "" : "s");
    for (int k = 1; k <= count; ++k) {
      if (obstacle_placed(app, k)) n += std::snprintf(known.data() + n, known.size() - n, " %d", k);
    }
    std::snprintf(known.data() + n, known.size() - n, ", wall 8");
  }
  std::array<char, 4> a{}, b{};
  slot_name(i1, a);
  slot_name(previous, b);
  switch (why) {
    case PairRefusal::UnknownFirst:
    case PairRefusal::UnknownSecond: {
      if (t.tokens < 2) {
        set_status_format(status, "Pair %s refused: type two contours, for example S 1 (%s)", t.text.data(),
                          known.data());
        break;
      }
      // The typed token that names no contour.
      const char* unknown = t.second.data();
      // When neither token names a contour, the first one is reported. The pointer refers into t,
      // which lives until the message is formatted.
      if (!usable_code(app, digit_code(t.first[0]))) unknown = t.first.data();
      set_status_format(status, "Pair %s refused: there is no contour %s (%s)", t.text.data(), unknown,
                        known.data());
      break;
    }
    case PairRefusal::StartLast:
      set_status_format(status, "Pair %s refused: S, the start circles, can only begin a path",
                        t.text.data());
      break;
    case PairRefusal::FinalFirst:
      set_status_format(status, "Pair %s refused: F, the final circles, can only end a path", t.text.data());
      break;
    case PairRefusal::NoRoom:
      set_status_format(status, "Pair %s refused: the path has no room for another step", t.text.data());
      break;
    case PairRefusal::NotFromStart:
      set_status_format(status, "Pair %s refused: a path begins at S (type S and a contour)", t.text.data());
      break;
    case PairRefusal::Broken:
      // With the path standing on 1 and the pair 2 3 typed, this reads "the path goes on from 1,
      // not from 2 (type 1 and the next contour)".
      set_status_format(
          status, "Pair %s refused: the path goes on from %s, not from %s (type %s and the next contour)",
          t.text.data(), b.data(), a.data(), b.data());
      break;
    case PairRefusal::None:
    case PairRefusal::NotEntering:
      break;
  }
}

// What the tangent scan reads of a slot (its contour, straight runs and pinned points), folded into 64
// bits: equal contours give equal fingerprints, and different ones practically never do.
std::uint64_t slot_fingerprint(const WorldSlot& slot) {
  std::uint64_t h = 0x9E3779B97F4A7C15ull;
  // Whole words of 8 bytes are mixed first, through memcpy so that alignment does not matter, and
  // the remaining bytes one at a time. A 4-byte int therefore passes through the second loop
  // alone.
  const auto mix = [&h](const void* data, std::size_t bytes) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i + 8 <= bytes; i += 8) {
      std::uint64_t w = 0;
      std::memcpy(&w, p + i, 8);
      h = (h ^ (w * 0xBF58476D1CE4E5B9ull)) * 0x94D049BB133111EBull;
      h ^= h >> 31;
    }
    for (std::size_t i = bytes - bytes % 8; i < bytes; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
  };
  const ContourTable& c = slot.contour;
  const int form = c.form;
  mix(&c.count, sizeof c.count);
  mix(&form, sizeof form);
  // Every form reads at most entries 0..2n.
  const auto n = static_cast<std::size_t>(std::clamp(2 * c.count + 1, 0, MAX_CONTOUR_POINTS));
  mix(c.points.data(), n * sizeof(Vec2));
  mix(c.angles.data(), n * sizeof(double));
  mix(&slot.runs, sizeof slot.runs);
  mix(&slot.pinned_points, sizeof slot.pinned_points);
  return h;
}

// Hashes the two single circles, which have to lie in neighbouring slots, and not the merged slot
// that is joined from them. The mixing is not symmetric, so left and right exchanged give a
// different value.
std::uint64_t circles_fingerprint(const WorldContours& world, int left) {
  const std::uint64_t a = slot_fingerprint(world.slots[static_cast<std::size_t>(left)]);
  const std::uint64_t b = slot_fingerprint(world.slots[static_cast<std::size_t>(left + 1)]);
  return a ^ (b * 0x9E3779B97F4A7C15ull + (a << 6) + (a >> 2));
}

bool computed_from(const TangentSource& s, std::uint64_t first, std::uint64_t second) {
  return s.typed && s.first == first && s.second == second;
}

// Only the scanned order is marked as typed. After a scan of 1 2 the entry for 2 1 holds the
// fingerprints with typed false, so typing 2 1 scans again, and that in turn clears the flag of 1
// 2.
void note_source(Scene& scene, int k, int l, std::uint64_t first, std::uint64_t second) {
  scene.tangent_sources[static_cast<std::size_t>(k)][static_cast<std::size_t>(l)] = {first, second, true};
  scene.tangent_sources[static_cast<std::size_t>(l)][static_cast<std::size_t>(k)] = {second, first, false};
}

// The candidates of a typed pair, as the scan lists them for the pair in this order. A pair whose
// contours are those it was last scanned for, in this order, keeps its entries (they are what the scan
// would write again); so does the circles' merged slot, joined afresh from its two circles.
void list_pair_tangents(Scene& scene, int i1, int i2) {
  WorldContours& world = scene.world;
  // The pair S F does not get this far, since choose_pair takes the free-space path for it. The
  // remaining pairs have S first, F last or neither.
  if (i1 != START_CIRCLES_SLOT && i2 != FINAL_CIRCLES_SLOT) {
    if (i1 == i2) return;  // a self pair holds the shape's bridges from its placement
    const std::uint64_t a = slot_fingerprint(world.slots[static_cast<std::size_t>(i1)]);
    const std::uint64_t b = slot_fingerprint(world.slots[static_cast<std::size_t>(i2)]);
    if (computed_from(scene.tangent_sources[static_cast<std::size_t>(i1)][static_cast<std::size_t>(i2)], a,
                      b))
      return;
    common_tangents(world, scene.tangents, i1, i2);
    note_source(scene, i1, i2, a, b);
  } else if (i1 == START_CIRCLES_SLOT) {
    const std::uint64_t a = circles_fingerprint(world, START_LEFT_SLOT);
    const std::uint64_t b = slot_fingerprint(world.slots[static_cast<std::size_t>(i2)]);
    if (computed_from(scene.tangent_sources[START_CIRCLES_SLOT][static_cast<std::size_t>(i2)], a, b)) {
      // Skipping the scan must not skip the join: accept_candidate reads the arc and the tangent's
      // end from the merged slot, not from the two circles.
      join_circles(world.slots[START_LEFT_SLOT].contour, world.slots[START_RIGHT_SLOT].contour,
                   world.slots[START_CIRCLES_SLOT].contour);
      return;
    }
    start_circle_tangents(world, scene.tangents, i2);
    note_source(scene, START_CIRCLES_SLOT, i2, a, b);
  } else {
    const std::uint64_t a = slot_fingerprint(world.slots[static_cast<std::size_t>(i1)]);
    const std::uint64_t b = circles_fingerprint(world, FINAL_LEFT_SLOT);
    if (computed_from(scene.tangent_sources[static_cast<std::size_t>(i1)][FINAL_CIRCLES_SLOT], a, b)) {
      join_circles(world.slots[FINAL_LEFT_SLOT].contour, world.slots[FINAL_RIGHT_SLOT].contour,
                   world.slots[FINAL_CIRCLES_SLOT].contour);
      return;
    }
    final_circle_tangents(world, scene.tangents, i1);
    note_source(scene, i1, FINAL_CIRCLES_SLOT, a, b);
  }
}

void copy_free_space_path_into(AppState& app, int p) {
  PathSlot& path = app.scene().paths[p];
  // n counts intervals, so a track with n = 200 fills samples 0 to 200. The path's length is not
  // set here; choose_pair sets it for the direct pair.
  const int n = app.scene().free_steps.count[0][STEP_TOTAL];
  // A refused plan (Nk of 3000 or more) has no complete reference track to copy.
  if (n < 0 || n > LAST_SAMPLE) {
    path.sample_count = 0;
    return;
  }
  const auto& track = app.scene().tracks.reference_track[0];
  for (int i = 0; i <= n; ++i)
    path.samples[i] = PathSample{track[i][TRACK_X], track[i][TRACK_Y], track[i][TRACK_HEADING]};
  path.sample_count = n;
}

// The path as it was before step s was accepted: the sums over the steps before it, and the sample
// where step s joined (its arc's first sample overwrote the end of step s - 1's tangent, with the arc's
// heading) written again as that tangent wrote it.
void restore_to_step(const WorldContours& world, PathSlot& path, int s) {
  recompute_sums(path, s);
  if (s <= 0 || s > MAX_CHAIN_STEPS) return;
  const ChainStep& before = path.steps[s - 1];
  // If the steps before s add up to 100 intervals and the last tangent has 60 of them, that
  // tangent starts again at sample 40. Its arc before sample 40 was never overwritten and needs no
  // repair.
  const int base = path.sample_count - before.tangent_samples;
  if (base < 0 || before.first_slot < 0 || before.first_slot >= WORLD_SLOTS || before.second_slot < 0 ||
      before.second_slot >= WORLD_SLOTS)
    return;
  // The length is thrown away, because recompute_sums has already put the tangent's length into
  // the path's sum.
  double length = 0.0;
  append_tangent_segment(path, base, contour_of(world, before.first_slot), before.depart_index,
                         contour_of(world, before.second_slot), before.arrive_index, length);
}

// The path's sums up to step s, with step s's own pieces cleared: what remains once s is taken back.
void clear_from_step(const WorldContours& world, PathSlot& path, int s) {
  // chain_length holds the index of the step in hand, not a number of steps, so it is 0 while the
  // first step is being built.
  path.chain_length = s;
  clear_step_pieces(path.steps[s]);
  restore_to_step(world, path, s);
}

// Tangent state 2 on a step that does not end at F: the next step starts with an empty line.
void continue_path(AppState& app) {
  InteractionState& ui = app.session.ui;
  ui.tangent_state = ENTERING_PAIR;
  empty_entry_line(app.session.entry);
  ui.chain_step += 1;
}

// Looks at the step in hand, so it answers for the last confirmed step only until continue_path
// moves chain_step on.
bool at_final(const AppState& app) {
  const InteractionState& ui = app.session.ui;
  const PathSlot& path = app.scene().paths[ui.current_path];
  return path.steps[std::clamp(ui.chain_step, 0, LAST_STEP)].second_slot == FINAL_CIRCLES_SLOT;
}

KeyResult state_entering(AppState& app, unsigned char key) {
  if (key == 'i') {
    take_back(app);
    return {};
  }
  // Copied before the key is applied, so that a refused pair can give back the line without its
  // line feed.
  const EntryLine before = app.session.entry;
  if (!edit_entry_line(app.session.entry, key)) return {};
  if (key != LINE_FEED) return {};

  std::array<int, PARSE_VALUES> values{};
  parse_entry_line(app.session.entry.cursor, app.session.entry.text.data(), values);
  // The second value is the terminator 0 when only one code was typed.
  const PairRefusal why = choose_pair(app, values[0], values[1]);
  if (why != PairRefusal::None) {
    app.session.entry = before;  // the line feed is taken back; the line can be corrected
    const PathSlot& path = app.scene().paths[app.session.ui.current_path];
    const int s = std::clamp(app.session.ui.chain_step, 0, LAST_STEP);
    // The refusal names the pair as choose_pair read it. For the first step no earlier slot
    // exists, so S stands in for it.
    note_refusal(app, before, why, ordered_pair(values[0], values[1]).first,
                 s > 0 ? path.steps[s - 1].second_slot : START_CIRCLES_SLOT);
  }
  return {};
}

KeyResult state_choosing(AppState& app, unsigned char key) {
  InteractionState& ui = app.session.ui;
  if (key == 'i') {
    take_back(app);
    return {};
  }
  if (key == 'y') {
    accept_candidate(app);
    return {};
  }
  // Any key but 'i' and 'y' moves to the next candidate and wraps round: with 4 candidates index 3
  // goes to 0. With none the index stays at 0.
  const int next = ui.candidate_index + 1;
  choose_candidate(app, next >= app.scene().tangents.at(ui.pair_first, ui.pair_second).count ? 0 : next);
  return {};
}

KeyResult state_confirmed(AppState& app, unsigned char key) {
  InteractionState& ui = app.session.ui;
  if (key == 'i') {
    take_back(app);
    return {};
  }
  // The chain moves on only when the next key arrives, so an 'i' pressed right after accepting
  // still takes back that step. The key itself is passed on, so the first character of the next
  // pair is not lost.
  if (!at_final(app)) {
    continue_path(app);
    return state_entering(app, key);
  }
  // When every path slot is used, start_next_path returns false and 'c' falls through to the
  // result that changes nothing.
  if (key == 'c' && start_next_path(app)) return {};
  if (key == 'f') {
    reset_sub_steps(ui);
    ui.mode = MODE_RUN;
    ui.run_path = 1;
    ui.run_sample = 0;
    return {};
  }
  // The path is complete: any other key changes nothing and is not even drawn.
  return KeyResult{false, false};
}

}  // namespace

// Lets S and F be typed on either side: 1 S becomes S 1, F 2 becomes 2 F, and F S becomes S F. Two
// obstacles keep their order, because the path runs from the first to the second.
std::pair<int, int> ordered_pair(int first, int second) {
  if (second == START_CIRCLES_SLOT) return {START_CIRCLES_SLOT, first};
  if (first == FINAL_CIRCLES_SLOT) return {second, FINAL_CIRCLES_SLOT};
  return {first, second};
}

PairRefusal choose_pair(AppState& app, int first, int second) {
  InteractionState& ui = app.session.ui;
  ui.current_path = app.scene().path_number;
  // A caller may give the next pair straight after a confirmed step; the chain is moved on here
  // just as a key press would do it.
  if (ui.tangent_state == STEP_CONFIRMED && !at_final(app)) continue_path(app);
  if (ui.tangent_state != ENTERING_PAIR) return PairRefusal::NotEntering;
  PathSlot& path = app.scene().paths[ui.current_path];
  const auto [i1, i2] = ordered_pair(first, second);
  const PairRefusal why = pair_refusal(app, path, i1, i2);
  // Nothing has been written to the path up to here, so a refused pair leaves its stored steps and
  // samples as they were.
  if (why != PairRefusal::None) return why;

  const int s = ui.chain_step;
  path.chain_length = s;
  path.steps[s].first_slot = i1;
  path.steps[s].second_slot = i2;
  ui.pair_first = i1;
  ui.pair_second = i2;
  // Only the first step can get here, since S is accepted only at step 0. The length is therefore
  // assigned, not added, and the state goes straight to confirmed without a candidate.
  if (i1 == START_CIRCLES_SLOT && i2 == FINAL_CIRCLES_SLOT) {
    // The direct pair: the free-space path is the whole path.
    copy_free_space_path_into(app, ui.current_path);
    path.length = app.scene().free_path.total_length;
    path.chain_length = 0;
    ui.chain_step = 0;
    ui.candidate_index = 0;
    ui.tangent_state = STEP_CONFIRMED;
    return PairRefusal::None;
  }
  list_pair_tangents(app.scene(), i1, i2);
  ui.tangent_state = CHOOSING_CANDIDATE;
  ui.candidate_index = 0;
  const TangentPair& pair = app.scene().tangents.at(i1, i2);
  // The state stays at choosing although there is nothing to choose: accept_candidate refuses a
  // pair without candidates, and 'i' returns to the entry line.
  if (pair.count <= 0) {
    std::array<char, 4> a{}, b{};
    slot_name(i1, a);
    slot_name(i2, b);
    set_status_format(ui.status, "No common tangent between %s and %s: 'i' to type another pair", a.data(),
                      b.data());
  }
  ui.depart = pair.candidates[0].first_index;
  ui.arrive = pair.candidates[0].second_index;
  path.steps[s].depart_index = ui.depart;
  path.steps[s].arrive_index = ui.arrive;
  return PairRefusal::None;
}

// k is not checked here; callers have to keep it below the pair's count, which accept_candidate
// asserts. The depart and arrive indices change only when the candidate is accepted.
void choose_candidate(AppState& app, int k) {
  InteractionState& ui = app.session.ui;
  ui.current_path = app.scene().path_number;
  if (ui.tangent_state != CHOOSING_CANDIDATE) return;
  ui.candidate_index = k;
}

// Appends the chosen tangent's pieces, or leaves everything as it was when the path would not fit.
bool accept_candidate(AppState& app) {
  InteractionState& ui = app.session.ui;
  ui.current_path = app.scene().path_number;
  if (ui.tangent_state != CHOOSING_CANDIDATE) return false;
  const int p = ui.current_path;
  PathSlot& path = app.scene().paths[p];
  const int s = ui.chain_step;
  const int i1 = ui.pair_first;
  const int i2 = ui.pair_second;
  const TangentPair& pair = app.scene().tangents.at(i1, i2);
  if (pair.count <= 0) return false;
  const int j = ui.candidate_index;
  assert(j >= 0 && j < pair.count);
  const ContourTable& c1 = contour_of(app.scene().world, i1);
  const ContourTable& c2 = contour_of(app.scene().world, i2);
  int depart = pair.candidates[j].first_index;
  int arrive = pair.candidates[j].second_index;
  // A tangent between two points of one contour can be driven either way. The last heading tells
  // how the path arrived: along the contour's stored angle the candidate is used as listed,
  // against it the ends are swapped, so that 10 to 50 becomes 50 to 10.
  if (i1 == i2 && s > 0) {
    const double a = path.samples[path.sample_count].heading;
    const double b = contour_angle(c1, path.steps[s - 1].arrive_index);
    if (!travels_along(a, b)) {
      depart = pair.candidates[j].second_index;
      arrive = pair.candidates[j].first_index;
    }
  }

  // Count first: the step is taken only when all its samples fit.
  int direction = 1;
  int arc_n = 0;
  const Vec2 pa = contour_point(c1, depart);
  const Vec2 pb = contour_point(c2, arrive);
  if (s == 0) {
    arc_n = start_arc(c1, depart).n;
  } else {
    // The side on which the tangent leaves decides which way round the contour the arc runs, so
    // the direction has to be known before the arc can be counted. The first step has no use for
    // it, as its arc comes from start_arc.
    direction = arc_direction(c1, depart, pa, pb);
    arc_n = arc_interval_count(c1, path.steps[s - 1].arrive_index, depart, direction);
  }
  const int tangent_n = measure_tangent(pa, pb).n;
  const int final_n = i2 == FINAL_CIRCLES_SLOT ? final_arc(c2, arrive).n : 0;
  const int base = s == 0 ? 0 : path.sample_count;
  // Pieces share their join samples, so the sum is the index of the last sample: base 100, arc 40,
  // tangent 25 and no closing arc give 165. It is summed in 64 bits so that large counts cannot
  // overflow before the test.
  const std::int64_t total = static_cast<std::int64_t>(base) + arc_n + tangent_n + final_n;
  if (total > LAST_SAMPLE) {
    set_status_format(ui.status, "Step refused: the path would have more than %d samples", MAX_PATH_SAMPLES);
    return false;
  }

  // State and step are changed only after the capacity test, which is what lets a refused step
  // return with the path untouched.
  ui.tangent_state = STEP_CONFIRMED;
  ui.depart = depart;
  ui.arrive = arrive;
  ChainStep& step = path.steps[s];
  step.depart_index = depart;
  step.arrive_index = arrive;
  double length = 0.0;
  // The first step assigns the sums where later ones add to them, in line with the base of 0 used
  // in the count above.
  if (s == 0) {
    const int n = append_start_arc(path, c1, depart, length);
    step.arc_length = length;
    step.arc_samples = n;
    path.sample_count = n;
    path.length = length;
  } else {
    const int n = append_contour_arc(path, path.sample_count, c1, path.steps[s - 1].arrive_index, depart,
                                     direction, length);
    step.arc_length = length;
    step.arc_samples = n;
    path.sample_count += n;
    path.length += length;
  }
  {
    // Starts at the arc's last sample and overwrites it with the tangent's heading. sample_count
    // has to include the arc by now, or the tangent would be written over it.
    const int n = append_tangent_segment(path, path.sample_count, c1, depart, c2, arrive, length);
    step.tangent_length = length;
    step.tangent_samples = n;
    path.sample_count += n;
    path.length += length;
  }
  if (i2 == FINAL_CIRCLES_SLOT) {
    const int n = append_final_arc(path, path.sample_count, c2, arrive, length);
    // The closing arc goes into the entry after the step's own, the one pair_refusal made sure
    // exists.
    path.steps[s + 1].arc_length = length;
    path.steps[s + 1].arc_samples = n;
    path.sample_count += n;
    path.length += length;
  }
  ui.candidate_index = 0;
  return true;
}

void take_back(AppState& app) {
  InteractionState& ui = app.session.ui;
  ui.current_path = app.scene().path_number;
  PathSlot& path = app.scene().paths[ui.current_path];
  switch (ui.tangent_state) {
    case ENTERING_PAIR: {
      // Nothing of this path to take back yet.
      if (ui.chain_step == 0 && path.steps[0].first_slot == 0) return;
      ui.tangent_state = CHOOSING_CANDIDATE;
      ui.candidate_index = 0;
      ui.chain_step -= 1;
      // The first pair was already taken back, but its slots are still in steps[0], so another 'i'
      // reopens the choice of its tangent.
      if (ui.chain_step < 0) {
        ui.chain_step = 0;
        ui.pair_first = path.steps[0].first_slot;
        ui.pair_second = path.steps[0].second_slot;
        return;
      }
      // The entry line belongs to step s + 1, so going back means undoing step s: its pair is
      // offered again, its pieces are cleared and the sample where it joined the path is restored.
      const int s = ui.chain_step;
      ChainStep& step = path.steps[s];
      ui.pair_first = step.first_slot;
      ui.pair_second = step.second_slot;
      clear_from_step(app.scene().world, path, s);
      step.depart_index = 0;
      step.arrive_index = 0;
      empty_entry_line(app.session.entry);
      // Back to choosing the step's candidate, the first one highlighted again.
      choose_candidate(app,
                       ui.candidate_index + 1 >= app.scene().tangents.at(ui.pair_first, ui.pair_second).count
                           ? 0
                           : ui.candidate_index + 1);
      return;
    }
    case CHOOSING_CANDIDATE:
      ui.tangent_state = ENTERING_PAIR;
      clear_from_step(app.scene().world, path, ui.chain_step);
      empty_entry_line(app.session.entry);
      return;
    case STEP_CONFIRMED:
      ui.tangent_state = CHOOSING_CANDIDATE;
      path.chain_length = ui.chain_step;
      // The step keeps its own piece counts, but the path's sums now end before it.
      // accept_candidate overwrites those counts when a candidate is taken.
      restore_to_step(app.scene().world, path, ui.chain_step);
      return;
    default:
      return;
  }
}

bool start_next_path(AppState& app) {
  InteractionState& ui = app.session.ui;
  ui.current_path = app.scene().path_number;
  // Only a path that has reached F can be left for the next slot. The new slot is not cleared
  // here; start_path_building has emptied all slots from 1 on.
  if (ui.tangent_state != STEP_CONFIRMED || !at_final(app) || app.scene().path_number >= LAST_PATH)
    return false;
  empty_entry_line(app.session.entry);
  app.scene().path_number += 1;
  ui.current_path = app.scene().path_number;
  ui.tangent_state = ENTERING_PAIR;
  ui.chain_step = 0;
  ui.candidate_index = 0;
  return true;
}

void start_path_building(AppState& app) {
  InteractionState& ui = app.session.ui;
  ui.tangent_state = ENTERING_PAIR;
  app.scene().path_number = 1;
  ui.current_path = 1;
  ui.chain_step = 0;
  ui.candidate_index = 0;
  // Slot 0 is left alone, as it holds the free-space copy. Emptying the steps is also what lets
  // take_back see that a path has no pair yet.
  for (int p = 1; p < PATH_SLOTS; ++p) {
    PathSlot& path = app.scene().paths[p];
    path.chain_length = 0;
    path.steps.fill(ChainStep{});
    path.samples.fill(PathSample{});
    path.length = 0.0;
    path.sample_count = 0;
  }
  empty_entry_line(app.session.entry);
}

// Feeds the pair through edit_entry_line as if typed, so the line ends up as the keyboard would
// leave it. S and 3 with entered true give 'S', blank, '3' and a line feed; without entered the
// line feed is left out.
void echo_pair(EntryLine& line, int first, int second, bool entered) {
  const auto key = [](int k) {
    if (k == START_CIRCLES_SLOT) return 'S';
    if (k == FINAL_CIRCLES_SLOT) return 'F';
    return static_cast<char>('0' + std::clamp(k, 0, 9));
  };
  const unsigned char typed[4] = {static_cast<unsigned char>(key(first)), BLANK,
                                  static_cast<unsigned char>(key(second)), LINE_FEED};
  for (int i = 0; i < (entered ? 4 : 3); ++i) edit_entry_line(line, typed[i]);
}

void copy_free_space_path(AppState& app) { copy_free_space_path_into(app, FREE_SPACE_PATH); }

void plan_forward_path(AppState& app) {
  app.scene().forward_path =
      shortest_forward_path(app.scene().P0, app.scene().Pf, app.scene().free_path.radius);
  std::array<Pose, MAX_PATH_SAMPLES>& poses = app.scratch.forward_poses;
  PathSlot& out = app.scene().forward_samples;
  PathProfile& profile = app.scene().forward_profile;
  // Poses, arc length and curvature are written under the same sample index, so profile.last and
  // sample_count have to be the same value. The radius comes from the free-space path, which has
  // to be planned first.
  out.sample_count = sample_forward_path(app.scene().P0, app.scene().forward_path, SAMPLE_STEP, poses,
                                         profile.s, profile.curvature);
  profile.last = out.sample_count;
  out.length = app.scene().forward_path.total_length;
  for (int j = 0; j <= out.sample_count; ++j) {
    const Pose& p = poses[static_cast<std::size_t>(j)];
    out.samples[static_cast<std::size_t>(j)] = PathSample{p.x, p.y, p.theta};
  }
}

KeyResult handle_path_key(AppState& app, unsigned char key) {
  InteractionState& ui = app.session.ui;
  ui.current_path = app.scene().path_number;
  switch (ui.tangent_state) {
    case ENTERING_PAIR:
      return state_entering(app, key);
    case CHOOSING_CANDIDATE:
      return state_choosing(app, key);
    case STEP_CONFIRMED:
      return state_confirmed(app, key);
    default:
      assert(false && "tangent_state out of range");
      return {};
  }
}

int append_start_arc(PathSlot& path, const ContourTable& start_circles, int i, double& length) {
  const ContourTable& c = start_circles;
  const MergedArc arc = start_arc(c, i);
  for (int j = 0; j <= arc.n; ++j) {
    // The arc is read upwards from first or downwards from last. The stored angles are taken
    // unchanged both ways, unlike in append_contour_arc.
    const int at = arc.forward ? arc.first + j : arc.last - j;
    put_sample(path, j, c.points[at], c.angles[at]);
  }
  length = arc.n * SAMPLE_STEP;
  return arc.n;
}

int append_final_arc(PathSlot& path, int b, const ContourTable& final_circles, int i, double& length) {
  const ContourTable& c = final_circles;
  const MergedArc arc = final_arc(c, i);
  for (int j = 0; j <= arc.n; ++j) {
    // Runs away from the touching index, up or down the merged table, so j = 0 rewrites the
    // tangent's last sample with the arc's angle.
    const int at = arc.forward ? arc.index + j : arc.index - j;
    put_sample(path, b + j, c.points[at], c.angles[at]);
  }
  // The last sample takes the heading of Pf.
  if (b + arc.n <= LAST_SAMPLE) path.samples[b + arc.n].heading = c.angles[0];
  length = arc.n * SAMPLE_STEP;
  return arc.n;
}

int append_contour_arc(PathSlot& path, int b, const ContourTable& c, int from, int to, int direction,
                       double& length) {
  // Counted with the same call as in accept_candidate, so the number of samples written is the
  // number that was tested against the capacity.
  const int n = arc_interval_count(c, from, to, direction);
  if (c.count > 0) {
    const int start = reduced_index(c, from);
    for (int j = 0; j <= n; ++j) {
      if (direction > 0) {
        // start + j may pass the end of the table and is reduced again: on an obstacle contour of
        // 100 points, start 98 with n = 4 reads 98, 99, 0, 1, 2.
        const int at = reduced_index(c, start + j);
        put_sample(path, b + j, c.points[at], c.angles[at]);
      } else {
        const int at = reduced_index(c, start - j);
        // The stored angles follow increasing index, so driving the other way turns the heading by
        // half a turn. The result is not brought back into a fixed range, so comparisons have to
        // allow for whole turns.
        put_sample(path, b + j, c.points[at], c.angles[at] - PI);  // against the contour's direction
      }
    }
  }
  length = contour_arc_length(c, from, n, direction);
  return n;
}

int append_tangent_segment(PathSlot& path, int b, const ContourTable& c1, int i1, const ContourTable& c2,
                           int i2, double& length) {
  const TangentMeasure seg = measure_tangent(contour_point(c1, i1), contour_point(c2, i2));
  length = seg.d;
  // Returning 0 leaves sample_count where it is, while the short length is still added to the
  // path.
  if (seg.n == 0) {
    // Too short to cut: the single sample A. Without a direction (A = B) it keeps the heading already there.
    const double heading = seg.d > 0.0 ? seg.heading : path.samples[b].heading;
    put_sample(path, b, seg.a, heading);
    return 0;
  }
  // The step is fitted to the distance so that the last sample falls on the far end: d = 1.0 with
  // n = 4 gives 0.25. Positions are computed from the start point each time, so rounding does not
  // add up along the tangent.
  const double h = seg.d / seg.n;
  for (int j = 0; j <= seg.n; ++j) {
    const Vec2 at{seg.a.x + j * h * seg.u.x, seg.a.y + j * h * seg.u.y};
    put_sample(path, b + j, at, seg.heading);
  }
  return seg.n;
}

}  // namespace agv
