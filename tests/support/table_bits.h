// A digest of a vehicle model's tables, for tests that hold the models' figures to the bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "planning/trajectory.h"

namespace agv::testing {

// FNV-1a over the bytes of rows 0..last of model q's four tables, as 16 hex digits: any change of any bit
// shows.
inline std::string table_bits(const TrackTables& t, int q, int last) {
  std::uint64_t h = 14695981039346656037ull;
  const auto add = [&](const void* data, std::size_t bytes) {
    const auto* b = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < bytes; ++i) h = (h ^ b[i]) * 1099511628211ull;
  };
  const auto rows = static_cast<std::size_t>(last) + 1;
  add(t.reference_track[q].data(), rows * sizeof(TrackRow));
  add(t.vehicle_track[q].data(), rows * sizeof(TrackRow));
  add(t.wheel_track[q].data(), rows * sizeof(WheelRow));
  add(t.track_deviation[q].data(), rows * sizeof(TrackRow));
  char text[24];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

}  // namespace agv::testing
