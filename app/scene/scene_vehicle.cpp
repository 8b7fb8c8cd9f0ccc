/*
 * Converts a vehicle profile to and from JSON, checking loaded values before they reach the
 * caller. The parsing helpers fill a shared Refusal and return false, so the chained conditions
 * stop at the first fault. Each level extends the JSON pointer handed down to it, which lets a
 * fault deep in the footprint name its exact place. parse_vehicle works on a local profile and
 * assigns it to the output last, so a refused object leaves the output as it was.
 * read_vehicle_file puts the bounded read and the scene text rules in front of it.
 */
#include "app/scene/scene_vehicle.h"

#include <cmath>
#include <span>
#include <string_view>

#include "app/input/status_line.h"
#include "app/scene/scene_file.h"
#include "app/scene/scene_text.h"
#include "geometry/limit_contour.h"
#include "io/input_files.h"

namespace agv {

namespace {

using Json = nlohmann::json;
using OJson = nlohmann::ordered_json;

// A profile file is a few hundred bytes; the scene file's bound is more than room enough.
constexpr std::size_t VEHICLE_FILE_LIMIT = SCENE_FILE_LIMIT;

// Takes the pointer before the reason, the reverse of refuse, and returns false as refuse does, so
// a check can fill the refusal and leave in one statement.
bool fail(Refusal& refusal, RefusalCode code, const std::string& pointer, const std::string& reason) {
  return refuse(refusal, code, reason, pointer);
}

std::string range_text(double lo, double hi) {
  return "outside " + notice_number(lo) + " to " + notice_number(hi);
}

// Integers pass as well and are converted to double. out is written before the finiteness check,
// so after a false return it may hold an infinity; callers hand in a local for that reason.
bool finite_number(const Json& j, const std::string& where, double& out, Refusal& refusal) {
  if (!j.is_number()) return fail(refusal, RefusalCode::malformed, where, "not a number");
  out = j.get<double>();
  return std::isfinite(out) || fail(refusal, RefusalCode::out_of_range, where, "not a finite number");
}

// lo <= value <= hi, or with above_zero 0 < value <= hi.
bool bounded(const Json& object, const std::string& at, const char* name, double lo, double hi,
             bool above_zero, double& out, Refusal& refusal) {
  const auto it = object.find(name);
  if (it == object.end()) return true;  // the default profile's value
  const std::string where = at + "/" + name;
  double v = 0.0;
  if (!finite_number(*it, where, v, refusal)) return false;
  // With above_zero, lo plays no part: max_speed 0 is refused and 10 passes, while clearance
  // passes at exactly its lower bound of 0.1.
  if (above_zero ? !(v > 0.0 && v <= hi) : !(v >= lo && v <= hi)) {
    return fail(refusal, RefusalCode::out_of_range, where,
                above_zero ? "not above 0 and at most " + notice_number(hi) : range_text(lo, hi));
  }
  out = v;
  return true;
}

bool parse_name(const Json& j, const std::string& where, VehicleName& out, Refusal& refusal) {
  if (!j.is_string()) return fail(refusal, RefusalCode::malformed, where, "not a string");
  const std::string& s = j.get_ref<const std::string&>();
  if (s.empty()) return fail(refusal, RefusalCode::malformed, where, "empty");
  // size() counts bytes, so a name in three-byte characters reaches the limit at a third of the
  // length an ASCII name may have.
  if (s.size() > VehicleName::bytes_capacity()) {
    return fail(refusal, RefusalCode::too_large, where,
                "longer than " + std::to_string(MAX_VEHICLE_NAME) + " bytes of UTF-8");
  }
  // The parser has checked the UTF-8; the name is drawn on one line of the help.
  for (const char c : s) {
    // Without the cast, UTF-8 bytes from 0x80 up are negative where char is signed, would compare
    // below 0x20, and every non-ASCII name would be refused.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
      return fail(refusal, RefusalCode::malformed, where, "holds a control character");
  }
  out = VehicleName::of(s);
  return true;
}

bool parse_footprint(const Json& j, const std::string& where, Footprint& out, Refusal& refusal) {
  if (!j.is_array()) return fail(refusal, RefusalCode::malformed, where, "not an array");
  // Must come before the loop, which writes f.points by index with no check of its own.
  if (j.size() < static_cast<std::size_t>(MIN_FOOTPRINT_VERTICES) ||
      j.size() > static_cast<std::size_t>(MAX_FOOTPRINT_VERTICES)) {
    return fail(refusal, RefusalCode::out_of_range, where,
                "not " + std::to_string(MIN_FOOTPRINT_VERTICES) + " to " +
                    std::to_string(MAX_FOOTPRINT_VERTICES) + " vertices");
  }
  Footprint f;
  f.count = static_cast<int>(j.size());
  for (std::size_t i = 0; i < j.size(); ++i) {
    const Json& p = j[i];
    const std::string at = where + "/" + std::to_string(i);
    if (!p.is_array() || p.size() != 2)
      return fail(refusal, RefusalCode::malformed, at, "not a vertex [x, y]");
    double xy[2];
    for (std::size_t e = 0; e < 2; ++e) {
      // The y of the third vertex is reported at "/vehicle/footprint/2/1" in a scene document.
      const std::string coordinate = at + "/" + std::to_string(e);
      if (!finite_number(p[e], coordinate, xy[e], refusal)) return false;
      if (std::fabs(xy[e]) > VEHICLE_FOOTPRINT_BOUND) {
        return fail(refusal, RefusalCode::out_of_range, coordinate,
                    range_text(-VEHICLE_FOOTPRINT_BOUND, VEHICLE_FOOTPRINT_BOUND));
      }
    }
    f.points[i] = Vec2{xy[0], xy[1]};
  }
  // Vertices that pass one by one can still form a bad outline: (0,0), (1,1), (1,0), (0,1) has its
  // first and third edges crossing at (0.5, 0.5). Only the first count points are handed over.
  if (!is_simple_polygon(std::span<const Vec2>(f.points.data(), static_cast<std::size_t>(f.count)))) {
    return fail(refusal, RefusalCode::not_buildable, where,
                "not a simple polygon (its edges cross or touch, or it has no area)");
  }
  out = f;
  return true;
}

// Must stay in step with the members parse_vehicle reads: one read there but not listed here is
// refused as unknown, and one listed here but not read is accepted and ignored.
constexpr std::string_view MEMBERS[] = {"name",      "turning_radius",   "min_turning_radius", "clearance",
                                        "footprint", "wheelbase",        "max_speed",          "max_accel",
                                        "max_decel", "max_lateral_accel"};

}  // namespace

OJson vehicle_json(const VehicleProfile& v) {
  OJson footprint = OJson::array();
  for (int i = 0; i < v.footprint.count; ++i) {
    const Vec2& p = v.footprint.points[static_cast<std::size_t>(i)];
    footprint.push_back(OJson::array({p.x, p.y}));
  }
  // Each inner pair starts with a string, so the library builds an object from the braces; the
  // ordered type keeps the members in the order written.
  return OJson{{"name", std::string(v.name.view())},
               {"turning_radius", v.turning_radius},
               {"min_turning_radius", v.min_turning_radius},
               {"clearance", v.clearance},
               {"footprint", std::move(footprint)},
               {"wheelbase", v.wheelbase},
               {"max_speed", v.max_speed},
               {"max_accel", v.max_accel},
               {"max_decel", v.max_decel},
               {"max_lateral_accel", v.max_lateral_accel}};
}

bool parse_vehicle(const Json& j, const std::string& at, VehicleProfile& out, Refusal& refusal) {
  if (!j.is_object()) return fail(refusal, RefusalCode::malformed, at, "not an object");
  for (auto it = j.begin(); it != j.end(); ++it) {
    bool known = false;
    for (std::string_view m : MEMBERS) known = known || it.key() == m;
    if (!known)
      return fail(refusal, RefusalCode::malformed, at + "/" + it.key(), "not a member of a vehicle profile");
  }
  // Starts from the default profile, since a member that is absent leaves its field untouched.
  VehicleProfile v;
  if (j.contains("name") && !parse_name(j["name"], at + "/name", v.name, refusal)) return false;
  if (!bounded(j, at, "turning_radius", VEHICLE_RADIUS_MIN, VEHICLE_RADIUS_MAX, false, v.turning_radius,
               refusal) ||
      !bounded(j, at, "min_turning_radius", VEHICLE_RADIUS_MIN, VEHICLE_RADIUS_MAX, false,
               v.min_turning_radius, refusal) ||
      !bounded(j, at, "clearance", VEHICLE_CLEARANCE_MIN, VEHICLE_CLEARANCE_MAX, false, v.clearance,
               refusal)) {
    return false;
  }
  // Runs once both radii are settled, defaults included: 0.8 over a turning radius of 0.5 is
  // refused though both lie within 0.2 to 5, and equal values pass. A document that sets only
  // turning_radius can therefore be refused at min_turning_radius.
  if (!(v.min_turning_radius <= v.turning_radius)) {
    return fail(refusal, RefusalCode::out_of_range, at + "/min_turning_radius",
                "above the turning radius " + notice_number(v.turning_radius) + " m");
  }
  if (j.contains("footprint") && !parse_footprint(j["footprint"], at + "/footprint", v.footprint, refusal))
    return false;
  if (!bounded(j, at, "wheelbase", VEHICLE_WHEELBASE_MIN, VEHICLE_WHEELBASE_MAX, false, v.wheelbase,
               refusal) ||
      !bounded(j, at, "max_speed", 0.0, VEHICLE_SPEED_MAX, true, v.max_speed, refusal) ||
      !bounded(j, at, "max_accel", 0.0, VEHICLE_ACCEL_MAX, true, v.max_accel, refusal) ||
      !bounded(j, at, "max_decel", 0.0, VEHICLE_ACCEL_MAX, true, v.max_decel, refusal) ||
      !bounded(j, at, "max_lateral_accel", 0.0, VEHICLE_ACCEL_MAX, true, v.max_lateral_accel, refusal)) {
    return false;
  }
  out = v;
  return true;
}

bool read_vehicle_file(const std::string& path, VehicleProfile& out, Refusal& refusal) {
  std::string text;
  Json object;
  if (!read_file_bounded(path, VEHICLE_FILE_LIMIT, text, refusal)) return false;
  // Kept apart from the caller's refusal so that its pointer and message can be folded into one
  // text behind the file name. The final refusal keeps the code but has an empty pointer,
  // otherwise refusal_text would print the pointer a second time.
  Refusal member;
  if (!parse_scene_text(text, object, member) || !parse_vehicle(object, "", out, member))
    return refuse(refusal, member.code, "'" + path + "': " + refusal_text(member));
  return true;
}

}  // namespace agv
