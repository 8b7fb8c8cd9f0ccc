/*
 * Turns stored path verdicts into short sentences, crosses and footprint outlines on a canvas. The
 * judging is done elsewhere: everything here reads the session's verdicts, and the drawing
 * functions return early when the display is switched off or the verdicts they need are not
 * current. Sentences are built in a caller's fixed buffer by append helpers that pass a running
 * length along, then cut to the window's width just before drawing. World positions go through one
 * scale-and-shift mapping, while marks and line widths stay in view units and so do not grow with
 * the zoom.
 */
#include "render/verdict_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/paths/shown_verdicts.h"
#include "render/overlays.h"
#include "render/primitives.h"
#include "render/text_fit.h"

namespace agv {

namespace {

// Casts without a check: a negative index would become a huge one, so callers bound i first.
std::size_t at(int i) { return static_cast<std::size_t>(i); }

// View units between baselines: 20 pixels at 400 pixels per unit.
constexpr double LINE_STEP = 0.05;

// Appends to out from n on, never past its end; returns the new length.
std::size_t append(VerdictText& out, std::size_t n, std::string_view s) {
  // One char stays reserved for the terminator, and the inner min stops the unsigned subtraction
  // from wrapping. With n = 188 of 192, room is 3: "obstacle " leaves "obs", n becomes 191 and
  // later appends copy nothing.
  const std::size_t room = out.size() - 1 - std::min(n, out.size() - 1);
  const std::size_t k = std::min(room, s.size());
  std::copy_n(s.begin(), k, out.begin() + static_cast<std::ptrdiff_t>(n));
  return n + k;
}

// At most three decimals, trailing zeros dropped, as the status line writes numbers.
std::size_t append_number(VerdictText& out, std::size_t n, double v) {
  // Below 1e15 the longest "%.3f" text is a sign, 15 digits, the point and 3 decimals: 20 chars,
  // well within the buffer.
  std::array<char, 32> b{};
  // Returns before the trimming below, which would eat digits of an exponent: "1e+20" would become
  // "1e+2".
  if (!std::isfinite(v) || std::fabs(v) >= 1e15) {
    const int w = std::snprintf(b.data(), b.size(), "%.3g", v);
    return append(out, n, std::string_view(b.data(), static_cast<std::size_t>(std::max(w, 0))));
  }
  // The floor of 1 keeps b[w - 1] in range even if snprintf reports an error. The point stops the
  // trimming, so 100 goes from "100.000" to "100." and keeps its own zeros.
  std::size_t w = static_cast<std::size_t>(std::max(std::snprintf(b.data(), b.size(), "%.3f", v), 1));
  while (w > 1 && b[w - 1] == '0') --w;
  if (b[w - 1] == '.') --w;
  // A tiny negative such as -0.0004 prints as "-0.000" and is trimmed to "-0"; the sign is
  // dropped.
  if (w == 2 && b[0] == '-' && b[1] == '0') return append(out, n, "0");
  return append(out, n, std::string_view(b.data(), w));
}

std::size_t append_slot(VerdictText& out, std::size_t n, int slot) {
  if (slot == FRAME_SLOT) return append(out, n, "the wall");
  n = append(out, n, "obstacle ");
  return append_number(out, n, slot);
}

// "label value unit", as "curvature 0.52/m".
std::size_t append_measure(VerdictText& out, std::size_t n, std::string_view label, double value,
                           std::string_view unit) {
  n = append(out, n, label);
  n = append_number(out, n, value);
  return append(out, n, unit);
}

// One failed limit: its kind and worst value, and with_s where it first fails.
std::size_t append_reason(VerdictText& out, std::size_t n, const VerdictReason& r, bool with_s) {
  switch (r.kind) {
    case VerdictKind::CURVATURE:
      n = append_measure(out, n, "curvature ", r.value, "/m");
      break;
    case VerdictKind::KINK:
      // The value is held in radians; only the text is in degrees.
      n = append_measure(out, n, "kink ", r.value / RAD_PER_DEG, " deg");
      break;
    case VerdictKind::CLEARANCE:
      // A clearance of exactly 0 already counts as crossing. The text then names what is crossed,
      // since a distance of zero or less would tell the reader little.
      if (r.value <= 0.0) {
        n = append(out, n, "crosses ");
        n = append_slot(out, n, r.slot);
      } else {
        n = append_measure(out, n, "clearance ", r.value, " m");
      }
      break;
    case VerdictKind::BODY:
      n = append_measure(out, n, "body ", r.value, " m");
      break;
    case VerdictKind::CUSP:
      n = append_measure(out, n, "cusps ", r.value, "");
      break;
  }
  if (with_s) {
    n = append(out, n, " at s ");
    n = append_number(out, n, r.s);
  }
  return n;
}

void text(Canvas& c, double x, double y, std::string_view s) { draw_text(c, x, y, HELVETICA_18, s); }

// s drawn at (x, y), cut with an ellipsis to what fits between x and the window's right edge.
void fitted_text(const AppState& app, Canvas& c, double x, double y, std::string_view s) {
  // x runs from -1 to +1 over the window, so (1 - x) / 2 is the share of the width right of x: x =
  // -0.1 in an 800 pixel window leaves 440 pixels.
  const double room = (1.0 - x) / 2.0 * app.session.pointer.window_width;
  const std::size_t n = fitting_bytes(s, room);
  if (n == s.size()) {
    text(c, x, y, s);
    return;
  }
  // Sized for text that came from a VerdictText; a longer s could overrun it once cut.
  std::array<char, std::tuple_size_v<VerdictText> + TEXT_ELLIPSIS.size()> line{};
  std::copy_n(s.begin(), n, line.begin());
  const auto end =
      std::copy(TEXT_ELLIPSIS.begin(), TEXT_ELLIPSIS.end(), line.begin() + static_cast<std::ptrdiff_t>(n));
  text(c, x, y, std::string_view(line.data(), static_cast<std::size_t>(end - line.begin())));
}

// Scales before shifting, so origin is in view units: (2, 3) at zoom 0.1 with origin (0.1, 0)
// lands on (0.3, 0.3).
Vec2 map(Vec2 p, Vec2 origin, double zoom) { return {zoom * p.x + origin.x, zoom * p.y + origin.y}; }

// The first failure's cross and the footprint placed there.
void draw_failure_at(const AppState& app, Canvas& c, Pose pose, Vec2 origin, double zoom) {
  draw_footprint(c, app.scene().vehicle.footprint, pose, origin, zoom, FOOTPRINT_WIDTH, VERDICT_MARK_COLOUR);
  draw_verdict_mark(c, map({pose.x, pose.y}, origin, zoom), VERDICT_MARK_SIZE, VERDICT_MARK_COLOUR);
}

bool valid_point(int i) { return i >= 0 && i < MAX_CONTOUR_POINTS; }
bool valid_slot(int k) { return k >= 0 && k < WORLD_SLOTS; }

const ShownVerdicts& shown(const AppState& app) { return app.session.verdicts; }

// Shared by the crosses and the sentence, so both follow the same mode and state.
bool candidates_shown(const AppState& app) {
  const InteractionState& ui = app.session.ui;
  return ui.show_verdicts && ui.mode == MODE_TANGENTS && ui.tangent_state == CHOOSING_CANDIDATE;
}

}  // namespace

// The result points into out, so it must be used before out is filled again.
std::string_view verdict_words(const PathVerdict& v, std::string_view prefix, VerdictText& out) {
  std::size_t n = append(out, 0, prefix);
  // Tested before reason_count, because an unjudged verdict without reasons would otherwise read
  // as feasible.
  if (!v.judged) {
    n = append(out, n, "no samples");
  } else if (v.reason_count == 0) {
    n = append(out, n, "feasible, clearance ");
    n = append_number(out, n, v.min_clearance);
    n = append(out, n, " m, body ");
    n = append_number(out, n, v.min_body_clearance);
    n = append(out, n, " m");
  } else {
    const VerdictReason* first = first_failure(v);
    n = append_reason(out, n, *first, true);
    for (int i = 0; i < v.reason_count && i < VERDICT_KINDS; ++i) {
      const VerdictReason& r = v.reasons[at(i)];
      // Compares addresses, not contents, so first must point into v.reasons; a copy would be
      // listed twice.
      if (&r == first) continue;
      n = append(out, n, "; ");
      n = append_reason(out, n, r, false);
    }
  }
  out[std::min(n, out.size() - 1)] = '\0';
  return std::string_view(out.data(), n);
}

void draw_footprint(Canvas& c, const Footprint& footprint, Pose pose, Vec2 origin, double zoom, double width,
                    Color colour) {
  // The clamp keeps the loop inside both arrays; too few vertices for an outline draw nothing.
  const int count = std::clamp(footprint.count, 0, MAX_FOOTPRINT_VERTICES);
  if (count < MIN_FOOTPRINT_VERTICES) return;
  std::array<Vec2, MAX_FOOTPRINT_VERTICES> points{};
  const double cs = std::cos(pose.theta);
  const double sn = std::sin(pose.theta);
  for (int i = 0; i < count; ++i) {
    const Vec2 q = footprint.points[at(i)];
    // Rotates by the heading, then moves to the pose, then maps: vertex (1, 0) at pose (2, 3) with
    // heading 90 degrees is at (2, 4) in the world.
    points[at(i)] = map({pose.x + cs * q.x - sn * q.y, pose.y + sn * q.x + cs * q.y}, origin, zoom);
  }
  draw_outline(c, std::span<const Vec2>(points.data(), at(count)), width, colour);
}

void draw_verdict_mark(Canvas& c, Vec2 centre, double half, Color colour) {
  draw_segment(c, {centre.x - half, centre.y - half}, {centre.x + half, centre.y + half}, VERDICT_MARK_WIDTH,
               colour);
  draw_segment(c, {centre.x - half, centre.y + half}, {centre.x + half, centre.y - half}, VERDICT_MARK_WIDTH,
               colour);
}

void draw_run_path_failure(const AppState& app, Canvas& c, Vec2 origin, double zoom) {
  const ShownVerdicts& v = shown(app);
  const int r = std::clamp(app.session.ui.run_path, 0, PATH_SLOTS - 1);
  if (!app.session.ui.show_verdicts || !v.paths_current || r >= v.path_count) return;
  const VerdictReason* first = first_failure(v.paths[at(r)]);
  const PathSlot& run = app.scene().paths[at(r)];
  // Index sample_count itself is accepted, capped at the last array entry; a negative sample means
  // there is no place to mark.
  if (first == nullptr || first->sample < 0 ||
      first->sample > std::min(run.sample_count, MAX_PATH_SAMPLES - 1))
    return;
  const PathSample& q = run.samples[at(first->sample)];
  draw_failure_at(app, c, Pose{q.x, q.y, q.heading}, origin, zoom);
}

void draw_verdict_lines(const AppState& app, Canvas& c) {
  const ShownVerdicts& v = shown(app);
  if (!app.session.ui.show_verdicts || !v.paths_current) return;
  VerdictText line{};
  std::array<char, 8> prefix{};
  double y = VERDICT_LINES_Y;
  // y ends on the first free line: two paths take 0.7 and 0.65, leaving 0.6 for the SF verdict and
  // 0.55 for its note.
  for (int p = 0; p < v.path_count; ++p, y -= LINE_STEP) {
    const int n = std::snprintf(prefix.data(), prefix.size(), "L%d: ", p);
    // snprintf returns the length it wanted, not what it stored, hence the clamp to the 7 chars
    // that fit. Reusing line is fine because each sentence is drawn before the next is built.
    const std::string_view words =
        verdict_words(v.paths[at(p)], std::string_view(prefix.data(), at(std::clamp(n, 0, 7))), line);
    fitted_text(app, c, VERDICT_LINES_X, y, words);
  }
  if (app.session.ui.show_forward_path && app.scene().forward_path.word >= 0 && v.forward_current) {
    fitted_text(app, c, VERDICT_LINES_X, y, verdict_words(v.forward, "SF: ", line));
    text(c, VERDICT_LINES_X, y - LINE_STEP, FORWARD_PATH_BOUND);
  }
}

void draw_forward_path_crossing(const AppState& app, Canvas& c, Vec2 origin, double zoom) {
  const ShownVerdicts& v = shown(app);
  // Needs only forward_current, whereas the SF line in draw_verdict_lines also waits for
  // paths_current.
  if (!app.session.ui.show_verdicts || !app.session.ui.show_forward_path || !v.forward_current ||
      app.scene().forward_path.word < 0)
    return;
  const PathSlot& path = app.scene().forward_samples;
  const int j = v.forward_crossing;
  if (j < 0 || j > std::min(path.sample_count, MAX_PATH_SAMPLES - 1)) return;
  const VerdictReason* r = find_reason(v.forward, VerdictKind::CLEARANCE);
  const PathSample& q = path.samples[at(j)];
  const Vec2 p = map({q.x, q.y}, origin, zoom);
  draw_verdict_mark(c, p, VERDICT_MARK_SIZE, VERDICT_MARK_COLOUR);
  VerdictText line{};
  std::size_t n = append(line, 0, "SF crosses ");
  n = append_slot(line, n, r->slot);
  n = append(line, n, " (an obstacle-free lower bound)");
  // The label starts 0.03 right of the cross's centre, 0.01 clear of its arm, and 0.01 below it.
  fitted_text(app, c, p.x + 1.5 * VERDICT_MARK_SIZE, p.y - 0.5 * VERDICT_MARK_SIZE,
              std::string_view(line.data(), n));
}

void draw_candidate_verdicts(const AppState& app, Canvas& c, Vec2 origin, double zoom) {
  if (!candidates_shown(app)) return;
  const ShownVerdicts& v = shown(app);
  const InteractionState& ui = app.session.ui;
  if (!valid_slot(ui.pair_first) || !valid_slot(ui.pair_second)) return;
  const TangentPair& pair = app.scene().tangents.at(ui.pair_first, ui.pair_second);
  // The verdict list and the pair carry separate counts; the smallest bound keeps j valid in both.
  const int count = std::min({v.candidate_count, pair.count, MAX_PAIR_TANGENTS});
  for (int j = 0; j < count; ++j) {
    const TangentCandidate& t = pair.candidates[at(j)];
    if (!v.candidates[at(j)].collides || !valid_point(t.first_index) || !valid_point(t.second_index))
      continue;
    const Vec2 A =
        map(app.scene().world.slots[at(ui.pair_first)].contour.points[at(t.first_index)], origin, zoom);
    const Vec2 B =
        map(app.scene().world.slots[at(ui.pair_second)].contour.points[at(t.second_index)], origin, zoom);
    // The cross sits midway between the two contour points the candidate joins.
    draw_verdict_mark(c, {(A.x + B.x) / 2, (A.y + B.y) / 2}, VERDICT_MARK_SIZE, VERDICT_MARK_COLOUR);
  }
  const int h = ui.candidate_index;
  if (h < 0 || h >= count) return;
  const CandidateVerdict& chosen = v.candidates[at(h)];
  // Any failed limit of the highlighted candidate is shown, even when collides is false. The pose
  // comes stored with the verdict, so no samples are looked up.
  if (first_failure(chosen.verdict) != nullptr) draw_failure_at(app, c, chosen.first_failure, origin, zoom);
}

void draw_candidate_verdict_text(const AppState& app, Canvas& c) {
  if (!candidates_shown(app)) return;
  const ShownVerdicts& v = shown(app);
  const int h = app.session.ui.candidate_index;
  // Only the verdict list is read here, so its count alone bounds h.
  if (h < 0 || h >= v.candidate_count) return;
  VerdictText line{};
  fitted_text(app, c, CANDIDATE_VERDICT_X, CANDIDATE_VERDICT_Y,
              verdict_words(v.candidates[at(h)].verdict, "Red line: ", line));
}

}  // namespace agv
