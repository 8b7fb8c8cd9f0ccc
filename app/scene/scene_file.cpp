/*
 * Turns a scene into JSON text and back, and makes sure that what is saved can be loaded again.
 * Saving captures the state, writes it as ordered JSON, then parses that text and builds it in the
 * spare scene; loading parses and builds there too, and the spare becomes the scene once a build
 * succeeds. In both directions a refusal whose pointer names a path drops that path and starts
 * another attempt, while a refusal elsewhere ends the work. The number of each surviving path is
 * carried beside the document, since positions shift as paths drop out. Refusals travel as a code,
 * a JSON pointer and a reason, and the first one found stops the parsing.
 */
#include "app/scene/scene_file.h"

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/input/notices.h"
#include "app/refresh.h"
#include "app/scene/scene_text.h"
#include "app/scene/scene_vehicle.h"
#include "geometry/tables.h"
#include "io/input_files.h"
#include "io/output_files.h"

namespace agv {

namespace {

using OJson = nlohmann::ordered_json;
using Json = nlohmann::json;

// The inverse of slot_code for the slots a step may name: what is written here must be read back
// there as the same slot.
std::string slot_text(int k) {
  if (k == START_CIRCLES_SLOT) return "S";
  if (k == FINAL_CIRCLES_SLOT) return "F";
  return std::to_string(k);
}

// The heading is written in radians; a file that gave heading_deg therefore comes back from a save
// with heading instead.
OJson pose_json(const Pose& p) { return OJson{{"x", p.x}, {"y", p.y}, {"heading", p.theta}}; }

// Member checks: each returns false with the refusal filled; pointer is the member's JSON pointer.
class Reader {
 public:
  // Keeps a reference, so the refusal must outlive the reader.
  explicit Reader(Refusal& refusal) : refusal_(refusal) {}

  // Its result lets a check be written as "condition || fail(...)": the refusal is filled only
  // when the condition does not hold.
  bool fail(RefusalCode code, const std::string& pointer, const std::string& reason) {
    return refuse(refusal_, code, reason, pointer);
  }

  // The pointer returned leads into the given object, so it is valid only while that JSON value
  // lives unchanged. With an empty at, the member's pointer is "/format" and the like, as for the
  // members of the root.
  const Json* member(const Json& object, const std::string& at, const char* name) {
    const auto it = object.find(name);
    if (it == object.end()) {
      fail(RefusalCode::malformed, at + "/" + name, "missing");
      return nullptr;
    }
    return &*it;
  }

  bool object(const Json& j, const std::string& at) {
    return j.is_object() || fail(RefusalCode::malformed, at, "not an object");
  }

  bool array(const Json& j, const std::string& at) {
    return j.is_array() || fail(RefusalCode::malformed, at, "not an array");
  }

  // Accepts values from -bound to bound inclusive. A caller that needs another lower limit, such
  // as the field size or the zoom, tests it afterwards. On refusal out keeps its former value.
  bool number(const Json& object, const std::string& at, const char* name, double bound, double& out) {
    const Json* j = member(object, at, name);
    return j != nullptr && value(*j, at + "/" + name, bound, out);
  }

  bool value(const Json& j, const std::string& where, double bound, double& out) {
    if (!j.is_number()) return fail(RefusalCode::malformed, where, "not a number");
    const double v = j.get<double>();
    // Tested before the bound because a NaN would pass there: fabs(NaN) > bound is false.
    if (!std::isfinite(v)) return fail(RefusalCode::out_of_range, where, "not a finite number");
    if (std::fabs(v) > bound)
      return fail(RefusalCode::out_of_range, where,
                  "outside -" + bound_text(bound) + " to " + bound_text(bound));
    out = v;
    return true;
  }

  bool integer(const Json& object, const std::string& at, const char* name, long lo, long hi, long& out) {
    const Json* j = member(object, at, name);
    if (j == nullptr) return false;
    const std::string where = at + "/" + name;
    // A number written as 3.0 is held as a floating-point value and is refused here, though its
    // value is whole.
    if (!j->is_number_integer()) return fail(RefusalCode::malformed, where, "not an integer");
    // A non-negative integer is held unsigned: beyond hi it may not fit a signed one, and below hi it
    // must still meet lo (a shape of 0 is as wrong as one of -1).
    const std::string outside = "outside " + std::to_string(lo) + " to " + std::to_string(hi);
    if (j->is_number_unsigned() && j->get<std::uint64_t>() > static_cast<std::uint64_t>(hi))
      return fail(RefusalCode::out_of_range, where, outside);
    const std::int64_t v = j->get<std::int64_t>();
    if (v < lo || v > hi) return fail(RefusalCode::out_of_range, where, outside);
    out = static_cast<long>(v);
    return true;
  }

  // The three values are stored one after the other, so a refusal at the heading leaves x and y
  // already changed in out. The callers give up the whole document on a refusal.
  bool pose(const Json& object, const std::string& at, const char* name, Pose& out) {
    const Json* j = member(object, at, name);
    if (j == nullptr) return false;
    const std::string where = at + "/" + name;
    return this->object(*j, where) && number(*j, where, "x", SCENE_POSITION_BOUND, out.x) &&
           number(*j, where, "y", SCENE_POSITION_BOUND, out.y) && heading(*j, where, out.theta);
  }

  // "heading" in radians or "heading_deg" in degrees, exactly one of them.
  bool heading(const Json& object, const std::string& at, double& out) {
    const bool radians = object.contains("heading");
    if (object.contains("heading_deg")) {
      if (radians)
        return fail(RefusalCode::malformed, at + "/heading_deg", "given with heading: give one of them");
      // The bound is turned into degrees so that the range in the message is in the unit the file
      // used.
      const double bound = SCENE_HEADING_BOUND / SCENE_RADIANS_PER_DEGREE;
      double degrees = 0.0;
      if (!number(object, at, "heading_deg", bound, degrees)) return false;
      out = degrees * SCENE_RADIANS_PER_DEGREE;
      // Within the radian bound too, which a rounding at the very bound could pass.
      return std::fabs(out) <= SCENE_HEADING_BOUND ||
             fail(RefusalCode::out_of_range, at + "/heading_deg",
                  "outside -" + bound_text(bound) + " to " + bound_text(bound));
    }
    if (!radians)
      return fail(RefusalCode::malformed, at + "/heading", "missing (radians; or heading_deg in degrees)");
    return number(object, at, "heading", SCENE_HEADING_BOUND, out);
  }

 private:
  static std::string bound_text(double bound) { return notice_number(bound); }
  Refusal& refusal_;
};

// A slot code as the user types it in a pair: S, F or a digit 1 to 8.
int slot_code(const Json& j) {
  // Gives -1 for whatever is not a slot code. The number 3 without quotes is refused, since only
  // strings count.
  if (!j.is_string()) return -1;
  const std::string& s = j.get_ref<const std::string&>();
  if (s == "S") return START_CIRCLES_SLOT;
  if (s == "F") return FINAL_CIRCLES_SLOT;
  // The length is tested first, so "12" is refused rather than read as slot 1; "3" gives '3' - '0'
  // = 3.
  if (s.size() == 1 && s[0] >= '1' && s[0] <= '0' + FRAME_SLOT) return s[0] - '0';
  return -1;
}

// These words are the ones parse_kind compares with, so a change here must be made there too.
// Another kind gives an empty name, which parse_kind refuses.
const char* kind_name(ObstacleKind kind) {
  switch (kind) {
    case KIND_RECTANGLE:
      return "rectangle";
    case KIND_CIRCLE:
      return "circle";
    case KIND_POLYGON:
      return "polygon";
    default:
      return "";
  }
}

// {"kind": "rectangle", "length", "width", ...}, {"kind": "circle", "radius", ...} or
// {"kind": "polygon", "points": [[x, y], ...], ...}: the kind's dimensions, checked (ranges, a simple
// polygon, its sides); whether the contour fits is known when it is built for the vehicle.
bool parse_kind(Reader& r, const Json& o, const std::string& at, ObstacleSize& out) {
  // The caller must have found "kind" already: reading an absent key of a constant JSON object
  // with [] is not allowed.
  const Json& kind = o["kind"];
  const std::string where = at + "/kind";
  if (o.contains("shape"))
    return r.fail(RefusalCode::malformed, at + "/shape", "given with kind: give one of them");
  // Starts from the defaults, so that dimensions belonging to another kind do not linger in the
  // record.
  out = ObstacleSize{};
  // Comparing JSON with a text is false for a number, null or object, so a kind of the wrong type
  // falls through to the last branch and is refused there.
  if (kind == "rectangle") {
    out.kind = KIND_RECTANGLE;
    // The bound is a thousand times the greatest side: it only keeps out wild values, and the
    // proper limits are left to check_obstacle_size below.
    if (!r.number(o, at, "length", MAX_KIND_SIDE * 1e3, out.length) ||
        !r.number(o, at, "width", MAX_KIND_SIDE * 1e3, out.width))
      return false;
  } else if (kind == "circle") {
    out.kind = KIND_CIRCLE;
    if (!r.number(o, at, "radius", MAX_CIRCLE_RADIUS * 1e3, out.radius)) return false;
  } else if (kind == "polygon") {
    out.kind = KIND_POLYGON;
    const Json* points = r.member(o, at, "points");
    if (points == nullptr || !r.array(*points, at + "/points")) return false;
    // Must come before the loop, which stores into the fixed array out.points by index.
    if (points->size() < static_cast<std::size_t>(MIN_POLYGON_VERTICES) ||
        points->size() > static_cast<std::size_t>(MAX_POLYGON_VERTICES)) {
      return r.fail(RefusalCode::out_of_range, at + "/points",
                    "a polygon has " + std::to_string(MIN_POLYGON_VERTICES) + " to " +
                        std::to_string(MAX_POLYGON_VERTICES) + " points");
    }
    for (std::size_t i = 0; i < points->size(); ++i) {
      const Json& p = (*points)[i];
      const std::string pw = at + "/points/" + std::to_string(i);
      if (!p.is_array() || p.size() != 2) return r.fail(RefusalCode::malformed, pw, "not a point [x, y]");
      Vec2& v = out.points[i];
      if (!r.value(p[0], pw + "/0", MAX_POLYGON_EXTENT, v.x) ||
          !r.value(p[1], pw + "/1", MAX_POLYGON_EXTENT, v.y))
        return false;
    }
    // The polygon's count is set once all its points have been read; check_obstacle_size then sees
    // the complete outline.
    out.count = static_cast<int>(points->size());
  } else {
    return r.fail(RefusalCode::malformed, where, "not \"rectangle\", \"circle\" or \"polygon\"");
  }
  Refusal size;
  // The check's pointer is relative to the obstacle: "length" becomes "/obstacles/2/length" for
  // the third entry, so the user is led to the member in the file.
  if (!check_obstacle_size(out, size)) return r.fail(size.code, at + "/" + size.pointer, size.message);
  return true;
}

}  // namespace

// Writes only the members that parse_kind reads for the same kind; the placement is added by
// kind_json, so the size can also be written alone.
OJson obstacle_size_json(const ObstacleSize& s) {
  OJson j{{"kind", kind_name(s.kind)}};
  switch (s.kind) {
    case KIND_RECTANGLE:
      j["length"] = s.length;
      j["width"] = s.width;
      break;
    case KIND_CIRCLE:
      j["radius"] = s.radius;
      break;
    case KIND_POLYGON: {
      OJson points = OJson::array();
      // Only the first count points belong to the polygon; the rest of the fixed array is not
      // written.
      for (int i = 0; i < s.count; ++i) {
        const Vec2 p = s.points[static_cast<std::size_t>(i)];
        points.push_back(OJson::array({p.x, p.y}));
      }
      j["points"] = std::move(points);
      break;
    }
    default:
      break;
  }
  return j;
}

namespace {

// Adds the placement to the size, in the members parse_scene reads for an entry with "kind".
OJson kind_json(const SceneObstacle& o) {
  OJson j = obstacle_size_json(o.size);
  const ObstacleSize& s = o.size;
  j["x"] = o.pose.x;
  j["y"] = o.pose.y;
  // A circle's heading only where it was turned: it orders the contour's samples.
  if (s.kind != KIND_CIRCLE || o.pose.theta != 0.0) j["heading"] = o.pose.theta;
  return j;
}

// "from" and "to" of a step: both or neither, each [x, y] within the position bound.
bool parse_ends(Reader& r, const Json& step, const std::string& where, StepEnds& out) {
  out = StepEnds{};
  const bool from = step.contains("from");
  const bool to = step.contains("to");
  if (!from && !to) return true;
  // The pointer names the absent one of the two: with only "from" present it ends in "/to".
  if (!from || !to)
    return r.fail(RefusalCode::malformed, where + (from ? "/to" : "/from"),
                  "missing (from and to come together)");
  for (auto [name, point] : {std::pair{"from", &out.from}, std::pair{"to", &out.to}}) {
    const Json& e = step[name];
    const std::string at = where + "/" + name;
    if (!r.array(e, at)) return false;
    if (e.size() != 2) return r.fail(RefusalCode::malformed, at, "not two numbers [x, y]");
    if (!r.value(e[0], at + "/0", SCENE_POSITION_BOUND, point->x) ||
        !r.value(e[1], at + "/1", SCENE_POSITION_BOUND, point->y))
      return false;
  }
  // Set last, so that ends refused halfway are not taken for given ones.
  out.given = true;
  return true;
}

// Reads one entry of "paths" into out and, when asked for, the ends of its steps into the matching
// array. It checks form and ranges only: whether a pair and its candidate exist on this scene is
// found out when the path is built.
bool parse_path(Reader& r, const Json& j, const std::string& at, ScenePath& out,
                std::array<StepEnds, MAX_CHAIN_STEPS>* ends) {
  if (!r.object(j, at)) return false;
  const Json* steps = r.member(j, at, "steps");
  if (steps == nullptr || !r.array(*steps, at + "/steps")) return false;
  // Bounds the index s used below on the fixed arrays of steps and ends.
  if (steps->size() > static_cast<std::size_t>(MAX_CHAIN_STEPS)) {
    return r.fail(RefusalCode::too_large, at + "/steps",
                  "more than " + std::to_string(MAX_CHAIN_STEPS) + " steps");
  }
  out = ScenePath{};
  for (std::size_t s = 0; s < steps->size(); ++s) {
    const Json& step = (*steps)[s];
    const std::string where = at + "/steps/" + std::to_string(s);
    if (!r.object(step, where)) return false;
    const Json* pair = r.member(step, where, "pair");
    if (pair == nullptr || !r.array(*pair, where + "/pair")) return false;
    if (pair->size() != 2)
      return r.fail(RefusalCode::malformed, where + "/pair", "not a pair of two slot codes");
    int codes[2];
    for (int e = 0; e < 2; ++e) {
      codes[e] = slot_code((*pair)[static_cast<std::size_t>(e)]);
      if (codes[e] < 0)
        return r.fail(RefusalCode::malformed, where + "/pair/" + std::to_string(e),
                      "not a slot code (S, F or 1 to 8)");
    }
    // The upper limit is the capacity of a pair's list, not the number of tangents this pair has
    // now. A pair S F carries 0, having no list.
    long candidate = 0;
    if (!r.integer(step, where, "candidate", 0, MAX_PAIR_TANGENTS - 1, candidate)) return false;
    StepEnds step_ends;
    if (!parse_ends(r, step, where, step_ends)) return false;
    // Stored also when the step gives no ends: prepare_scene_save passes the same record to each
    // attempt, and the ends of a path since dropped would otherwise stay with the step that took
    // its place.
    if (ends != nullptr) (*ends)[s] = step_ends;
    out.steps[s] = SceneStep{static_cast<std::int8_t>(codes[0]), static_cast<std::int8_t>(codes[1]),
                             static_cast<std::int8_t>(candidate)};
  }
  out.step_count = static_cast<int>(steps->size());
  // The length does not steer the build. It is kept with has_length so that load_scene can compare
  // it with the rebuilt one.
  if (j.contains("length")) {
    if (!r.number(j, at, "length", 1e9, out.length)) return false;
    out.has_length = true;
  }
  return true;
}

}  // namespace

// Ends may be null; "from" and "to" are then left out, as they are for a step whose ends are not
// given, and such a step is rebuilt by its candidate index alone.
OJson scene_json(const SceneDocument& doc, const SceneEnds* ends) {
  OJson obstacles = OJson::array();
  // A removed obstacle must still take a place in the array: steps name obstacles by number. With
  // obstacle 2 removed out of three, the array is [first, null, third], and a pair naming "3"
  // still means the third.
  for (int k = 0; k < doc.obstacle_count; ++k) {
    const SceneObstacle& o = doc.obstacles[k];
    if (o.shape == NO_OBSTACLE) {
      obstacles.push_back(nullptr);  // a removed obstacle: the later ones keep their numbers
      continue;
    }
    if (o.shape == SHAPE_OF_REAL_SIZE) {
      obstacles.push_back(kind_json(o));
      continue;
    }
    obstacles.push_back(
        OJson{{"shape", o.shape}, {"x", o.pose.x}, {"y", o.pose.y}, {"heading", o.pose.theta}});
  }
  OJson paths = OJson::array();
  for (int p = 0; p < doc.path_count; ++p) {
    const ScenePath& path = doc.paths[p];
    OJson steps = OJson::array();
    for (int s = 0; s < path.step_count; ++s) {
      const SceneStep& step = path.steps[s];
      OJson entry{{"pair", OJson::array({slot_text(step.first_slot), slot_text(step.second_slot)})},
                  {"candidate", step.candidate}};
      // The two records run in parallel: path p, step s of the document has its ends at the same
      // indices.
      const StepEnds* e = ends != nullptr ? &ends->paths[p][s] : nullptr;
      if (e != nullptr && e->given) {
        entry["from"] = OJson::array({e->from.x, e->from.y});
        entry["to"] = OJson::array({e->to.x, e->to.y});
      }
      steps.push_back(std::move(entry));
    }
    OJson entry{{"steps", std::move(steps)}};
    if (path.has_length) entry["length"] = path.length;
    paths.push_back(std::move(entry));
  }
  OJson out{{"format", SCENE_FORMAT}, {"version", SCENE_VERSION}};
  // Left out at the default size, which is what an absent "field" reads as.
  if (!(doc.field == FieldSize{}))
    out["field"] = OJson{{"width", doc.field.width}, {"height", doc.field.height}};
  OJson rest{{"start", pose_json(doc.start)},
             {"final", pose_json(doc.final)},
             {"final_confirmed", doc.final_confirmed},
             {"obstacles", std::move(obstacles)},
             {"paths", std::move(paths)},
             {"view", OJson{{"zoom", doc.zoom}, {"pan", OJson::array({doc.pan_x, doc.pan_y})}}}};
  // The members are moved over one by one because the ordered JSON keeps the order of insertion:
  // this puts "field", when there is one, between "version" and "start".
  for (auto it = rest.begin(); it != rest.end(); ++it) out[it.key()] = std::move(it.value());
  out["vehicle"] = vehicle_json(doc.vehicle);  // always written, the default too
  return out;
}

// The records hold fixed arrays for the largest scene, so they are placed on the heap rather than
// on the stack.
OJson save_scene(const AppState& app) {
  auto doc = std::make_unique<SceneDocument>();
  auto ends = std::make_unique<SceneEnds>();
  capture_scene(app, *doc, ends.get());
  return scene_json(*doc, ends.get());
}

namespace {

constexpr std::size_t INLINE_WIDTH = 100;  // characters a one-line object or array may take

// A short array of up to three scalars counts as a scalar, so that a step with its pair and its
// ends, or a view with its pan, can stand on one line. A nested object does not count, which keeps
// "start" and "final" on lines of their own within the root.
bool scalars_only(const OJson& j) {
  for (const OJson& item : j) {
    if (item.is_structured() && !(item.is_array() && item.size() <= 3 && scalars_only(item))) return false;
  }
  return true;
}

// {"x": -6.0, "y": -6.0} and ["S", "1"]: the spacing of a hand-written document.
std::string one_line(const OJson& j) {
  // Scalars are written by dump, which quotes and escapes strings and gives doubles enough digits
  // to read back as the same value. The exact comparison in write_rebuilt_lengths relies on that.
  if (!j.is_structured()) return j.dump();
  std::string out(1, j.is_object() ? '{' : '[');
  bool first = true;
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (!first) out += ", ";
    first = false;
    // The key goes through dump as well, so that it is quoted and escaped like a string.
    if (j.is_object()) out += OJson(it.key()).dump() + ": ";
    out += one_line(it.value());
  }
  out += j.is_object() ? '}' : ']';
  return out;
}

// A container of scalars on one line when it fits, else one member per line.
void write_readable(const OJson& j, int indent, std::string& out) {
  // An empty container is taken here too, giving {} or [] rather than brackets on two lines.
  if (!j.is_structured() || j.empty() || scalars_only(j)) {
    const std::string line = one_line(j);
    // The indentation counts towards the width: a text of 90 characters fits at indent 10 but is
    // split at indent 12. A scalar is written whatever its length, since it has no members to
    // split into.
    if (line.size() + static_cast<std::size_t>(indent) <= INLINE_WIDTH || !j.is_structured()) {
      out += line;
      return;
    }
  }
  out += j.is_object() ? '{' : '[';
  bool first = true;
  for (auto it = j.begin(); it != j.end(); ++it) {
    out += first ? "\n" : ",\n";
    first = false;
    out.append(static_cast<std::size_t>(indent + 2), ' ');
    if (j.is_object()) out += OJson(it.key()).dump() + ": ";
    write_readable(it.value(), indent + 2, out);
  }
  out += '\n';
  out.append(static_cast<std::size_t>(indent), ' ');
  out += j.is_object() ? '}' : ']';
}

}  // namespace

// The text ends in a newline. These are the very bytes prepare_scene_save tries out and
// save_scene_file writes, so a change of layout goes through the loader's checks as well.
std::string dump_scene(const OJson& doc) {
  std::string out;
  write_readable(doc, 0, out);
  return out + "\n";
}

// On a refusal after the version, doc is partly filled and must not be used. The ends are not
// cleared here: parse_path overwrites those of each step it reads. The whole reading leaves the
// application state alone.
bool parse_scene(const Json& j, SceneDocument& doc, Refusal& refusal, SceneEnds* ends) {
  Reader r(refusal);
  if (!r.object(j, "")) return false;
  const Json* format = r.member(j, "", "format");
  if (format == nullptr) return false;
  // The type is tested first because get_ref throws on a value that is not a string.
  if (!format->is_string() || format->get_ref<const std::string&>() != SCENE_FORMAT) {
    return r.fail(RefusalCode::malformed, "/format", std::string("not \"") + SCENE_FORMAT + "\"");
  }
  const Json* v = r.member(j, "", "version");
  if (v == nullptr) return false;
  // The value itself only when it is an integer: otherwise it is the file's, of any size or depth.
  if (!v->is_number_integer())
    return r.fail(RefusalCode::malformed, "/version", "not a version number (this program reads 1)");
  if (v->get<long long>() != SCENE_VERSION) {
    return r.fail(RefusalCode::out_of_range, "/version",
                  "version " + v->dump() + " is not read by this program (it reads 1)");
  }
  // Gives each absent optional member its default and empties the slots that nothing below fills,
  // which matters when the same record is parsed into again.
  doc = SceneDocument{};
  // A field of its own size: {"width": W, "height": H}, each within 4 to 60 m (absent: 16 by 16).
  if (j.contains("field")) {
    const Json& f = j["field"];
    if (!r.object(f, "/field")) return false;
    for (auto [name, out] : {std::pair{"width", &doc.field.width}, std::pair{"height", &doc.field.height}}) {
      if (!r.number(f, "/field", name, MAX_FIELD_SIZE, *out)) return false;
      // The number check only bounds the magnitude, so 0 or -5 gets past it; this lower limit
      // refuses them.
      if (*out < MIN_FIELD_SIZE) {
        return r.fail(RefusalCode::out_of_range, std::string("/field/") + name,
                      "below " + Json(MIN_FIELD_SIZE).dump() + " m");
      }
    }
  }
  if (!r.pose(j, "", "start", doc.start) || !r.pose(j, "", "final", doc.final)) return false;
  const Json* confirmed = r.member(j, "", "final_confirmed");
  if (confirmed == nullptr) return false;
  if (!confirmed->is_boolean())
    return r.fail(RefusalCode::malformed, "/final_confirmed", "not true or false");
  doc.final_confirmed = confirmed->get<bool>();

  const Json* obstacles = r.member(j, "", "obstacles");
  if (obstacles == nullptr || !r.array(*obstacles, "/obstacles")) return false;
  // Refused before the loop, which stores by index into the fixed array of obstacles.
  if (obstacles->size() > static_cast<std::size_t>(MAX_OBSTACLES)) {
    return r.fail(RefusalCode::too_large, "/obstacles",
                  "more than " + std::to_string(MAX_OBSTACLES) + " obstacles");
  }
  for (std::size_t k = 0; k < obstacles->size(); ++k) {
    const Json& o = (*obstacles)[k];
    const std::string at = "/obstacles/" + std::to_string(k);
    // The slot keeps the NO_OBSTACLE it got from the reset, and the count after the loop still
    // includes it: [a, null, b] gives a count of 3.
    if (o.is_null()) continue;  // a removed obstacle's number, left vacant
    if (!r.object(o, at)) return false;
    long shape = 0;
    SceneObstacle& out = doc.obstacles[k];
    if (o.contains("kind")) {
      if (!parse_kind(r, o, at, out.size) || !r.number(o, at, "x", SCENE_POSITION_BOUND, out.pose.x) ||
          !r.number(o, at, "y", SCENE_POSITION_BOUND, out.pose.y))
        return false;
      // A circle is given without a heading; one turned by the keys keeps it.
      const bool headed = out.size.kind != KIND_CIRCLE || o.contains("heading") || o.contains("heading_deg");
      // A circle without a heading keeps the default one of Pose.
      if (headed && !r.heading(o, at, out.pose.theta)) return false;
      // The shape is set after the members have passed; for this value the placement takes the
      // dimensions from out.size.
      out.shape = SHAPE_OF_REAL_SIZE;
      continue;
    }
    if (!r.integer(o, at, "shape", 1, SHAPE_COUNT, shape) ||
        !r.number(o, at, "x", SCENE_POSITION_BOUND, out.pose.x) ||
        !r.number(o, at, "y", SCENE_POSITION_BOUND, out.pose.y) || !r.heading(o, at, out.pose.theta)) {
      return false;
    }
    out.shape = static_cast<int>(shape);
  }
  doc.obstacle_count = static_cast<int>(obstacles->size());

  const Json* paths = r.member(j, "", "paths");
  if (paths == nullptr || !r.array(*paths, "/paths")) return false;
  if (paths->size() > static_cast<std::size_t>(SCENE_PATHS)) {
    return r.fail(RefusalCode::too_large, "/paths", "more than " + std::to_string(SCENE_PATHS) + " paths");
  }
  for (std::size_t p = 0; p < paths->size(); ++p) {
    if (!parse_path(r, (*paths)[p], "/paths/" + std::to_string(p), doc.paths[p],
                    ends != nullptr ? &ends->paths[p] : nullptr))
      return false;
  }
  // The paths' own numbers are left at 0, which holds as long as position and number agree;
  // leave_out_path fills them in once they differ.
  doc.path_count = static_cast<int>(paths->size());
  // Absent: the default profile, so that documents written before it load as they did.
  if (j.contains("vehicle") && !parse_vehicle(j["vehicle"], "/vehicle", doc.vehicle, refusal)) return false;

  // With a field of its own the view may be left out: the window then shows the whole field.
  if (j.contains("field") && !j.contains("view")) {
    // The pan stays at the 0, 0 of the reset.
    doc.zoom = fitting_zoom(doc.field);
    return true;
  }
  const Json* view = r.member(j, "", "view");
  if (view == nullptr || !r.object(*view, "/view")) return false;
  if (!r.number(*view, "/view", "zoom", SCENE_ZOOM_MAX, doc.zoom)) return false;
  // The upper limit was checked with the number; this one also keeps out a zoom of zero or less.
  if (doc.zoom < SCENE_ZOOM_MIN)
    return r.fail(RefusalCode::out_of_range, "/view/zoom", "below " + notice_number(SCENE_ZOOM_MIN));
  const Json* pan = r.member(*view, "/view", "pan");
  if (pan == nullptr || !r.array(*pan, "/view/pan")) return false;
  if (pan->size() != 2) return r.fail(RefusalCode::malformed, "/view/pan", "not two numbers");
  return r.value((*pan)[0], "/view/pan/0", SCENE_PAN_BOUND, doc.pan_x) &&
         r.value((*pan)[1], "/view/pan/1", SCENE_PAN_BOUND, doc.pan_y);
}

namespace {

// The loader's checks (load_scene): the members, then the document applied to the spare scene, which
// the scene stays out of. The builder's own refusals (a pair, a candidate, the sample limit) are only
// known by building.
bool build_trial(AppState& app, Console& console, const Json& j, SceneDocument& doc, SceneEnds& ends,
                 Refusal& refusal) {
  // With keep false the scene and the cursor stay as they are, while the built paths remain in the
  // spare scene for write_rebuilt_lengths. A document that does not parse is not applied at all.
  return parse_scene(j, doc, refusal, &ends) &&
         apply_to_spare_scene(app, console, doc, &refusal, false, &ends);
}

// The index K of a pointer /paths/K or /paths/K/..., else -1.
int refused_path(const std::string& pointer) {
  // For "/paths/12/steps/3" the digits give 12 and the following slash ends the number. For
  // "/paths" alone, a fault of the list as a whole, the prefix does not match and the result is
  // -1.
  static constexpr std::string_view PREFIX = "/paths/";
  if (pointer.compare(0, PREFIX.size(), PREFIX) != 0) return -1;
  std::size_t end = PREFIX.size();
  int k = 0;
  // Stops once k exceeds SCENE_PATHS, so that a long run of digits cannot overflow it.
  // "/paths/999" stops at 99 with a digit left over and gives -1, but "/paths/99" gives 99:
  // callers must still compare the result with the number of paths.
  while (end < pointer.size() && pointer[end] >= '0' && pointer[end] <= '9' && k <= SCENE_PATHS) {
    k = k * 10 + (pointer[end++] - '0');
  }
  // Refuses a pointer without digits, and one where something other than a slash follows them.
  if (end == PREFIX.size() || (end < pointer.size() && pointer[end] != '/')) return -1;
  return k;
}

// After the trial build, which left the document's paths built in trial: a kept path whose length is not
// what the loader will build (what it passes moved since) is written with the rebuilt one, so that the
// file says what loading it gives.
void write_rebuilt_lengths(const Scene& trial, OJson& doc, const std::vector<int>& numbers, SceneSave& save) {
  // Entry p of the document and slot p + 1 of the trial are the same path only if the trial was
  // built from this very document, so this must run right after the successful attempt.
  bool changed = false;
  for (std::size_t p = 0; p < doc["paths"].size(); ++p) {
    OJson& path = doc["paths"][p];
    if (!path.contains("length")) continue;
    const double kept = path["length"].get<double>();
    const double rebuilt = trial.paths[p + 1].length;
    // Compared bit by bit, so that even a difference in the last digit is written to the file. The
    // user is told only when the two lengths also read differently as notice_number prints them.
    if (std::bit_cast<std::uint64_t>(kept) == std::bit_cast<std::uint64_t>(rebuilt)) continue;
    path["length"] = rebuilt;
    changed = true;
    if (notice_number(kept) != notice_number(rebuilt)) {
      save.rebuilt.push_back("path " + std::to_string(numbers[p]) + " saved as it rebuilds: " +
                             notice_number(rebuilt) + " m, not " + notice_number(kept) + " m");
    }
  }
  // The new text needs no further trial: the paths are built from their steps, and the loader only
  // compares the length.
  if (changed) save.text = dump_scene(doc);
}

}  // namespace

// Each turn of the loop either ends it or takes one path out, so it runs at most once more than
// there are paths. The scene on screen keeps its paths; only the text loses those left out.
SceneSave prepare_scene_save(AppState& app) {
  SceneSave save;
  OJson doc = save_scene(app);
  save.text = dump_scene(doc);
  std::vector<int> numbers;  // the path number of each entry still in the document
  for (std::size_t p = 0; p < doc["paths"].size(); ++p) numbers.push_back(static_cast<int>(p) + 1);
  auto parsed = std::make_unique<SceneDocument>();
  auto ends = std::make_unique<SceneEnds>();
  for (;;) {
    // Each attempt gets its own console, so the builder's output during a trial does not reach the
    // user's.
    CaptureConsole console(' ');
    Refusal refusal;
    // The file's bytes as the loader will read them.
    Json j;
    if (parse_scene_text(save.text, j, refusal) && build_trial(app, console, j, *parsed, *ends, refusal))
      break;
    // Must be read before the refusal is moved into the reasons.
    const int k = refused_path(refusal.pointer);
    if (k < 0 || static_cast<std::size_t>(k) >= numbers.size()) {  // not a path's fault
      save.refused = true;
      save.refusal = std::move(refusal);
      break;
    }
    // Taken before the erasure, since k is a position and not a number. With paths 1, 2 and 3, a
    // refusal at position 1 leaves out path 2 and numbers become 1, 3; another at position 1 then
    // leaves out path 3.
    save.left_out.push_back(numbers[static_cast<std::size_t>(k)]);
    save.reasons.push_back(std::move(refusal));
    numbers.erase(numbers.begin() + k);
    doc["paths"].erase(static_cast<std::size_t>(k));
    // The text must follow the document, or the next turn would meet the same refusal with the
    // indices already shifted.
    save.text = dump_scene(doc);
  }
  // Only after a success: the spare scene then holds the paths of the final text, whereas a
  // refused build can leave it partly changed.
  if (!save.refused) write_rebuilt_lengths(app.spare_scene(), doc, numbers, save);
  return save;
}

namespace {

// For 2 it gives "path 2 left out: it no longer builds on this scene", for 2, 4 and 5 it begins
// "paths 2, 4 and 5 left out".
std::string left_out_text(const std::vector<int>& left_out) {
  const std::size_t n = left_out.size();
  if (n == 0) return "";
  std::string which = n == 1 ? "path " : "paths ";
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) which += i + 1 == n ? " and " : ", ";
    which += std::to_string(left_out[i]);
  }
  return which + (n == 1 ? " left out: it no longer builds on this scene"
                         : " left out: they no longer build on this scene");
}

// Path k (0-based) out of the document: the later ones move up, keeping their numbers for messages.
void leave_out_path(SceneDocument& doc, SceneEnds& ends, std::vector<int>& numbers, int k) {
  // Document, ends and numbers must shift together, or a step would be rebuilt with the ends of
  // another path. Removing k = 1 from paths 1, 2, 3 moves the third to position 1 and leaves it
  // the number 3.
  for (int p = k; p + 1 < doc.path_count; ++p) {
    doc.paths[p] = doc.paths[p + 1];
    ends.paths[p] = ends.paths[p + 1];
  }
  doc.path_count -= 1;
  // The place freed at the end is cleared, so that the last path does not stay behind as a second
  // copy.
  doc.paths[doc.path_count] = ScenePath{};
  ends.paths[doc.path_count] = {};
  numbers.erase(numbers.begin() + k);
  for (int p = 0; p < doc.path_count; ++p) doc.paths[p].number = numbers[p];
}

// "P0 lies inside the limit contour of obstacle 2", as the keys say it; empty when the pose is clear.
std::string pose_warning(AppState& app, const char* name, const Pose& pose) {
  // Asks about the current scene, so it has to run after the loaded one has taken its place. The
  // pose is only reported: the scene stays loaded.
  const int k = blocking_contour(app, {pose.x, pose.y});
  if (k == 0) return "";
  if (k == FRAME_SLOT) return std::string(name) + " lies outside the wall's limit contour";
  return std::string(name) + " lies inside the limit contour of obstacle " + std::to_string(k);
}

}  // namespace

std::string left_out_note(const SceneSave& save) { return left_out_text(save.left_out); }

// A save of "yard" without path 2 reads "Saved yard; path 2 left out: it no longer builds on this
// scene", followed by a part for each length that changed visibly.
std::string saved_message(const SceneSave& save, std::string_view name) {
  const std::string note = left_out_note(save);
  std::string message = "Saved " + std::string(name) + (note.empty() ? "" : "; " + note);
  for (const std::string& r : save.rebuilt) message += "; " + r;
  return message;
}

// Until an attempt succeeds the scene is unchanged, so each early return leaves the user's work in
// place, with loaded still false and the refusal filled.
SceneLoad load_scene(AppState& app, Console& console, const Json& j) {
  SceneLoad result;
  auto doc = std::make_unique<SceneDocument>();
  auto ends = std::make_unique<SceneEnds>();
  // Before building: a bad member is cheap.
  if (!parse_scene(j, *doc, result.refusal, ends.get())) return result;
  // Built in the spare scene: a refused document must leave the state as it was. As a save does, a path
  // the builder refuses is left out and the rest tried again; only a malformed document is refused whole.
  std::vector<int> numbers;  // each remaining path's number in the file
  for (int p = 0; p < doc->path_count; ++p) numbers.push_back(p + 1);
  std::vector<int> left_out;
  std::vector<std::string> reasons;
  std::vector<std::string> steps;  // what the steps' ends said, on the document that applied
  // Outlives the loop because the text of the successful attempt is printed after it; the output
  // of the refused attempts goes with their consoles.
  std::unique_ptr<CaptureConsole> trial_console;
  for (;;) {
    trial_console = std::make_unique<CaptureConsole>(' ');
    // The warnings of a refused attempt are dropped, as they may concern a path that is no longer
    // there.
    steps.clear();
    Refusal refusal;
    // With keep true, success makes the spare scene the current one, so nothing after this line
    // can turn the load back.
    if (apply_to_spare_scene(app, *trial_console, *doc, &refusal, true, ends.get(), &steps)) break;
    const int k = refused_path(refusal.pointer);
    if (k < 0 || k >= doc->path_count) {
      result.refusal = std::move(refusal);
      return result;
    }
    // Read before leave_out_path shifts the numbers, so that the message names the path as the
    // file counts it.
    const int number = numbers[static_cast<std::size_t>(k)];
    left_out.push_back(number);
    reasons.push_back("path " + std::to_string(number) + ": " + refusal_text(refusal));
    leave_out_path(*doc, *ends, numbers, k);
  }
  // apply_scene leaves the view and the derived marks to its caller. The view is set first, so
  // that the refresh already finds it.
  app.session.view = ViewTransform{doc->zoom, doc->pan_x, doc->pan_y};
  refresh_derived(app, Changes{}, HistoryUpdate::Restart);
  console.print(trial_console->text());

  // The order of the warnings matters: report_scene_load shows only the first, so left-out paths
  // come before blocked poses, moved tangents and changed lengths.
  if (!left_out.empty()) result.warnings.push_back(left_out_text(left_out));
  result.warnings.insert(result.warnings.end(), reasons.begin(), reasons.end());
  for (auto [name, pose] : {std::pair{"P0", &app.scene().P0}, std::pair{"Pf", &app.scene().Pf}}) {
    std::string w = pose_warning(app, name, *pose);
    if (!w.empty()) result.warnings.push_back(std::move(w));
  }
  result.warnings.insert(result.warnings.end(), steps.begin(), steps.end());
  for (int p = 0; p < doc->path_count; ++p) {
    const ScenePath& path = doc->paths[p];
    // Position p of the reduced document was built into slot p + 1, while numbers[p] is what the
    // path is called in the file.
    const double built = app.scene().paths[p + 1].length;
    // Written as a negated comparison so that a length that is not a number also counts as a
    // difference.
    if (path.has_length && !(std::fabs(path.length - built) <= SCENE_LENGTH_TOLERANCE)) {
      result.warnings.push_back("path " + std::to_string(numbers[static_cast<std::size_t>(p)]) +
                                ": the file says " + notice_number(path.length) + " m, rebuilt " +
                                notice_number(built) + " m");
    }
  }
  result.loaded = true;
  return result;
}

// Text that does not parse is refused before the state is touched.
SceneLoad load_scene_text(AppState& app, Console& console, std::string_view text) {
  SceneLoad result;
  Json j;
  if (!parse_scene_text(text, j, result.refusal)) return result;
  return load_scene(app, console, j);
}

// The status line has room for one outcome: the refusal, a plain success, or the success with its
// first warning. The other warnings remain in load for the caller.
void report_scene_load(StatusLine& status, const SceneLoad& load, std::string_view name) {
  if (!load.loaded) {
    set_status(status, "Not loaded: " + refusal_text(load.refusal));
  } else if (load.warnings.empty()) {
    set_status(status, "Loaded " + std::string(name));
  } else {
    set_status(status, "Loaded " + std::string(name) + "; " + load.warnings.front());
  }
}

// Emptied first, so that text from an earlier read does not remain; the size limit applies while
// reading, before any parsing.
bool read_scene_file(const std::string& path, std::string& text, Refusal& refusal) {
  text.clear();
  return read_file_bounded(path, SCENE_FILE_LIMIT, text, refusal);
}

// Returns true also when some paths were left out: the file is then written without them, and
// saved tells which. When the loader would refuse the document as a whole, nothing is written and
// a file already at the path is not touched.
bool save_scene_file(AppState& app, const std::string& path, Refusal& refusal, SceneSave* saved) {
  SceneSave save = prepare_scene_save(app);
  bool written = false;
  if (save.refused) {
    refuse(refusal, RefusalCode::unwritable, "the loader would refuse it: " + refusal_text(save.refusal));
  } else {
    written = write_output(path, save.text, refusal);
  }
  // Handed over last, because the text and the refusal are still needed above. It is filled on
  // failure too, so the caller can say what happened.
  if (saved != nullptr) *saved = std::move(save);
  return written;
}

}  // namespace agv
