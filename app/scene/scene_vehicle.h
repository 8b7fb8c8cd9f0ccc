// The vehicle profile's JSON form: the "vehicle" member of scene documents, the file the runner's and
// the batch's --vehicle read, and the runner's JSON "vehicle". Loaded as untrusted input, every member
// checked against the bounds below.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "app/scene/scene_document.h"
#include "base/refusal.h"
#include "base/vehicle_profile.h"

namespace agv {

// Bounds of a loaded profile (inclusive; the speed limits must also be above 0).
inline constexpr double VEHICLE_RADIUS_MIN = 0.2;        // m: turning_radius and min_turning_radius
inline constexpr double VEHICLE_RADIUS_MAX = 5.0;        // m
inline constexpr double VEHICLE_CLEARANCE_MIN = 0.1;     // m
inline constexpr double VEHICLE_CLEARANCE_MAX = 2.0;     // m
inline constexpr double VEHICLE_WHEELBASE_MIN = 0.1;     // m
inline constexpr double VEHICLE_WHEELBASE_MAX = 5.0;     // m
inline constexpr double VEHICLE_SPEED_MAX = 10.0;        // m/s
inline constexpr double VEHICLE_ACCEL_MAX = 10.0;        // m/s^2: max_accel, max_decel, max_lateral_accel
inline constexpr double VEHICLE_FOOTPRINT_BOUND = 10.0;  // m, |x| and |y| of a footprint vertex

// All members, in the order the form lists them.
nlohmann::ordered_json vehicle_json(const VehicleProfile& v);

// Reads a profile object at JSON pointer `at` ("/vehicle" in a document, "" for a file of its own). A
// member left out keeps the default profile's value; a member the profile does not have is refused (a
// misspelt one would otherwise be the default without a word). False with the first refused member.
bool parse_vehicle(const nlohmann::json& j, const std::string& at, VehicleProfile& out, Refusal& refusal);

// A profile file for --vehicle: read through the bounded reader and the scene file's JSON rules; on
// false, refusal says why ("'v.json': /clearance: outside 0.1 to 2"), the file named in its message.
bool read_vehicle_file(const std::string& path, VehicleProfile& out, Refusal& refusal);

}  // namespace agv
